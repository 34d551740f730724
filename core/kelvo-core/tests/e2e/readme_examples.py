#!/usr/bin/python3
"""What the README promises a newcomer, done as it says: its first command started from the clone's
root with a data folder of its own, its discovery file waited for, the README's box example and then
every script in examples/ run against that one core with Debian's Python, what each prints checked
against the geometry it makes and every file it writes read by the program a user would open it
with, then the core stopped.

Usage: readme_examples.py
With KELVO_CORE_BINARY set, the first command starts that program rather than setting up and
building (as inside a test run); without it, it does all the README says it does.
"""
import json
import math
import os
import re
import shlex
import signal
import subprocess
import sys
import tempfile
import time

from test_patience import patience

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", "..", ".."))
EXAMPLES = os.path.join(ROOT, "examples")
PYTHON = "/usr/bin/python3"

# The plate of examples/part.py: a 60 x 40 x 8 mm block, two 6 mm holes, four 5 mm rounds.
PLATE_VOLUME = (60 * 40 - 2 * math.pi * 9) * 8 - 4 * (25 - 25 * math.pi / 4) * 8
# The arm of examples/assembly.py, 50 x 14 x 6 mm with an 11 mm bore, sunk whole into the base.
ARM_VOLUME = (50 * 14 - math.pi * 5.5 ** 2) * 6


DXF_READ = """import ezdxf, json, sys
drawing = ezdxf.readfile(sys.argv[1])
thin = [[arc.dxf.radius, arc.dxf.start_angle, arc.dxf.end_angle] for arc in drawing.modelspace().query("ARC[layer=='THIN']")]
print(json.dumps([len(drawing.audit().errors), [text.dxf.text for text in drawing.modelspace().query("TEXT")], thin]))
"""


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


def wait_for(predicate, what):
    deadline = time.monotonic() + patience()
    while not predicate():
        assert time.monotonic() < deadline, "timed out waiting for " + what
        time.sleep(0.02)


def number(printed, pattern):
    match = re.search(pattern, printed, re.M)
    assert match, "printed no line like %r:\n%s" % (pattern, printed)
    return float(match.group(1))


def pdf_text(path):
    checked = subprocess.run(["qpdf", "--check", path], capture_output=True, text=True)
    assert checked.returncode == 0, "qpdf finds %s broken:\n%s" % (path, checked.stdout + checked.stderr)
    return subprocess.run(["pdftotext", path, "-"], capture_output=True, text=True, check=True).stdout


def pdf_pages(path):
    return int(subprocess.run(["qpdf", "--show-npages", path], capture_output=True, text=True, check=True).stdout)


def check_part(printed, folder):
    assert abs(number(printed, r"^volume: ([\d.]+) mm3$") - PLATE_VOLUME) < 0.01, printed
    with open(os.path.join(folder, "plate.kelvo"), encoding="utf-8") as file:
        assert "feature.fillet" in file.read(), "the saved recipe lost its fillet"


def check_assembly(printed, folder):
    assert "arm at 0 mm: no interference" in printed, printed
    shared = number(printed, r"^arm at -20 mm: Base and Arm share ([\d.]+) mm3$")
    assert abs(shared - ARM_VOLUME) < 0.01, printed


def check_drawing(printed, folder):
    assert re.findall(r"^dimension: (.*)$", printed, re.M) == ["60", "40", "\u23006", "R5"], printed
    assert re.findall(r"^callout: (.*)$", printed, re.M) == ["M5\u00d70.8 THRU"], printed
    assert re.findall(r"overlaps: (\d+) off the page: (\d+)$", printed, re.M) == [("0", "0")] * 2, printed
    text = pdf_text(os.path.join(folder, "plate.pdf"))
    for words in ("Mounting plate", "KV-100", "Kelvo examples", "Aluminium 6061", "60", "R5", "M5\u00d70.8 THRU"):
        assert words in text, "%r is not on the PDF:\n%s" % (words, text)
    # ezdxf is a DXF reader people script with; its audit finds what another CAD would trip on.
    read = subprocess.run([PYTHON, "-c", DXF_READ, os.path.join(folder, "plate.dxf")], capture_output=True, text=True)
    assert read.returncode == 0, read.stderr
    errors, texts, thin = json.loads(read.stdout)
    assert errors == 0 and "Mounting plate" in texts, read.stdout
    # The M5 thread round its hole in the top view, three quarters of its major diameter's circle.
    assert thin == [[2.5, 90.0, 360.0]], read.stdout


def check_fabricate(printed, folder):
    assert "Mounting plate" in pdf_text(os.path.join(folder, "quote.pdf"))
    assert pdf_pages(os.path.join(folder, "booklet.pdf")) == 3, "the finished part, then one page a step"
    assert "booklet: 3 pages" in printed, printed
    # 8 mm in layers of 0.2 mm, counted in the G-code itself.
    assert number(printed, r"^sliced: 40 layers up to ([\d.]+) mm") == 8.0, printed


