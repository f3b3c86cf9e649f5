#!/usr/bin/env python3
"""The module order check refuses each include of tests/fixtures/module_edges
that crosses the order, however it is spelled, and passes the rest.

    module_edges_test.py CHECK FIXTURE
"""
import subprocess
import sys

# Where each refusal stands, and what it must say.
REFUSED = {
    "src/platform/physics/physics.cpp:2": "physics may not reach game",  # relative
    "src/platform/physics/physics.cpp:4": "physics may not reach game",  # angled
    "src/platform/physics/physics.cpp:6": "physics may not reach game",  # through src/
    "src/platform/physics/physics.cpp:9": "physics may not reach navigation",
    "src/platform/core/scene.cpp:1": "core may not reach render",
    "src/platform/render/renderer.cpp:1": "render may not reach audio",
    "src/units/enemy.cpp:2": "a library the engine wraps",
    "src/units/enemy.cpp:3": "a library the engine wraps",
}

check, fixture = sys.argv[1], sys.argv[2]
run = subprocess.run([sys.executable, check, fixture], capture_output=True, text=True, check=False)
said = {}
for line in run.stderr.splitlines():
    place, _, rest = line.partition(": ")
    if place.startswith("src/"):
        said[place] = rest
failures = []
if run.returncode == 0:
    failures.append("the check passed a tree with includes against the order")
for place, words in REFUSED.items():
    if words not in said.get(place, ""):
        failures.append(f"{place}: expected a refusal saying '{words}', got '{said.get(place, 'nothing')}'")
for place in sorted(set(said) - set(REFUSED)):
    failures.append(f"{place}: refused, though the order allows it: {said[place]}")
for f in failures:
    print(f, file=sys.stderr)
print("module_edges_test: " + ("FAILED" if failures else f"all {len(REFUSED)} refusals and no other"))
sys.exit(1 if failures else 0)
