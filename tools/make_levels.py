#!/usr/bin/env python3
"""Writes the level pictures content/levels/NN_archers.png and NN_enemies.png
for the 60 levels, and the two picture lists of content/scenes/main.json.

The committed PNGs are the content; this script is their one source. Each
level is drawn below as text, top row first, as the picture looks: for
archers the bottom row is the front rank (nearest the enemy); for enemies
the top row is the farthest from the archers. Letters are the colours of
the scene's colour tables; '.' is an empty (transparent) pixel. Standard
library only.

Design rules
- A first-time player wins level 1 and nearly always the first five; from
  there the levels grow harder gently, measured by scripts/difficulty (the
  novice bot over 10 seeds per level): neighbouring levels differ by at
  most 3 wins of 10 except next to animal levels, none of 1-20 goes below
  3 of 10, and the expert bot wins every level.
- What makes a level hard, most first: soldiers (they walk at 3 units a
  second) rather than heavies (2.4), more enemies, fewer archers, several
  groups far apart (a stroke reaches one group), a thin line rather than a
  deep block (a deep block forgives a stroke drawn short or long).
- Every fifth level (5, 10, ...) each enemy pixel brings an animal with its
  rider, two units to kill; animals run at 5.5 and are the hardest, so
  those levels have few of them.
- Sizes stay in the camera's view and in the unit budget: archer squads at
  most 8 wide and 4 deep (wider squads reach past the screen's edges,
  deeper ones reach under the hint); enemy pictures at most 13 wide and 8
  high (the deepest row at z 45.6, the outermost at |x| 8); at most 32
  archers and 64 enemy units a level, far inside the game's own budget of
  256 units a picture and 384 a level; at most 83 units in all, so the
  largest level draws under 150,000 triangles (a heavy in its gear draws
  about 1,800); level 1 has at most 20 archers, the arrow pool's size.
- Levels 1-20 are written out by hand; 21-60 are made from formation
  masks and never repeat a level of 1-20 (the script refuses one that does).
- Both soldier kinds appear, in formations (lines, blocks, wedges,
  chequers, columns, rings), and counts rise over the set. After level 60
  the cycle starts again from level 1.
"""
import os
import re
import struct
import zlib

COLOURS = {
    "A": (0x20, 0x60, 0xE0, 0xFF),  # archer          -> units/archer.json
    "S": (0xE0, 0x30, 0x20, 0xFF),  # soldier         -> units/soldier.json
    "H": (0xF0, 0x80, 0x20, 0xFF),  # heavy soldier   -> units/soldier_heavy.json
    ".": (0, 0, 0, 0),
}
MAX_ENEMY_WIDTH, MAX_ENEMY_HEIGHT = 13, 8
MAX_SQUAD_WIDTH, MAX_SQUAD_DEPTH = 8, 4
MAX_ARCHERS, MAX_ENEMY_UNITS, FIRST_LEVEL_ARCHERS = 32, 64, 20
MAX_LEVEL_UNITS = 83


def squad(width, ranks, rear=0):
    """`ranks` full ranks `width` wide, behind them a rank of `rear` in the middle."""
    rows = [("A" * rear).center(width, ".")] if rear else []
    return rows + ["A" * width] * ranks


def block(width, rows):
    """`rows` names each rank's kind, farthest first: block(4, "SSH")."""
    return [k * width for k in rows]


def chequer(width, rows):
    return ["".join(k if (x + y) % 2 == 0 else "." for x in range(width)) for y, k in enumerate(rows)]


def wedge(rows):
    """Widest rank farthest, narrowing to the tip nearest the archers."""
    width = max(len(r) for r in rows)
    return [r.center(width, ".") for r in rows]


def columns(count, width, gap, rows):
    """`count` columns `width` wide, `gap` empty pixels between them."""
    return [((k * width + "." * gap) * count)[: count * width + (count - 1) * gap] for k in rows]


def ring(width, rows, inner="."):
    out = []
    for y, k in enumerate(rows):
        if y in (0, len(rows) - 1):
            out.append(k * width)
        else:
            out.append(k + inner * (width - 2) + k)
    return out


def arrowhead(width, rows):
    """A V opening away from the archers: its point nearest them."""
    out = []
    h = len(rows)
    for y, k in enumerate(rows):
        d = y  # distance in from each side, growing toward the point
        row = ["."] * width
        for x in (d, d + 1, width - 1 - d, width - 2 - d):
            if 0 <= x < width:
                row[x] = k
        out.append("".join(row))
    return out[:h]


