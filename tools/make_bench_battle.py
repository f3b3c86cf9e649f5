#!/usr/bin/env python3
"""Writes the benchmark battle's pictures, content/bench/battle_archers.png
(100 archers, 20 by 5) and content/bench/battle_enemies.png (256 soldiers,
16 by 16: the most one level picture may place), in the level pictures'
colours (content/levels/README.md).
bench/battle.cpp plays them in place of a level's. Standard library only.
"""
import os
import struct
import zlib


def write_png(path, width, height, colour):
    raw = b"".join(b"\x00" + bytes(colour) * width for _ in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "content", "bench")
    write_png(os.path.join(out, "battle_archers.png"), 20, 5, (0x20, 0x60, 0xE0, 0xFF))
    write_png(os.path.join(out, "battle_enemies.png"), 16, 16, (0xE0, 0x30, 0x20, 0xFF))


if __name__ == "__main__":
    main()
