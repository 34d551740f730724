#!/usr/bin/python3
"""docs/reference.md against the code it describes: every refusal code the core has (its list in
include/kelvo/error_code.hpp) under "Refusal codes", and no other; every KELVO_* variable the core's
sources name, its tests' hooks apart, under "Environment"; every file and folder the core keeps in
the data folder (a name joined to the data folder, or the default a variable moves) under "Files in
the data folder".

Usage: reference_lists_test.py <repository root>
"""
import re
import sys
from pathlib import Path


def sections(markdown):
    """The text under each "## " heading, by heading."""
    found = {}
    heading = None
    for line in markdown.splitlines():
        if line.startswith("## "):
            heading = line[3:].strip()
            found[heading] = []
        elif heading is not None:
            found[heading].append(line)
    return {name: "\n".join(lines) for name, lines in found.items()}


def backticked(text):
    return set(re.findall(r"`([^`]+)`", text))


def sources(core):
    for path in sorted((core / "src").rglob("*")):
        if path.suffix in (".cpp", ".hpp") and path.is_file():
            yield path, path.read_text(encoding="utf-8", errors="replace")


def main():
    root = Path(sys.argv[1]).resolve()
    core = root / "core" / "kelvo-core"
    reference = sections((root / "docs" / "reference.md").read_text(encoding="utf-8"))
    failures = []

    codes = set(re.findall(r'code\(\w+, "([A-Z_]+)"\)', (core / "include" / "kelvo" / "error_code.hpp").read_text()))
    assert len(codes) > 30, codes
    # Each item names its codes before its colon: "- `NOTHING_TO_REDO`, `NOTHING_TO_UNDO`: ...".
    listed = set()
    for line in reference.get("Refusal codes", "").splitlines():
        if line.startswith("- ") and ":" in line:
            listed |= backticked(line.split(":", 1)[0])
    failures += [f"refusal code {code} is not listed under Refusal codes" for code in sorted(codes - listed)]
    failures += [f"Refusal codes lists {code}, which the core does not have" for code in sorted(listed - codes)]

    variables = set()
    names = set()
    for path, text in sources(core):
        for variable in re.findall(r'"(KELVO_[A-Z0-9_]+)"', text):
            if not variable.startswith("KELVO_TEST_"):
                variables.add(variable)
        # A name joined to the data folder, and the file or folder a variable moves when it is unset.
        names.update(re.findall(r'user_data_folder\([^()]*\)\s*/\s*"([\w.-]+)"', text))
        names.update(re.findall(r'"KELVO_[A-Z0-9_]+",\s*"([\w.-]+)"', text))
    assert len(variables) > 15 and len(names) > 10, (variables, names)
    environment = backticked(reference.get("Environment", ""))
    failures += [f"{variable} is not listed under Environment" for variable in sorted(variables)
                 if not any(word == variable or word.startswith(variable + "=") for word in environment)]
    files = backticked(reference.get("Files in the data folder", ""))
    failures += [f"{name} is not listed under Files in the data folder" for name in sorted(names)
                 if name not in files and name + "/" not in files]

    for failure in failures:
        print(failure)
    if failures:
        sys.exit(1)
    print(f"ok: {len(codes)} refusal codes, {len(variables)} variables, {len(names)} data folder names listed")


if __name__ == "__main__":
    main()
