#!/usr/bin/env python3
"""Writes the desktop icons packaging/icons/NxN/volley.png and the page's
icons web/icons/icon-N.png (round corners) and web/icons/maskable-512.png
(full square: the phone cuts its own shape, keeping the middle).

The picture is the game's own drawing: volley renders level 1 offscreen
with the camera moved in front of the archers and the interface hidden,
from a copy of content/ so nothing shipped changes. The large render is
box-filtered down to every size, then given round corners.
Usage: tools/make_icons.py [path/to/volley]   (default build/release/volley)
Standard library only.
"""
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

SIZES = [16, 32, 48, 64, 128, 256, 512]
WEB_SIZES = [192, 512]
RENDER = 1536  # every size divides it
CAMERA = {"position": [0.3, 1.2, 2.4], "rotation": [2, 190, 0], "fieldOfView": 35}


def read_png(path):
    """RGBA rows of an 8-bit RGB or RGBA PNG, as written by the game."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit(f"{path}: not a PNG")
    pos, idat, width, height, channels = 8, b"", 0, 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour not in (2, 6):
                raise SystemExit(f"{path}: expected 8-bit RGB or RGBA, got depth {depth} colour type {colour}")
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        prev = line
        if channels == 3:
            rgba = bytearray(width * 4)
            rgba[0::4], rgba[1::4], rgba[2::4] = line[0::3], line[1::3], line[2::3]
            rgba[3::4] = b"\xff" * width
            line = rgba
        rows.append(line)
    return width, height, rows


def write_png(path, size, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(r) for r in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def shrink(rows, factor):
    """Box filter: each output pixel is the mean of a factor x factor block."""
    n = len(rows) // factor
    out = []
    area = factor * factor
    for oy in range(n):
        sums = [0] * (n * 4)
        for y in range(oy * factor, (oy + 1) * factor):
            r = rows[y]
            for ox in range(n):
                base = ox * factor * 4
                for ch in range(4):
                    sums[ox * 4 + ch] += sum(r[base + ch:base + factor * 4:4])
        out.append(bytearray((s + area // 2) // area for s in sums))
    return out


def round_corners(rows):
    """Transparent outside a rounded square, a fifth of the side in radius."""
    n = len(rows)
    radius = n / 5
    for y in range(n):
        for x in range(n):
            cx = min(max(x + 0.5, radius), n - radius)
            cy = min(max(y + 0.5, radius), n - radius)
            d = ((x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2) ** 0.5
            cover = min(max(radius - d + 0.5, 0.0), 1.0)
            rows[y][x * 4 + 3] = round(rows[y][x * 4 + 3] * cover)
    return rows


def render(volley, work):
    content = os.path.join(work, "content")
    shutil.copytree(os.path.join(ROOT, "content"), content)
    scene_path = os.path.join(content, "scenes", "main.json")
    scene = json.load(open(scene_path))
    for obj in scene["objects"]:
        if obj["name"] == "Main Camera":
            obj["position"], obj["rotation"] = CAMERA["position"], CAMERA["rotation"]
            obj["components"][0]["fieldOfView"] = CAMERA["fieldOfView"]
        elif obj["name"] == "Canvas":
            obj["active"] = False
    json.dump(scene, open(scene_path, "w"))
    picture = os.path.join(work, "render.png")
    subprocess.run([volley, "--headless", "--frames", "30", "--size", f"{RENDER}x{RENDER}", "--content", content,
                    "--data-dir", os.path.join(work, "data"), "--screenshot", picture], check=True)
    return picture


ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def main():
    volley = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "release", "volley")
    with tempfile.TemporaryDirectory() as work:
        width, height, rows = read_png(render(volley, work))
    if width != RENDER or height != RENDER:
        raise SystemExit(f"render is {width}x{height}, expected {RENDER}x{RENDER}")
    base = shrink(rows, RENDER // 512)
    for size in SIZES:
        picture = base if size == 512 else shrink(base, 512 // size) if 512 % size == 0 else shrink(rows, RENDER // size)
        folder = os.path.join(ROOT, "packaging", "icons", f"{size}x{size}")
        os.makedirs(folder, exist_ok=True)
        write_png(os.path.join(folder, "volley.png"), size, round_corners([bytearray(r) for r in picture]))
        print(f"packaging/icons/{size}x{size}/volley.png")
    web = os.path.join(ROOT, "web", "icons")
    os.makedirs(web, exist_ok=True)
    for size in WEB_SIZES:
        picture = base if size == 512 else shrink(rows, RENDER // size)
        write_png(os.path.join(web, f"icon-{size}.png"), size, round_corners([bytearray(r) for r in picture]))
        print(f"web/icons/icon-{size}.png")
    write_png(os.path.join(web, "maskable-512.png"), 512, [bytearray(r) for r in base])
    print("web/icons/maskable-512.png")


if __name__ == "__main__":
    main()
