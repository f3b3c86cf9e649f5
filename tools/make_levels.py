#!/usr/bin/env python3
"""Writes the level pictures content/levels/NN_archers.png and NN_enemies.png.

Each level is drawn below as text, top row first, as the picture looks:
for archers the bottom row is the front rank (nearest the enemy); for
enemies the top row is the farthest from the archers. Letters are the
colours of the scene's colour tables; '.' is an empty (transparent) pixel.
The committed PNGs are the content; this script only makes them easy to
redraw. Standard library only.
"""
import os
import struct
import zlib

COLOURS = {
    "A": (0x20, 0x60, 0xE0, 0xFF),  # archer          -> units/archer.json
    "S": (0xE0, 0x30, 0x20, 0xFF),  # soldier         -> units/soldier.json
    "H": (0xF0, 0x80, 0x20, 0xFF),  # heavy soldier   -> units/soldier_heavy.json
    ".": (0, 0, 0, 0),
}

# (archers, enemies); levels 5, 10, 15 and 20 bring animals, one per enemy pixel.
LEVELS = [
    # 1: a first line against a first line
    (["AAAAA"], ["SSSSSS"]),
    # 2: two ranks come
    (["AAAAAA"], ["SSSSS", "SSSSS"]),
    # 3: a wedge pointing at the archers
    (["AAAAAAA"], ["SSSSSSS", ".SSSSS.", "..SSS..", "...S..."]),
    # 4: heavies lead two blocks
    (["AAAA", "AAAA"], ["SSS...SSS", "SSS...SSS", "HHH...HHH"]),
    # 5: the first riders, spread out
    (["AAAAAAAA"], ["S.S.S.S"]),
    # 6: a chequered mob
    (["AAAAAAAAA"], ["S.S.S.S.S", ".S.S.S.S.", "S.S.S.S.S", ".S.S.S.S."]),
    # 7: a wall of heavies in front
    (["AAAAA", "AAAAA"], ["SSSSSSSS", "SSSSSSSS", "HHHHHHHH"]),
    # 8: a diamond
    (["...A...", ".AAAAA.", "AAAAAAA"],
     ["....S....", "...SSS...", "..SSHSS..", ".SSHHHSS.", "..SSHSS..", "...SSS...", "....S...."]),
    # 9: an arrowhead with a heavy tip
    (["AAAAAA", "AAAAAA"],
     ["SS.......SS", "SSS.....SSS", ".SSS...SSS.", "..SSS.SSS..", "...SSHSS...", "....HHH....", ".....H....."]),
    # 10: riders in two staggered rows
    (["AAAAAA", "AAAAAA"], ["S.S.S.S", ".S.S.S."]),
    # 11: three lanes
    (["AAAAAAA", "AAAAAAA"], ["SSS..SSS..SSS"] * 3 + ["HHH..HHH..HHH"]),
    # 12: a cross
    (["AAAAAAA", "AAAAAAA"],
     ["....SSS....", "....SSS....", "SSSSHHHSSSS", "SSSSHHHSSSS", "....SSS....", "....SSS....", "....HHH...."]),
    # 13: brick rows
    (["AAAAAAAA", "AAAAAAAA"],
     ["S.S.S.S.S.S.", ".S.S.S.S.S.S", "SSSSSSSSSSSS", "HHHHHHHHHHHH"]),
    # 14: a deep line of heavies behind a screen
    (["AAAAAAAA", "AAAAAAAA"], ["HHHHHHHHHHHH", "HHHHHHHHHHHH", "SSSSSSSSSSSS"]),
    # 15: a ring of riders
    (["AAAAAAAA", "AAAAAAAA"], ["..S.S..", "S.....S", "..S.S..", "S.....S"]),
    # 16: the big wedge
    (["AAAAAA", "AAAAAA", "AAAAAA"],
     ["SSSSSSSSSSS", ".SSSSSSSSS.", "..SSSSSSS..", "...HHHHH...", "....HHH....", ".....H....."]),
    # 17: two diamonds side by side
    (["AAAAAAA", "AAAAAAA", "AAAAAAA"],
     ["..S.....S..", ".SSS...SSS.", "SSHSS.SSHSS", ".SHS...SHS.", "..H.....H.."]),
    # 18: a hollow square
    (["AAAAAAA", "AAAAAAA", "AAAAAAA"],
     ["SSSSSSSSSS", "S........S", "S..HHHH..S", "S..HHHH..S", "S........S", "HHHHHHHHHH"]),
    # 19: the whole army
    (["AAAAAAAA", "AAAAAAAA", "AAAAAAAA"],
     ["SSSSSSSSSSSS", "SSSSSSSSSSSS", "SSSHHHHHHSSS", "HHHHHHHHHHHH", "HHHHHHHHHHHH"]),
    # 20: the great charge
    (["AAAAAAAA", "AAAAAAAA", "AAAAAAAA"], ["S.S.S.S.S", ".S.S.S.S.", "S.S.S.S.S"]),
]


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


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "content", "levels")
    os.makedirs(out, exist_ok=True)
    for n, (archers, enemies) in enumerate(LEVELS, start=1):
        write_png(os.path.join(out, f"{n:02d}_archers.png"), archers)
        write_png(os.path.join(out, f"{n:02d}_enemies.png"), enemies)
        count = lambda rows, kinds: sum(r.count(k) for r in rows for k in kinds)
        print(f"level {n:2d}: {count(archers, 'A'):2d} archers, {count(enemies, 'SH'):2d} "
              f"{'animals' if n % 5 == 0 else 'enemies'}")


if __name__ == "__main__":
    main()
