#!/usr/bin/python3
"""What the README promises a newcomer, done as it says: its first command started from the clone's
root with a data folder of its own, its discovery file waited for, the README's Python example run
against that core and its output compared with the output the README shows, then the core stopped.

Usage: readme_example.py
With KELVO_CORE_BINARY set, the first command starts that program rather than setting up and
building (as inside a test run); without it, it does all the README says it does.
"""
import json
import os
import re
import shlex
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", "..", ".."))


def section(readme, heading):
    match = re.search(r"^## %s\n(.*?)(?=^## |\Z)" % re.escape(heading), readme, re.M | re.S)
    assert match, "the README has no section " + heading
    return match.group(1)


def first_command(readme):
    """The first line of the first indented block of "Two commands", without its comment."""
    for line in section(readme, "Two commands").splitlines():
        if line.startswith("    "):
            return shlex.split(line.split("#", 1)[0])
    raise AssertionError("the README names no first command")


def fenced(text, language):
    match = re.search(r"^```%s\n(.*?)^```$" % language, text, re.M | re.S)
    assert match, "no %s block" % language
    return match.group(1)


def wait_for(predicate, seconds, what):
    deadline = time.monotonic() + seconds
    while not predicate():
        assert time.monotonic() < deadline, "timed out waiting for " + what
        time.sleep(0.02)


def main():
    with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as file:
        readme = file.read()
    talking = section(readme, "Talking to the core")
    example, printed = fenced(talking, "python"), fenced(talking, "text")
    command = first_command(readme)

    with tempfile.TemporaryDirectory(prefix="kelvo-readme-") as folder:
        env = dict(os.environ)
        env.update({"APPDATA": os.path.join(folder, "appdata"),
                    "KELVO_LOG_DIR": os.path.join(folder, "logs"),
                    "KELVO_JOURNAL_DIR": os.path.join(folder, "journal")})
        discovery = os.path.join(folder, "appdata", "Kelvo", "core.json")
        script = os.path.join(folder, "example.py")
        with open(script, "w", encoding="utf-8") as file:
            file.write(example)

        errors = open(os.path.join(folder, "stderr"), "w+", encoding="utf-8", errors="replace")
        core = subprocess.Popen(command, cwd=ROOT, env=env, stdout=subprocess.DEVNULL, stderr=errors)
        said = lambda: open(errors.name, encoding="utf-8", errors="replace").read()
        try:
            # The first command may set up and build before it starts the core.
            wait_for(lambda: os.path.exists(discovery) or core.poll() is not None, 600, "core.json")
            assert core.poll() is None, said()
            with open(discovery, encoding="utf-8") as file:
                assert json.load(file)["pid"] == core.pid, "core.json names another process"
            ran = subprocess.run(["/usr/bin/python3", script], env=env, capture_output=True, text=True, timeout=120)
            assert ran.returncode == 0, ran.stderr
            assert ran.stdout == printed, "the example printed %r; the README shows %r" % (ran.stdout, printed)
            core.send_signal(signal.SIGTERM)
            core.wait(timeout=30)
        finally:
            if core.poll() is None:
                core.kill()
                core.wait()
        assert core.returncode == 0, said()
        errors.close()
        assert not os.path.exists(discovery), "the core left its discovery file"
    print("ok: %s started the core, and the README's example printed %s" % (" ".join(command), printed.strip()))


if __name__ == "__main__":
    sys.exit(main())
