#!/usr/bin/env python3
"""Finds the sources that cannot share a batch and lists them in cmake/unity-apart.txt.

Configures each build tree given (default: build/, build-tsan/ and
build-fuzz/ as the test command configures them), checks every batch of the
batched compilation with the compiler's syntax check, and puts every member in
whose text an error is reported (a file-local name that an earlier member of
its batch already defines, mostly) in cmake/unity-apart.txt, then configures
and checks again until every batch compiles. Run it when a new source breaks
its batch. MELVANE_JOBS sets how many checks run at once (default: every core).
"""
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
apart_file = os.path.join(root, "cmake", "unity-apart.txt")
trees = {
    "build": ["-DCMAKE_BUILD_TYPE=RelWithDebInfo"],
    "build-tsan": ["-DMELVANE_SANITIZER=thread"],
    "build-fuzz": ["-DMELVANE_FUZZ=ON"],
}
jobs = int(os.environ.get("MELVANE_JOBS", os.cpu_count()))


def read_apart():
    if not os.path.exists(apart_file):
        return set()
    with open(apart_file) as f:
        return {line.strip() for line in f if line.strip() and not line.startswith("#")}


def write_apart(paths):
    with open(apart_file) as f:
        header = [line for line in f if line.startswith("#")]
    with open(apart_file, "w") as f:
        f.writelines(header)
        f.writelines(p + "\n" for p in sorted(paths))


def members(batch):
    folder = os.path.dirname(batch)
    with open(batch) as f:
        return [os.path.normpath(os.path.join(folder, m))
                for m in re.findall(r'^#include "(.*)"$', f.read(), re.M)]


def check(entry):
    """Returns the members of a batch in whose text (or whose headers) an error is reported."""
    args = shlex.split(entry["command"])
    out = args.index("-o")
    del args[out:out + 2]
    args.insert(1, "-fsyntax-only")
    run = subprocess.run(args, cwd=entry["directory"], capture_output=True, text=True)
    if run.returncode == 0:
        return set()
    batch = entry["file"]
    listed = members(batch)
    failing = set()
    current = None
    for line in run.stderr.splitlines():
        # The include chain of a diagnostic ends at the batch's own line.
        found = re.search(re.escape("/" + os.path.basename(batch)) + r":(\d+)", line)
        if found and ("included from" in line or line.lstrip().startswith("from")):
            current = listed[int(found.group(1)) - 1]
            continue
        if "error:" in line:
            path = os.path.normpath(os.path.join(entry["directory"], line.split(":", 1)[0]))
            if path in listed:
                current = path
            if current is not None:
                failing.add(current)
    if not failing:
        sys.stderr.write(run.stderr)
        sys.exit(f"unity-apart: {batch} fails outside its members")
    return failing


def main():
    chosen = sys.argv[1:] or list(trees)
    passed = set()
    while True:
        apart = read_apart()
        entries = []
        for tree in chosen:
            build = os.path.join(root, tree)
            subprocess.run(["cmake", "-S", root, "-B", build, "-G", "Ninja", *trees.get(tree, [])],
                           check=True, stdout=subprocess.DEVNULL)
            with open(os.path.join(build, "compile_commands.json")) as f:
                entries += [e for e in json.load(f) if "/unity/" in e["file"]]
        # A batch of the same members in the same place of another tree is
        # checked once: the trees differ in sanitizer flags only.
        todo = {}
        for e in entries:
            with open(e["file"], "rb") as f:
                place = os.path.relpath(e["file"], e["directory"])
                key = hashlib.sha1(f.read() + place.encode()).hexdigest()
            if key not in passed:
                todo[key] = e
        print(f"unity-apart: checking {len(todo)} batches", flush=True)
        failing = set()
        with ThreadPoolExecutor(jobs) as pool:
            for key, found in zip(todo, pool.map(check, todo.values())):
                if found:
                    failing |= found
                else:
                    passed.add(key)
        if not failing:
            print(f"unity-apart: every batch compiles; {len(apart)} sources apart")
            return
        for path in sorted(failing):
            print("  apart:", os.path.relpath(path, root))
        write_apart(apart | {os.path.relpath(p, root) for p in failing})


main()
