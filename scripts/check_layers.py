#!/usr/bin/env python3
"""Fails when a file of a lower layer includes one of a higher layer.

The layers are the targets that src/*/CMakeLists.txt give each file: quorvix_core (no Qt),
quorvix_chromium (the core and Qt Core), quorvix_gui (the two and Qt Widgets), and src/main.cpp
above them all; tests/fakes/ stands on the core alone. A header that no list names belongs with
the source file of its name, else with the lowest target of its folder: so a plain header in a
folder of two targets may not reach above the core.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SRC = ROOT / "src"
RANK = {"quorvix_core": 0, "quorvix_chromium": 1, "quorvix_gui": 2, "quorvix": 3}
NAMES = {rank: name for name, rank in RANK.items()}
SOURCES = re.compile(r"target_sources\(\s*(\w+)\s+PRIVATE\s+([^)]*)\)", re.S)
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]', re.M)


def listed_layers():
    """Every file that a CMakeLists.txt of src/ names, by its path under src/, with its rank."""
    layers = {"main.cpp": RANK["quorvix"]}
    folders = {}
    for lists in sorted(SRC.glob("*/CMakeLists.txt")):
        folder = lists.parent.name
        text = re.sub(r"#[^\n]*", "", lists.read_text(encoding="utf-8"))
        for target, files in SOURCES.findall(text):
            if target not in RANK:
                continue
            for name in files.split():
                layers[f"{folder}/{name}"] = RANK[target]
                folders.setdefault(folder, set()).add(RANK[target])
    return layers, folders


def layer_of(path, layers, folders):
    """The rank of a file under src/ (a path such as "trace/mirelo_doc.h"), or None."""
    if path in layers:
        return layers[path]
    stem = path.rsplit(".", 1)[0]
    for ext in (".cpp", ".h"):
        if stem + ext in layers:
            return layers[stem + ext]
    folder = path.split("/", 1)[0]
    if folder in folders:
        return min(folders[folder])
    return None


def main():
    layers, folders = listed_layers()
    files = [(p, p.relative_to(SRC).as_posix()) for p in SRC.rglob("*") if p.suffix in (".h", ".cpp")]
    fakes = ROOT / "tests" / "fakes"
    files += [(p, None) for p in fakes.rglob("*") if p.suffix in (".h", ".cpp")]
    failures = []
    for path, under_src in files:
        rank = RANK["quorvix_core"] if under_src is None else layer_of(under_src, layers, folders)
        if rank is None:
            failures.append(f"{path.relative_to(ROOT)}: no target names it")
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        for bracket, included in INCLUDE.findall(text):
            if bracket == "<":
                # Qt headers: none in the core; Qt Widgets only in the GUI.
                if rank == RANK["quorvix_core"] and re.match(r"Q[A-Z]|Qt", included):
                    failures.append(f"{path.relative_to(ROOT)}: <{included}> in a plain file")
                continue
            if not (SRC / included).is_file():
                continue  # the build's generated headers, the tests' own
            target_rank = layer_of(included, layers, folders)
            if target_rank is not None and target_rank > rank:
                failures.append(
                    f"{path.relative_to(ROOT)} ({NAMES[rank]}) includes {included} "
                    f"({NAMES[target_rank]})")
    for line in failures:
        print(line, file=sys.stderr)
    if failures:
        print(f"check_layers: {len(failures)} include(s) reach above their layer", file=sys.stderr)
        return 1
    print(f"check_layers: {len(files)} files, every include within its layer or below")
    return 0


if __name__ == "__main__":
    sys.exit(main())
