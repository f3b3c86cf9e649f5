#!/usr/bin/env python3
"""Fails the build when a source under src/ includes a header of a module it
may not reach.

The modules are the engine's folders under src/platform and the game, which
is every other folder under src/. The game's folders reach each other both
ways (units ask the controller for the level's state, the controller holds
the units' lists), so they are one module here and link as one program.

An include is resolved as the compiler does: "x" first beside the including
file, then from src/; <x> from src/ only. What resolves outside src/ is a
system or third-party header; only the engine may name those of the
libraries it wraps.

    check_module_edges.py ROOT [STAMP]
"""
import os
import re
import sys

# Who may include whom: the engine bottom up, then the game on top of it all.
ALLOWED = {
    "core": set(),
    "physics": {"core"},
    "navigation": {"core", "physics"},
    "animation": {"core"},
    "render": {"core"},
    "audio": {"core", "render"},
    "interface": {"core", "render", "audio"},
    "services": {"core", "render"},
    "game": {"core", "physics", "navigation", "animation", "render", "audio", "interface", "services"},
}

# The libraries the engine wraps; the game sees them only through its API.
THIRD_PARTY = re.compile(r"^(bullet/|bt|LinearMath/|BulletCollision/|BulletDynamics/|recastnavigation/|Recast|Detour|"
                         r"DetourCrowd|SDL|GLES|GL/|EGL/|KHR/|png\.h|pngconf\.h|zlib\.h|stb_|emscripten)")

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def module_of(rel):
    """The module of a path relative to the root, or None outside src/."""
    parts = rel.split("/")
    if parts[0] != "src" or len(parts) < 3:
        return None
    if parts[1] == "platform":
        return parts[2] if len(parts) > 3 else None
    return "game"


def resolve(root, including_dir, quote, name):
    candidates = []
    if quote == '"':
        candidates.append(os.path.join(including_dir, name))
    candidates.append(os.path.join(root, "src", name))
    for c in candidates:
        c = os.path.normpath(c)
        if os.path.isfile(c):
            return os.path.relpath(c, root).replace(os.sep, "/")
    return None


def check(root):
    problems = []
    src = os.path.join(root, "src")
    for folder, _, files in sorted(os.walk(src)):
        for f in sorted(files):
            if not f.endswith((".h", ".hpp", ".cpp", ".cc")):
                continue
            path = os.path.join(folder, f)
            rel = os.path.relpath(path, root).replace(os.sep, "/")
            mod = module_of(rel)
            if mod is None:
                continue
            with open(path, encoding="utf-8", errors="replace") as text:
                for number, line in enumerate(text, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    quote, name = m.groups()
                    spelled = f"{quote}{name}{'>' if quote == '<' else quote}"
                    target = resolve(root, folder, quote, name)
                    if target is None:
                        if mod == "game" and THIRD_PARTY.match(name):
                            problems.append(f"{rel}:{number}: includes {spelled}: a library the engine wraps; "
                                            "the game reaches it only through src/platform")
                        continue
                    to = module_of(target)
                    if to is None or to == mod or to in ALLOWED[mod]:
                        continue
                    allowed = ", ".join(sorted(ALLOWED[mod])) or "no other module"
                    problems.append(f"{rel}:{number}: includes {spelled} ({target}): {mod} may not reach {to}; "
                                    f"it may include {allowed}")
    return problems


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: check_module_edges.py ROOT [STAMP]")
    root = os.path.abspath(sys.argv[1])
    problems = check(root)
    for p in problems:
        print(p, file=sys.stderr)
    if problems:
        sys.exit(f"check_module_edges: {len(problems)} include(s) against the modules' order")
    if len(sys.argv) == 3:
        with open(sys.argv[2], "w", encoding="utf-8"):
            pass


if __name__ == "__main__":
    main()
