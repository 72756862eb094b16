#!/usr/bin/env python3
"""Who writes the program's state: for each part of the state, the files of the core and the
windows that write it, and how many writes come from outside the part's owner.

A write is an assignment, an increment or a mutating call (setNumber, fill, clear, assign, dim)
on `<state>.<part>.<field>`, where <state> is the state or a reference to one of its parts.
Usage: scripts/state_writers.py [--detail]
"""
import os
import pathlib
import re
import sys

# The part of the state -> the folder (or file) of its owner under app/core.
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

STATE = r"(?:\bs|\bst|\bstate_|\bstate|\bp\.state|core\.state|\(\)\.state)"
WRITE = re.compile(STATE + r"\.(\w+)\.(\w+)(?:\[[^\]]*\])?(?:\.\w+)*\s*(?:=(?!=)|\+=|-=|\+\+|--|"
                   r"\.(?:setNumber|fill|clear|assign|dim|push_back|reset)\()")
PRE_INC = re.compile(r"(?:\+\+|--)" + STATE + r"\.(\w+)\.(\w+)")
ALIAS = re.compile(r"(\w+)&\s+(\w+)\s*=\s*" + STATE + r"\.(\w+);")


def writes(text):
    found = []
    aliases = {}
    for line in text.splitlines():
        code = line.split("//", 1)[0]
        for m in ALIAS.finditer(code):
            aliases[m.group(2)] = m.group(3)
        for m in WRITE.finditer(code):
            found.append(m.group(1))
        for m in PRE_INC.finditer(code):
            found.append(m.group(1))
        for name, part in aliases.items():
            if re.search(r"(?:\+\+|--)\b" + name + r"\.\w+|\b" + name +
                         r"\.\w+(?:\[[^\]]*\])?(?:\.\w+)*\s*(?:=(?!=)|\+=|-=|\+\+|--|"
                         r"\.(?:setNumber|fill|clear|assign|dim|reset)\()", code):
                found.append(part)
    return [part for part in found if part in OWNERS]


def main():
    os.chdir(pathlib.Path(__file__).resolve().parent.parent)
    detail = "--detail" in sys.argv
    outside = {}
    for path in sorted(pathlib.Path("app").rglob("*.[ch]pp")):
        rel = str(path)
        for part in writes(path.read_text()):
            owner = "app/core/" + OWNERS[part]
            if rel.startswith(owner):
                continue
            outside.setdefault(part, {}).setdefault(rel, 0)
            outside[part][rel] += 1
    total = 0
    for part in OWNERS:
        files = outside.get(part, {})
        count = sum(files.values())
        total += count
        print(f"{part:12} owner app/core/{OWNERS[part]:12} writes from outside: {count}")
        if detail:
            for rel, n in sorted(files.items()):
                print(f"{'':14}{rel}: {n}")
    print(f"{'all':12} {'':27} writes from outside: {total}")


if __name__ == "__main__":
    main()