# (archers, enemies); levels 5, 10, ... bring animals, one per enemy pixel.
LEVELS = [
    # 1-4: heavies, slow and few, against a big squad
    (squad(8, 2, rear=4), ["H", "H"]),                   # 1: a first pair
    (squad(8, 2, rear=4), ["H.H", ".H."]),               # 2: three in a triangle
    (squad(8, 3), ["HHH"]),                              # 3: a short line
    (squad(8, 3), block(2, "HH")),                       # 4: a small block
    (squad(8, 4), ["S"]),                                # 5: the first rider
    (squad(8, 4), block(3, "HH")),                       # 6: two ranks of three
    (squad(8, 4), block(4, "HH")),                       # 7: two ranks of four
    (squad(8, 4), wedge(["HHHHH", "HHH", "H"])),         # 8: a wedge
    (squad(8, 4), block(3, "HHH")),                      # 9: a square
    (squad(8, 4), ["S", "S"]),                           # 10: two riders, one behind the other
    (squad(8, 4), [".SSS.", "HHHHH"]),                   # 11: the first soldiers, behind heavies
    (squad(8, 4), chequer(5, "HHH")),                    # 12: a chequer
    (squad(8, 4), [".SS.", "HHHH", "HHHH"]),             # 13: soldiers at the back
    (squad(8, 4), ["HHHH", "HHHH", ".HH."]),             # 14: a deep block
    (squad(8, 4), ["S.S"]),                              # 15: two riders abreast
    (squad(8, 4), block(4, "SHH")),                      # 16: a rank of soldiers behind two of heavies
    (squad(8, 4), ["S.S.S", "HHHHH", ".HHH."]),          # 17: a diamond of heavies led from behind
    (squad(8, 4), wedge(["HHHHHH", "HHHH", "HH"])),      # 18: the wedge grown
    (squad(8, 4), ["SSSS.", "HHHHH", "HHHHH"]),          # 19: soldiers and heavies
    (squad(8, 4), ["S..S"]),                             # 20: two riders apart
]


