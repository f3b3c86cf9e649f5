#!/usr/bin/env python3
"""Writes the dressing around the field: content/units/surroundings_NAME.json.

Each castle template carries one set as its child "Surroundings", so the
set changes with the castle from one group of levels to the next. The sets
are written in world coordinates; the child undoes the castle's own
placement, which this script reads from the castle file and keeps in step.

Everything is built from the shared primitives (box, sphere, cylinder, cone),
so a set adds instances to batches the units and castles already draw, not
draw calls. No colliders: props are not ground, not targets and not in the
navigation mesh. Standard library only; the placement is seeded, so a rerun
writes the same files.
"""
import json
import math
import os
import random

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "content")

# The field's edges (the scene's "Ground" plane) and where the view reaches.
FIELD_X = 12.0
FIELD_NEAR, FIELD_FAR = -5.0, 66.0

BARK = "#7A5A3C"
LEAVES = ["#5E9E4A", "#6DAA52", "#4F8C45"]
PINE = ["#3F7A4A", "#4A8752", "#356B42"]
ROCK = ["#9C968C", "#8A857D", "#B0AA9E"]
WOOD = "#A07A52"
BANNERS = ["#2F6FD0", "#D8B23C", "#F4F1E8"]


def part(name, mesh, pos, scale, color, rot=None):
    o = {"name": name, "position": [round(v, 3) for v in pos], "scale": [round(v, 3) for v in scale],
         "components": [{"type": "MeshRenderer", "mesh": mesh, "color": color}]}
    if rot:
        o["rotation"] = [round(v, 2) for v in rot]
    return o


def leafy_tree(rnd, x, z):
    h = rnd.uniform(2.2, 3.4)
    crown = rnd.uniform(2.2, 3.2)
    c = rnd.choice(LEAVES)
    return [part("Trunk", "cylinder", (x, h / 2, z), (0.45, h / 2, 0.45), BARK),
            part("Crown", "sphere", (x, h + crown * 0.35, z), (crown, crown * 0.9, crown), c),
            part("Crown", "sphere", (x + 0.5, h + crown * 0.1, z - 0.3), (crown * 0.7, crown * 0.6, crown * 0.7), c)]


def pine_tree(rnd, x, z):
    h = rnd.uniform(3.5, 5.5)
    c = rnd.choice(PINE)
    return [part("Trunk", "cylinder", (x, 0.6, z), (0.4, 0.6, 0.4), BARK),
            part("Needles", "cone", (x, 1.0, z), (2.6, h * 0.6, 2.6), c),
            part("Needles", "cone", (x, 1.0 + h * 0.35, z), (1.9, h * 0.55, 1.9), c)]


def rock(rnd, x, z):
    s = rnd.uniform(0.8, 2.0)
    return [part("Rock", "sphere", (x, s * 0.2, z), (s * 1.3, s * 0.7, s), rnd.choice(ROCK),
                 (0, rnd.uniform(0, 360), rnd.uniform(-8, 8)))]


def fence(side, z0, z1):
    """Posts and two rails along one side of the field, just outside its border."""
    x = side * (FIELD_X + 0.8)
    out = []
    n = int((z1 - z0) / 3.0)
    for i in range(n + 1):
        z = z0 + (z1 - z0) * i / n
        out.append(part("Post", "box", (x, 0.55, z), (0.22, 1.1, 0.22), WOOD))
    mid = (z0 + z1) / 2
    for y in (0.45, 0.85):
        out.append(part("Rail", "box", (x, y, mid), (0.1, 0.12, z1 - z0), WOOD))
    return out


def banner(rnd, x, z, color):
    return [part("Pole", "cylinder", (x, 2.2, z), (0.14, 2.2, 0.14), "#E8E2D0"),
            part("Flag", "box", (x + 0.55, 3.6, z), (1.0, 1.3, 0.06), color)]


def scatter(rnd, maker, count, xs, zs, taken, gap):
    out = []
    tries = 0
    while count > 0 and tries < 2000:
        tries += 1
        side = rnd.choice((-1, 1))
        x = side * rnd.uniform(*xs)
        z = rnd.uniform(*zs)
        if any((x - a) ** 2 + (z - b) ** 2 < gap * gap for a, b in taken):
            continue
        taken.append((x, z))
        out += maker(rnd, x, z)
        count -= 1
    return out


def beyond(rnd, maker, count, taken, gap):
    """Behind the far edge, across the whole width the view reaches there."""
    out = []
    tries = 0
    while count > 0 and tries < 2000:
        tries += 1
        z = rnd.uniform(FIELD_FAR + 3, FIELD_FAR + 45)
        reach = 16 + (z - FIELD_FAR) * 0.35
        x = rnd.uniform(-reach, reach)
        if any((x - a) ** 2 + (z - b) ** 2 < gap * gap for a, b in taken):
            continue
        taken.append((x, z))
        out += maker(rnd, x, z)
        count -= 1
    return out