def envelope_members(readme):
    """The members the README gives a success and a refusal, and the error inside a refusal."""
    talking = section(readme, "Talking to the core")
    success = re.search(r'`(\{"id", "ok": true[^`]*\})`', talking)
    refusal = re.search(r'`(\{"id", "ok": false[^`]*\})`', talking.replace("\n", " "))
    assert success and refusal, "the README gives no reply envelope"
    error = re.search(r'"error": (\{[^}]*\})', refusal.group(1))
    names = lambda text: set(re.findall(r'"(\w+)"', text))
    return names(success.group(1)), names(refusal.group(1)) - names(error.group(1)), names(error.group(1))


async def replies(core_file):
    import websockets
    with open(core_file, encoding="utf-8") as file:
        core = json.load(file)
    async with websockets.connect("ws://%s:%d/bus" % (core["host"], core["port"]),
                                  extra_headers={"x-kelvo-token": core["token"]}) as bus:
        got = []
        for n, (cmd, args) in enumerate([("query.version", {}), ("doc.new", {}), ("query.documents", {}),
                                         ("body.box", {"width": 2, "depth": 2, "height": 2}),
                                         ("body.box", {"width": -1, "depth": 2, "height": 2}),
                                         ("query.history", {}), ("nope.nothing", {})]):
            await bus.send(json.dumps({"id": str(n), "cmd": cmd, "args": args}))
            while (reply := json.loads(await bus.recv())).get("id") != str(n):
                pass
            got.append((cmd, reply))
        return got


def check_envelope(readme, core_file):
    """Real replies carry exactly the members the README says they do."""
    import asyncio
    success, refusal, error = envelope_members(readme)
    assert "events" not in success, "the README gives every success events, which only some carry"
    seen = set()
    for cmd, reply in asyncio.run(replies(core_file)):
        members = set(reply)
        if reply["ok"]:
            if "events" in members:
                assert reply["events"], "%s answered an empty events list" % cmd
                members.discard("events")
            assert members == success, "%s answered %s; the README promises %s" % (cmd, sorted(reply), sorted(success))
        else:
            assert members == refusal, "%s answered %s; the README promises %s" % (cmd, sorted(reply), sorted(refusal))
            assert error <= set(reply["error"]), "%s's error lacks some of %s" % (cmd, sorted(error))
        seen.add((reply["ok"], "events" in reply))
    assert seen == {(True, False), (True, True), (False, False)}, "every kind of reply was seen: %s" % seen


CHECKS = {"part.py": check_part, "assembly.py": check_assembly, "drawing.py": check_drawing,
          "fabricate.py": check_fabricate}


def run(script, env, folder):
    ran = subprocess.run([PYTHON, script, folder], cwd=folder, env=env, capture_output=True, text=True, timeout=patience())
    assert ran.returncode == 0, "%s failed:\n%s%s" % (os.path.basename(script), ran.stdout, ran.stderr)
    return ran.stdout


def main():
    with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as file:
        readme = file.read()
    steps = section(readme, "First steps")
    box, box_printed = fenced(steps, "python"), fenced(steps, "text")
    command = first_command(readme)
    scripts = sorted(name for name in os.listdir(EXAMPLES) if name.endswith(".py") and name != "kelvo.py")
    assert scripts == sorted(CHECKS), "every example is checked here: %s" % scripts
    for name in scripts:
        assert "examples/" + name in readme, "the README points at no examples/" + name

    with tempfile.TemporaryDirectory(prefix="kelvo-readme-") as folder:
        env = dict(os.environ)
        env.update({"APPDATA": os.path.join(folder, "appdata"),
                    "KELVO_LOG_DIR": os.path.join(folder, "logs"),
                    "KELVO_JOURNAL_DIR": os.path.join(folder, "journal")})
        discovery = os.path.join(folder, "appdata", "Kelvo", "core.json")
        box_script = os.path.join(folder, "box.py")
        with open(box_script, "w", encoding="utf-8") as file:
            file.write(box)

        errors = open(os.path.join(folder, "stderr"), "w+", encoding="utf-8", errors="replace")
        core = subprocess.Popen(command, cwd=ROOT, env=env, stdout=subprocess.DEVNULL, stderr=errors)
        said = lambda: open(errors.name, encoding="utf-8", errors="replace").read()
        try:
            # The first command may set up and build before it starts the core.
            wait_for(lambda: os.path.exists(discovery) or core.poll() is not None, "core.json")
            assert core.poll() is None, said()
            with open(discovery, encoding="utf-8") as file:
                assert json.load(file)["pid"] == core.pid, "core.json names another process"
            printed = run(box_script, env, folder)
            assert printed == box_printed, "the box example printed %r; the README shows %r" % (printed, box_printed)
            check_envelope(readme, discovery)
            print("ok: the replies carry the members the README names")
            for name in scripts:
                out = os.path.join(folder, name[:-3])
                os.mkdir(out)
                CHECKS[name](run(os.path.join(EXAMPLES, name), env, out), out)
                print("ok: examples/" + name)
            core.send_signal(signal.SIGTERM)
            core.wait(timeout=patience())
        finally:
            if core.poll() is None:
                core.kill()
                core.wait()
        assert core.returncode == 0, said()
        errors.close()
        assert not os.path.exists(discovery), "the core left its discovery file"
    print("ok: %s started the core, and the README's box and every example did what they say" % " ".join(command))


if __name__ == "__main__":
    sys.exit(main())
