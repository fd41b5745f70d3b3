#!/usr/bin/env python3
"""Checks who includes whom, as CONTRIBUTING.md's table of layers says.

Usage: layers_check.py SOURCE_DIR   (exit 1 and one line per fault)
       layers_check.py --self-test  (the checker on small trees of its own)
"""
import re
import sys
from pathlib import Path

# Each folder of CONTRIBUTING.md's table -> the project folders its files
# may include (a folder may always include itself and the folders inside
# it). The longest folder that holds a file gives its row. Tools, tests,
# benchmarks and fuzz targets may include anything, and so may a folder
# the table does not name yet (a new one gets its row with its line in
# CONTRIBUTING.md).
PROGRAM = {"platform", "graphics", "picture", "intro"}
ALLOWED = {
    "platform": {"platform"},
    "graphics": {"platform", "graphics"},
    "picture": {"platform", "graphics", "picture"},
    "intro": {"platform", "graphics", "picture", "intro"},
    "files": {"files"},
    "content": {"content"},
    "content/read": {"content"},
    "pack": {"pack", "content", "files", "platform"},
    "host": PROGRAM | {"files", "content", "pack", "host"},
    "share": {"share", "files"},
}
# Single headers a folder may include besides its folders: the container's
# layout is plain numbers, and the output layer looks for it in the files
# it would write over; the content side makes the program's own data, in
# its layout and its code page.
SHARED_CONSTANTS = {"intro/container_format.h", "platform/cp437.h"}
# The page icon is the picture decoded as the show decodes it: the picture
# loader on a stand-in PC of its own.
PICTURE_LOADER = {"graphics/pages.h", "picture/gif.h", "picture/lzw.h", "picture/plot.h", "picture/resource.h",
                  "platform/dos_file.h", "platform/host.h"}
ALLOWED_HEADERS = {
    "files": {"intro/container_format.h"},
    "content": SHARED_CONSTANTS | PICTURE_LOADER,
    "content/read": SHARED_CONSTANTS,
    "share": {"content/link.h", "tools/roff.h"},
    # The QR code is written as a PNG the way the screenshots are.
    "pack": {"host/png.h"},
}
# The content side's folders in the order of their table: content/ itself
# does not reach into the picture readers built on it.
NOT_BELOW = {"content": {"content/read"}}
FRONT_ENDS = {"headless", "window", "record", "web"}
# The node-run headless build is the headless front end built for the web.
FRONT_END_EXTRA = {"web": {"headless"}}
# The one file that picks a front end.
DISPATCHER = "host/main.cpp"
# The content library builds for the web as it is: no file system.
NO_FILE_SYSTEM = re.compile(r"#include\s*<(filesystem|fstream)>|\bfopen\s*\(|\bifstream\b|\bofstream\b")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)


def row_of(rel: str):
    """The table's row for a file: its longest folder in ALLOWED, or None."""
    parts = rel.split("/")[:-1]
    for n in range(len(parts), 0, -1):
        folder = "/".join(parts[:n])
        if folder in ALLOWED:
            return folder
    return None


def faults(root: Path, path: Path):
    rel = path.relative_to(root).as_posix()
    parts = rel.split("/")
    mine = row_of(rel)
    text = path.read_text(encoding="utf-8", errors="replace")
    for kind, name in INCLUDE.findall(text):
        if name.startswith("SDL") and not rel.startswith("host/window/"):
            yield f"{rel}: SDL ({name}) outside host/window/"
        if kind != '"' or "/" not in name:
            continue
        target = name.split("/")[0]
        if mine and target not in ALLOWED[mine] and name not in ALLOWED_HEADERS.get(mine, set()):
            yield f"{rel}: includes {name}, but {mine}/ may include only {', '.join(sorted(ALLOWED[mine]))}/"
        for below in NOT_BELOW.get(mine, set()):
            if name.startswith(below + "/"):
                yield f"{rel}: includes {name}, but {mine}/ may not include {below}/"
        if target == "host" and len(name.split("/")) > 2:
            front = name.split("/")[1]
            if front not in FRONT_ENDS:
                continue
            if parts[0] == "host" and len(parts) > 2:
                own = parts[1]
                if front != own and front not in FRONT_END_EXTRA.get(own, set()):
                    yield f"{rel}: front end {own} includes another front end's {name}"
            elif parts[0] == "host" and rel != DISPATCHER:
                yield f"{rel}: shared host code includes the front end's {name}"
    if mine in ("content", "content/read") and NO_FILE_SYSTEM.search(text):
        yield f"{rel}: the content library touches the file system"


SOURCE = {".cpp", ".h", ".c"}


def check(root: Path):
    found = []
    tops = sorted({folder.split("/")[0] for folder in ALLOWED})
    for path in sorted(p for top in tops for p in (root / top).rglob("*")):
        if path.suffix not in SOURCE or not path.is_file():
            continue
        rel = path.relative_to(root).as_posix()
        if row_of(rel) is not None:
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
    ({"content/text.cpp": '#include "files/input.h"\n'}, "content/text.cpp: includes files/input.h"),
    ({"content/a.cpp": '#include "intro/container_format.h"\n#include "platform/cp437.h"\n'}, None),
    ({"content/a.cpp": '#include "platform/vga.h"\n'}, "content/a.cpp: includes platform/vga.h"),
    ({"content/a.cpp": '#include "content/read/read.h"\n'}, "content/a.cpp: includes content/read/read.h, but"),
    ({"content/read/a.cpp": '#include "content/picture.h"\n#include "content/read/formats.h"\n'}, None),
    ({"content/read/a.cpp": '#include "files/input.h"\n'}, "content/read/a.cpp: includes files/input.h"),
    ({"content/read/a.cpp": 'std::ifstream in;\n'}, "content/read/a.cpp: the content library touches"),
    ({"pack/a.cpp": '#include "content/text.h"\n#include "files/quoted.h"\n#include "platform/cp437.h"\n'}, None),
    ({"pack/a.cpp": '#include "host/script_text.h"\n'}, "pack/a.cpp: includes host/script_text.h"),
    ({"files/a.cpp": '#include "host/options.h"\n'}, "files/a.cpp: includes host/options.h"),
    ({"host/a.cpp": '#include "pack/pack_options.h"\n#include "content/page.h"\n'}, None),
    ({"tools/a.cpp": '#include "host/window/window.h"\n'}, None),
    ({"bench/a.cpp": '#include "host/window/window.h"\n#include "pack/pack_options.h"\n'}, None),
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
