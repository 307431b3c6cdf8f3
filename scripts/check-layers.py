#!/usr/bin/env python3
"""Checks the floors of the source folders.

A file includes only files of its own floor or below, and two folders never include each
other. Prints every include that breaks a rule and exits with 1; exits with 0 when none does.

Usage: check-layers.py [SOURCE_ROOT]
"""
import pathlib
import re
import sys

# Floor of each source folder, from the ground up.
FLOORS = {
    "base": 0,
    "codec": 1,
    "library": 1,
    "device": 2,
    "analysis": 3,
    "playlist": 4,
    "viz": 4,
    "playback": 5,
    "app": 6,
}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def scan(root):
    """Yields (file, line number, including folder, included path) for every quoted include."""
    for folder in FLOORS:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in (".h", ".cpp"):
                continue
            text = path.read_text(encoding="utf-8", errors="replace")
            for number, line in enumerate(text.splitlines(), start=1):
                match = INCLUDE.match(line)
                if match:
                    yield path.relative_to(root), number, folder, match.group(1)


def check(root):
    problems = []
    # For each pair of folders, the first include that goes from one to the other.
    crossings = {}
    for file, number, folder, included in scan(root):
        target = included.split("/", 1)[0] if "/" in included else folder
        where = f"{file}:{number}: #include \"{included}\""
        if target not in FLOORS:
            problems.append(f"{where}: \"{target}/\" is no source folder")
            continue
        if target == folder:
            continue
        if FLOORS[target] > FLOORS[folder]:
            problems.append(
                f"{where}: {folder}/ (floor {FLOORS[folder]}) includes the higher "
                f"{target}/ (floor {FLOORS[target]})")
        crossings.setdefault((folder, target), where)
    for (a, b), where in sorted(crossings.items()):
        if a < b and (b, a) in crossings:
            problems.append(f"{a}/ and {b}/ include each other: {where} and {crossings[(b, a)]}")
    return problems


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    missing = [f for f in ("base", "library", "app") if not (root / f).is_dir()]
    if missing:
        print(f"check-layers: {root} is no source tree (no {', '.join(missing)})")
        return 2
    problems = check(root)
    for problem in problems:
        print(problem)
    if problems:
        print(f"check-layers: {len(problems)} include(s) break the floors")
        return 1
    print("check-layers: every include keeps to the floors")
    return 0


if __name__ == "__main__":
    sys.exit(main())
