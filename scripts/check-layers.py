#!/usr/bin/env python3
"""Checks that the layers point one way, from the includes and the CMake links.

- Inside each product, state/ and plugin/ (sources and public headers) include
  no header of the product's actions/, views/, shell/ or window/ folders, and
  actions/ none of views/, shell/ or window/.
- No file under kits/ includes a header of a tool or links a tool's target.
  The test helpers of tools/test-support (the counting allocator, the lock
  counter and the test file helpers) are exempt: every layer's tests link
  them, and they link nothing of the project.

Prints every offending file with the include or the target, and exits 1 when
there is one. Takes the checkout's root as its argument (default: the folder
above this script's).
"""
import os
import re
import sys

root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
include_re = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
sources = (".cpp", ".hpp", ".h", ".c")
# Each lower folder of a product, and the folders above it.
above = {
    "state": ("actions", "views", "shell", "window"),
    "plugin": ("actions", "views", "shell", "window"),
    "actions": ("views", "shell", "window"),
}
exempt_tool_targets = {"test-support", "test-files"}


def files_under(folder, suffixes):
    for base, dirs, names in os.walk(folder):
        dirs[:] = [d for d in dirs if not d.startswith(".") and not d.startswith("build")]
        for name in names:
            if name.endswith(suffixes):
                yield os.path.join(base, name)


def includes_of(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return include_re.findall(f.read())


def rel(path):
    return os.path.relpath(path, root)


failures = []


def check_product(product):
    """No folder of a product includes a header of a folder above it."""
    src = os.path.join(product, "src")
    include_dirs = [os.path.join(product, "include", d) for d in os.listdir(os.path.join(product, "include"))]
    roots = [src] + [os.path.join(product, "include")]

    def layer_of(header_path):
        for r in [src] + include_dirs:
            if header_path.startswith(r + os.sep):
                return os.path.relpath(header_path, r).split(os.sep)[0]
        return None

    lower = []
    for r in [src] + include_dirs:
        for folder in above:
            if os.path.isdir(os.path.join(r, folder)):
                lower.extend(files_under(os.path.join(r, folder), sources))
    for path in lower:
        for name in includes_of(path):
            candidates = [os.path.normpath(os.path.join(os.path.dirname(path), name))]
            candidates += [os.path.normpath(os.path.join(r, name)) for r in roots]
            for candidate in candidates:
                if os.path.isfile(candidate):
                    if layer_of(candidate) in above[layer_of(path)]:
                        failures.append(f"{rel(path)}: includes \"{name}\" ({layer_of(candidate)}/ is above "
                                        f"{layer_of(path)}/)")
                    break


def tool_targets_and_headers():
    targets = set()
    header_roots = []
    for path in files_under(os.path.join(root, "tools"), ("CMakeLists.txt",)):
        folder = os.path.dirname(path)
        with open(path) as f:
            text = f.read()
        targets.update(re.findall(r"add_(?:library|executable)\(\s*([A-Za-z0-9_.+-]+)", text))
        for directory in re.findall(r"\$\{CMAKE_CURRENT_SOURCE_DIR\}/?([A-Za-z0-9_./-]*)", text):
            candidate = os.path.normpath(os.path.join(folder, directory))
            if os.path.isdir(candidate) and not candidate.startswith(os.path.join(root, "tools", "test-support")):
                header_roots.append(candidate)
    return targets - exempt_tool_targets, sorted(set(header_roots))


def check_kits():
    """Nothing under kits/ includes or links anything of tools/."""
    targets, header_roots = tool_targets_and_headers()
    kits = os.path.join(root, "kits")
    for path in files_under(kits, ("CMakeLists.txt", ".cmake")):
        with open(path) as f:
            text = re.sub(r"#.*", "", f.read())
        for word in sorted(set(re.findall(r"[A-Za-z0-9_.+-]+", text)) & targets):
            failures.append(f"{rel(path)}: links the tool target {word}")
        if re.search(r"(CMAKE_SOURCE_DIR\}|\.\.)/tools/", text):
            failures.append(f"{rel(path)}: names a folder of tools/")
    for path in files_under(kits, sources):
        for name in includes_of(path):
            if os.path.isfile(os.path.normpath(os.path.join(os.path.dirname(path), name))):
                continue
            for r in header_roots:
                if os.path.isfile(os.path.join(r, name)):
                    failures.append(f"{rel(path)}: includes \"{name}\" from {rel(r)}")
                    break


for product in sorted(os.listdir(os.path.join(root, "products"))):
    folder = os.path.join(root, "products", product)
    if os.path.isdir(os.path.join(folder, "src")) and os.path.isdir(os.path.join(folder, "include")):
        check_product(folder)
check_kits()

for failure in failures:
    print(failure)
if failures:
    sys.exit(1)
print("layers: state and plugin include no actions, views or shell header; kits reach nothing of tools")