def meadow(rnd):
    taken = [(0, 56)]  # the castle stands there
    out = fence(-1, 14, FIELD_FAR) + fence(1, 14, FIELD_FAR)
    out += scatter(rnd, leafy_tree, 16, (15, 26), (22, 66), taken, 4.0)
    out += scatter(rnd, rock, 8, (14, 24), (10, 66), taken, 2.5)
    out += beyond(rnd, leafy_tree, 18, taken, 4.5)
    return out


def dry(rnd):
    taken = [(0, 54)]
    out = []
    for z in (20, 36, 52):
        for side in (-1, 1):
            out += banner(rnd, side * (FIELD_X + 1.2), z, BANNERS[(z // 16) % 2])
    out += scatter(rnd, rock, 22, (14, 27), (12, 66), taken, 2.8)
    out += scatter(rnd, pine_tree, 6, (17, 27), (30, 66), taken, 4.0)
    out += beyond(rnd, rock, 14, taken, 3.5)
    out += beyond(rnd, pine_tree, 8, taken, 5.0)
    return out


def forest(rnd):
    taken = [(0, 58)]
    out = scatter(rnd, pine_tree, 22, (15, 27), (18, 66), taken, 3.6)
    out += scatter(rnd, rock, 6, (14, 22), (10, 60), taken, 2.5)
    out += beyond(rnd, pine_tree, 24, taken, 4.2)
    for side in (-1, 1):
        out += banner(rnd, side * (FIELD_X + 1.2), FIELD_FAR - 2, BANNERS[0])
    return out


def tourney(rnd):
    taken = [(0, 56)]
    out = fence(-1, 8, FIELD_FAR) + fence(1, 8, FIELD_FAR)
    for z in (24, 40, 56):
        for side in (-1, 1):
            out += banner(rnd, side * (FIELD_X + 2.0), z, BANNERS[(z // 16 + (side > 0)) % 3])
    out += scatter(rnd, leafy_tree, 8, (17, 27), (26, 66), taken, 4.5)
    out += scatter(rnd, pine_tree, 6, (17, 27), (26, 66), taken, 4.5)
    out += beyond(rnd, leafy_tree, 10, taken, 4.5)
    out += beyond(rnd, pine_tree, 10, taken, 4.5)
    return out


# castle template -> (set name, maker)
SETS = {
    "castle_keep": ("meadow", meadow),
    "castle_wall": ("dry", dry),
    "castle_fort": ("forest", forest),
    "castle_twin": ("tourney", tourney),
}


def undo_placement(castle):
    """The child transform that cancels the castle's position, yaw and uniform scale."""
    px, py, pz = castle.get("position", [0, 0, 0])
    yaw = castle.get("rotation", [0, 0, 0])[1]
    s = castle.get("scale", [1, 1, 1])[0]
    a = math.radians(-yaw)
    # Rotate -p by -yaw about y, then divide by the scale.
    x, z = -px, -pz
    lx = (x * math.cos(a) + z * math.sin(a)) / s
    lz = (-x * math.sin(a) + z * math.cos(a)) / s
    return [round(lx, 4), round(-py / s, 4), round(lz, 4)], [0, -yaw, 0], [round(1 / s, 5)] * 3


def main():
    for castle_name, (set_name, maker) in SETS.items():
        rnd = random.Random(set_name)
        parts = maker(rnd)
        path = os.path.join(ROOT, "units", "surroundings_%s.json" % set_name)
        with open(path, "w") as f:
            f.write('{"object": {"name": "Surroundings", "children": [\n')
            f.write(",\n".join("  " + json.dumps(p) for p in parts))
            f.write("]}}\n")
        cpath = os.path.join(ROOT, "units", castle_name + ".json")
        with open(cpath) as f:
            text = f.read()
        castle = json.loads(text)["object"]
        pos, rot, scale = undo_placement(castle)
        child = {"template": "units/surroundings_%s.json" % set_name, "name": "Surroundings",
                 "position": pos, "rotation": rot, "scale": scale}
        line = "  " + json.dumps(child)
        lines = [l for l in text.rstrip("\n").split("\n") if '"name": "Surroundings"' not in l]
        # The castle files end with "...}]}}": the last child closes the list.
        last = lines[-1]
        if last.endswith(","):  # a set written before: its line was dropped above
            last = last[:-1] + "]}}"
        assert last.endswith("]}}"), cpath + ": expected the children list to close the file"
        lines[-1] = last[:-3] + ","
        lines.append(line + "]}}")
        with open(cpath, "w") as f:
            f.write("\n".join(lines) + "\n")
        print("%s: %d parts, placed by %s" % (path, len(parts), cpath))


if __name__ == "__main__":
    main()
