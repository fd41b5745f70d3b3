#!/usr/bin/env python3
"""Checks who includes whom, as CONTRIBUTING.md's table of layers says.

Usage: layers_check.py SOURCE_DIR   (exit 1 and one line per fault)
       layers_check.py --self-test  (the checker on small trees of its own)
"""
import re
import sys
from pathlib import Path

# Folder -> the project folders its files may include. A folder not named
# here may include anything (tools, tests, benchmarks, fuzz targets).
ALLOWED = {
    "platform": {"platform"},
    "graphics": {"platform", "graphics"},
    "picture": {"platform", "graphics", "picture"},
    "intro": {"platform", "graphics", "picture", "intro"},
    "files": {"files"},
    "share": {"share", "files"},
}
# Single headers a folder may include besides its folders: the container's
# layout is plain numbers, and the output layer looks for it in the files
# it would write over.
ALLOWED_HEADERS = {"files": {"intro/container_format.h"}, "share": {"content/link.h", "tools/roff.h"}}
FRONT_ENDS = {"headless", "window", "record", "web"}
# The node-run headless build is the headless front end built for the web.
FRONT_END_EXTRA = {"web": {"headless"}}
# The one file that picks a front end.
DISPATCHER = "host/main.cpp"
# The content library builds for the web as it is: no file system.
NO_FILE_SYSTEM = re.compile(r"#include\s*<(filesystem|fstream)>|\bfopen\s*\(|\bifstream\b|\bofstream\b")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)


def faults(root: Path, path: Path):
    rel = path.relative_to(root).as_posix()
    parts = rel.split("/")
    text = path.read_text(encoding="utf-8", errors="replace")
    for kind, name in INCLUDE.findall(text):
        if name.startswith("SDL") and not rel.startswith("host/window/"):
            yield f"{rel}: SDL ({name}) outside host/window/"
        if kind != '"' or "/" not in name:
            continue
        target = name.split("/")[0]
        if parts[0] in ALLOWED and target not in ALLOWED[parts[0]] and name not in ALLOWED_HEADERS.get(parts[0], set()):
            yield f"{rel}: includes {name}, but {parts[0]}/ may include only {', '.join(sorted(ALLOWED[parts[0]]))}/"
        if parts[0] == "content" and target == "host":
            yield f"{rel}: includes {name}; the content library sees no host"
        if target == "host" and len(name.split("/")) > 2:
            front = name.split("/")[1]
            if front not in FRONT_ENDS:
                continue
            if parts[0] == "host" and len(parts) > 2:
                mine = parts[1]
                if front != mine and front not in FRONT_END_EXTRA.get(mine, set()):
                    yield f"{rel}: front end {mine} includes another front end's {name}"
            elif parts[0] == "host" and rel != DISPATCHER:
                yield f"{rel}: shared host code includes the front end's {name}"
    if parts[0] == "content" and NO_FILE_SYSTEM.search(text):
        yield f"{rel}: the content library touches the file system"


def check(root: Path):
    found = []
    for top in list(ALLOWED) + ["content", "host"]:
        for path in sorted((root / top).rglob("*")):
            if path.suffix in {".cpp", ".h", ".c"}:
                found.extend(faults(root, path))
    return found


# Each case: files of a small tree, and the start of the fault it must give
# (None: a tree in order).
SELF_TEST = [
    ({"picture/a.cpp": '#include "graphics/pages.h"\n#include "platform/vga.h"\n'}, None),
    ({"picture/a.cpp": '#include "host/trace.h"\n'}, "picture/a.cpp: includes host/trace.h"),
    ({"graphics/a.cpp": '#include "picture/gif.h"\n'}, "graphics/a.cpp: includes picture/gif.h"),
    ({"files/a.cpp": '#include "intro/container_format.h"\n'}, None),
    ({"files/a.cpp": '#include "intro/intro.h"\n'}, "files/a.cpp: includes intro/intro.h"),
    ({"platform/a.h": '#include "intro/intro.h"\n'}, "platform/a.h: includes intro/intro.h"),
    ({"host/window/a.cpp": '#include "host/record/record.h"\n'}, "host/window/a.cpp: front end window"),
    ({"host/web/a.cpp": '#include "host/headless/headless.h"\n'}, None),
    ({"host/run.cpp": '#include "host/window/window.h"\n'}, "host/run.cpp: shared host code"),
    ({"host/main.cpp": '#include "host/window/window.h"\n'}, None),
    ({"host/record/a.cpp": '#include <SDL2/SDL.h>\n'}, "host/record/a.cpp: SDL"),
    ({"content/a.cpp": 'void f() { fopen("x", "r"); }\n'}, "content/a.cpp: the content library touches"),
    ({"content/a.cpp": '#include "host/options.h"\n'}, "content/a.cpp: includes host/options.h"),
]


def self_test() -> int:
    import tempfile
    bad = 0
    for files, expected in SELF_TEST:
        with tempfile.TemporaryDirectory() as tmp:
            root = Path(tmp)
            for name, text in files.items():
                (root / name).parent.mkdir(parents=True, exist_ok=True)
                (root / name).write_text(text)
            found = check(root)
            ok = (not found) if expected is None else (len(found) == 1 and found[0].startswith(expected))
            if not ok:
                bad += 1
                print(f"{sorted(files)}: expected {expected!r}, got {found!r}")
    return 1 if bad else 0


def main() -> int:
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    found = check(Path(sys.argv[1]).resolve())
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
