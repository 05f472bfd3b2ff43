#!/usr/bin/env python3
"""Fails when a file of a lower layer includes one of a higher layer.

A file's folder under src/ says its layer: src/core/ (quorvix_core: the standard library, no
Qt), src/chromium/ (quorvix_chromium: the core and Qt Core), src/gui/ (quorvix_gui: the two and
Qt Widgets), and src/main.cpp above them all; tests/fakes/ stands on the core alone. The check
also fails when a CMakeLists.txt gives a file to the target of another layer, so that the path
and the build never disagree.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SRC = ROOT / "src"
RANK = {"quorvix_core": 0, "quorvix_chromium": 1, "quorvix_gui": 2, "quorvix": 3}
FOLDER_RANK = {"core": 0, "chromium": 1, "gui": 2}
NAMES = {rank: name for name, rank in RANK.items()}
SOURCES = re.compile(r"target_sources\(\s*(\w+)\s+PRIVATE\s+([^)]*)\)", re.S)
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]', re.M)


def layer_of(path):
    """The rank of a file by its path under src/ (such as "gui/trace/trace_document.h"), or None."""
    if path == "main.cpp":
        return RANK["quorvix"]
    return FOLDER_RANK.get(path.split("/", 1)[0])


def build_disagreements():
    """Files that a CMakeLists.txt of src/ gives to a target of a layer other than its folder's."""
    failures = []
    for lists in sorted(SRC.rglob("CMakeLists.txt")):
        folder = lists.parent.relative_to(SRC).as_posix()
        text = re.sub(r"#[^\n]*", "", lists.read_text(encoding="utf-8"))
        for target, files in SOURCES.findall(text):
            if target not in RANK:
                continue
            for name in files.split():
                path = f"{folder}/{name}"
                if layer_of(path) != RANK[target]:
                    failures.append(f"src/{path}: built into {target}, but its folder is "
                                    f"{NAMES.get(layer_of(path), 'no layer')}'s")
    return failures


def main():
    files = [(p, p.relative_to(SRC).as_posix()) for p in SRC.rglob("*") if p.suffix in (".h", ".cpp")]
    fakes = ROOT / "tests" / "fakes"
    files += [(p, None) for p in fakes.rglob("*") if p.suffix in (".h", ".cpp")]
    failures = build_disagreements()
    for path, under_src in files:
        rank = RANK["quorvix_core"] if under_src is None else layer_of(under_src)
        if rank is None:
            failures.append(f"{path.relative_to(ROOT)}: outside src/core, src/chromium and src/gui")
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
            target_rank = layer_of(included)
            if target_rank is not None and target_rank > rank:
                failures.append(
                    f"{path.relative_to(ROOT)} ({NAMES[rank]}) includes {included} "
                    f"({NAMES[target_rank]})")
    for line in failures:
        print(line, file=sys.stderr)
    if failures:
        print(f"check_layers: {len(failures)} file(s) outside their layer", file=sys.stderr)
        return 1
    print(f"check_layers: {len(files)} files, every include within its layer or below")
    return 0


if __name__ == "__main__":
    sys.exit(main())