MASKS = [
    ("a block", lambda x, y, w, h: True),
    ("a chequer", lambda x, y, w, h: (x + y) % 2 == 0),
    ("two blocks", lambda x, y, w, h: w >= 8 and (x < (w - 2) // 2 or x >= w - (w - 2) // 2)),
    ("a wedge", lambda x, y, w, h: abs(2 * x - (w - 1)) <= (w - 1) * (h - y) / h),
    ("a ring", lambda x, y, w, h: x in (0, w - 1) or y in (0, h - 1)),
    ("three columns", lambda x, y, w, h: x % 4 != 3),
    ("an arrowhead", lambda x, y, w, h: abs(abs(2 * x - (w - 1)) - (w - 1) * (h - 1 - y) / max(1, h - 1)) <= 2.5),
]


def formation(mask, n, soldiers):
    """The mask at the size whose count comes nearest `n`, about as deep as
    wide; the soldiers' share of it soldiers, filled from the farthest rank,
    the rest heavies."""
    best = None
    for w in range(4, MAX_ENEMY_WIDTH + 1):
        for h in range(2, MAX_ENEMY_HEIGHT + 1):
            cells = [[mask(x, y, w, h) for x in range(w)] for y in range(h)]
            c = sum(map(sum, cells))
            if not (any(cells[0]) and any(cells[-1]) and any(r[0] for r in cells) and any(r[-1] for r in cells)):
                continue  # an empty edge would move the army off the middle
            if c + MAX_ARCHERS > MAX_LEVEL_UNITS:
                continue
            key = (abs(c - n), abs(w - 1.2 * h))
            if best is None or key < best[0]:
                best = (key, cells)
    cells = best[1]
    left = round(soldiers * sum(map(sum, cells)))
    out = []
    for row in cells:
        line = ""
        for on in row:
            line += ("S" if left > 0 else "H") if on else "."
            left -= on
        out.append(line)
    return out


# Levels of 21-60 whose formula picture measured far from its neighbours'
# (scripts/difficulty), drawn again by hand in the same mask.
REDRAWN = {
    23: ["SS..SS", "HH..HH", "HH..HH"],  # two blocks
    28: block(5, "SHHH"),  # a block
}


def later_levels():
    """21-60: the same ideas with more enemies and more soldiers in them."""
    out = []
    for level in range(21, 61):
        if level in REDRAWN:
            out.append((squad(8, 4), REDRAWN[level]))
            continue
        if level % 5 == 0:
            animals = 2 + (level - 20) // 5  # 3 at 25 ... 10 at 60
            width = min(7, 2 * animals - 1)
            rows = chequer(width, "S" * -(-2 * animals // width))
            left = animals  # the chequer filled from the farthest rank
            for y, row in enumerate(rows):
                rows[y] = "".join("S" if k == "S" and (left := left - 1) >= 0 else "." for k in row)
            out.append((squad(8, 4), [r for r in rows if "S" in r]))
            continue
        t = (level - 21) / 39  # 0 at 21, 1 at 60
        n = round(12 + t * 44)  # enemies: 12 ... 56
        soldiers = 0.2 + 0.5 * t
        _, mask = MASKS[(level - 21) % len(MASKS)]
        archers = squad(8, 4)
        out.append((archers, formation(mask, n, soldiers)))
    return out


LEVELS += later_levels()


def check(n, archers, enemies):
    where = f"level {n}"
    count = lambda rows, kinds: sum(r.count(k) for r in rows for k in kinds)
    if not enemies or not archers:
        raise SystemExit(f"{where}: an empty picture")
    if max(map(len, archers)) > MAX_SQUAD_WIDTH or len(archers) > MAX_SQUAD_DEPTH:
        raise SystemExit(f"{where}: archers {len(archers[0])}x{len(archers)}, at most "
                         f"{MAX_SQUAD_WIDTH}x{MAX_SQUAD_DEPTH} stay in view")
    if len(enemies[0]) > MAX_ENEMY_WIDTH or len(enemies) > MAX_ENEMY_HEIGHT:
        raise SystemExit(f"{where}: enemies {len(enemies[0])}x{len(enemies)}, at most "
                         f"{MAX_ENEMY_WIDTH}x{MAX_ENEMY_HEIGHT} stay in view")
    a = count(archers, "A")
    units = count(enemies, "SH") * (2 if n % 5 == 0 else 1)
    if a > MAX_ARCHERS or units > MAX_ENEMY_UNITS or a + units > MAX_LEVEL_UNITS or (n == 1 and a > FIRST_LEVEL_ARCHERS):
        raise SystemExit(f"{where}: {a} archers and {units} enemy units are over the budget")
    return a, units


def write_png(path, rows):
    width = len(rows[0])
    if any(len(r) != width for r in rows):
        raise SystemExit(f"{path}: rows of different widths: {rows}")
    raw = b""
    for row in rows:
        raw += b"\x00" + b"".join(bytes(COLOURS[ch]) for ch in row)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, len(rows), 8, 6, 0, 0, 0)  # 8-bit RGBA
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def write_scene_lists(scene, count):
    """Points both managers' lvlTexture at levels 1..count, in order."""
    with open(scene) as f:
        text = f.read()
    for side in ("archers", "enemies"):
        items = ",\n".join(f'            "levels/{n:02d}_{side}.png"' for n in range(1, count + 1))
        pattern = re.compile(r'("lvlTexture": \[\n)(\s*"levels/\d+_' + side + r'\.png",?\n)+(\s*\])')
        text, k = pattern.subn(lambda m: m.group(1) + items + "\n" + m.group(3), text)
        if k != 1:
            raise SystemExit(f"{scene}: no lvlTexture list of {side} pictures to rewrite")
    with open(scene, "w") as f:
        f.write(text)


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "content")
    out = os.path.join(root, "levels")
    os.makedirs(out, exist_ok=True)
    for old in os.listdir(out):
        if re.fullmatch(r"\d+_(archers|enemies)\.png", old):
            os.remove(os.path.join(out, old))
    most = [0, 0]
    for n, (archers, enemies) in enumerate(LEVELS, start=1):
        a, units = check(n, archers, enemies)
        if n > 20 and (archers, enemies) in LEVELS[:20]:
            raise SystemExit(f"level {n}: repeats level {LEVELS.index((archers, enemies)) + 1}")
        write_png(os.path.join(out, f"{n:02d}_archers.png"), archers)
        write_png(os.path.join(out, f"{n:02d}_enemies.png"), enemies)
        most = [max(most[0], a), max(most[1], units)]
        print(f"level {n:2d}: {a:2d} archers, {units:2d} enemy units"
              f"{' (animals and riders)' if n % 5 == 0 else ''}")
    write_scene_lists(os.path.join(root, "scenes", "main.json"), len(LEVELS))
    print(f"{len(LEVELS)} levels; at most {most[0]} archers and {most[1]} enemy units in a level")


if __name__ == "__main__":
    main()
