#!/usr/bin/env python3
"""Who writes the program's state: for each part of the state, the classes of the core that may
write it, and how many of them live outside the part's owner folder.

Every component holds the whole state read-only (`const ProgramState& state_`) and a reference
to each part it writes (`CameraState& camera_`), so the compiler refuses any other write; this
script reads those references from the headers. `Core` keeps the state itself: its own writes
(an assignment or a mutating call on `state_.<part>.<field>`) are counted as well, and so are any
in the windows, which see the state read-only.
Usage: scripts/state_writers.py [--detail]
"""
import os
import pathlib
import re
import sys

# The part of the state -> the folder of its owner under app/core.
OWNERS = {
    "camera": "camera/",
    "capture": "capture/",
    "runs": "run/",
    "files": "files/",
    "wheel": "wheel/",
    "layout": "layout/",
    "frames": "frames/",
    "contrast": "contrast/",
    "histogram": "contrast/",
    "directories": "files/",
    "setupRun": "run/",
    "run": "capture/",
    "stretch": "contrast/",
    "focusFrame": "frames/",
    "iface": "interface/",
    "info": "info/",
    "star": "focus/",
}

CLASS = re.compile(r"^class (\w+)", re.M)
HELD = re.compile(r"^    (\w+)& (\w+)_;\s*$", re.M)
PART_TYPE = {
    "CameraState": "camera", "CaptureState": "capture", "RunProgress": "runs",
    "FileState": "files", "WheelState": "wheel", "WindowLayoutState": "layout",
    "FrameState": "frames", "ContrastState": "contrast", "HistogramValues": "histogram",
    "DirectorySetupValues": "directories", "SetupRunValues": "setupRun", "RunValues": "run",
    "StretchValues": "stretch", "FocusFrameValues": "focusFrame", "InterfaceOptions": "iface",
    "InfoValues": "info", "StarWatch": "star",
}
MUTABLE_STATE = re.compile(r"^    ProgramState& \w+;", re.M)
DIRECT = re.compile(r"\bstate_?\.(\w+)\.\w+(?:\[[^\]]*\])?(?:\.\w+)*\s*(?:=(?!=)|\+=|-=|\+\+|--|"
                    r"\.(?:setNumber|fill|clear|assign|dim|push_back|reset)\()")


def main():
    os.chdir(pathlib.Path(__file__).resolve().parent.parent)
    detail = "--detail" in sys.argv
    writers = {}  # part -> [(class, file)]
    problems = []
    for path in sorted(pathlib.Path("app/core").rglob("*.hpp")):
        text = path.read_text()
        rel = str(path)
        if rel != "app/core/Core.hpp" and MUTABLE_STATE.search(text):
            problems.append(f"{rel}: holds the whole state writable")
        classes = list(CLASS.finditer(text))
        for i, c in enumerate(classes):
            end = classes[i + 1].start() if i + 1 < len(classes) else len(text)
            for m in HELD.finditer(text, c.start(), end):
                part = PART_TYPE.get(m.group(1))
                if part:
                    writers.setdefault(part, []).append((c.group(1), rel))
    # Direct writes where the state is kept (Core) and where it is only shown (the windows).
    for path in [pathlib.Path("app/core/Core.cpp")] + sorted(pathlib.Path("app/windows").rglob("*.cpp")):
        for n, line in enumerate(path.read_text().splitlines(), 1):
            for m in DIRECT.finditer(line.split("//", 1)[0]):
                writers.setdefault(m.group(1), []).append((f"line {n}", str(path)))
    total = 0
    for part, owner in OWNERS.items():
        found = writers.get(part, [])
        outside = [(who, rel) for who, rel in found if not rel.startswith("app/core/" + owner)]
        total += len(outside)
        names = ", ".join(sorted({who for who, _ in found})) or "-"
        print(f"{part:12} owner app/core/{owner:12} written by {names}; from outside: {len(outside)}")
        if detail:
            for who, rel in outside:
                print(f"{'':14}{rel}: {who}")
    for problem in problems:
        print(problem)
    print(f"{'all':12} writes from outside their owner: {total + len(problems)}")


if __name__ == "__main__":
    main()
