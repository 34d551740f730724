#!/usr/bin/python3
"""Reads one written sheet with the programs a user has and prints what they found as one JSON
object. A PDF: whether qpdf finds it sound, and every word pdftotext places, with its box in
millimetres from the page's lower-left corner; with a second argument, pdftoppm also draws the page
as a PNG at that path, for a person to look at. A DXF: whether ezdxf's audit finds it sound, and
every TEXT with its box on the sheet: its place, height, turn and justification as ezdxf reads
them, its width from Helvetica's advance widths (the face the PDF sets the same words in), a
quarter of its height below the baseline and four fifths above; every LINE, its layer, line type
and ends; and every ARC and CIRCLE, its layer, line type, centre, radius and sweep in degrees.

Usage: sheet_layout_reader.py <file.pdf|file.dxf> [<picture.png>]
"""
import html
import json
import math
import os
import re
import subprocess
import sys

MM_PER_POINT = 25.4 / 72.0


def run(arguments):
    done = subprocess.run(arguments, capture_output=True, timeout=240)
    return done.returncode, done.stdout.decode("utf-8", "replace"), done.stderr.decode("utf-8", "replace")


def words_of(path):
    code, out, err = run(["pdftotext", "-bbox", "-enc", "UTF-8", path, "-"])
    if code != 0:
        return None, err
    page = re.search(r'<page width="([0-9.]+)" height="([0-9.]+)"', out)
    height = float(page.group(2))
    words = []
    for match in re.finditer(
            r'<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">(.*?)</word>', out):
        x0, y0, x1, y1 = (float(v) for v in match.groups()[:4])
        words.append({"text": html.unescape(match.group(5)), "x0": x0 * MM_PER_POINT,
                      "y0": (height - y1) * MM_PER_POINT, "x1": x1 * MM_PER_POINT,
                      "y1": (height - y0) * MM_PER_POINT})
    return words, None


# Regular Helvetica's advance widths for space to tilde, in thousandths of the height; any other
# character is taken as wide as a digit.
HELVETICA = [278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,
             556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,
             1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,
             667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,
             333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,
             556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584]


def advance(text, height):
    return sum(HELVETICA[ord(c) - 32] if 32 <= ord(c) <= 126 else 556 for c in text) * height / 1000.0


def dxf_words(path):
    from ezdxf import recover
    document, auditor = recover.readfile(path)
    words, lines, rounds = [], [], []
    for entity in document.modelspace():
        if entity.dxftype() == "LINE":
            a, b = entity.dxf.start, entity.dxf.end
            lines.append({"layer": entity.dxf.layer, "linetype": entity.dxf.get("linetype", "BYLAYER"),
                          "x0": a.x, "y0": a.y, "x1": b.x, "y1": b.y})
        if entity.dxftype() in ("ARC", "CIRCLE"):
            arc = entity.dxftype() == "ARC"
            rounds.append({"layer": entity.dxf.layer, "linetype": entity.dxf.get("linetype", "BYLAYER"),
                           "x": entity.dxf.center.x, "y": entity.dxf.center.y, "r": entity.dxf.radius,
                           "start": entity.dxf.start_angle if arc else 0.0,
                           "end": entity.dxf.end_angle if arc else 360.0})
        if entity.dxftype() != "TEXT":
            continue
        text = entity.plain_text()
        height = entity.dxf.height
        halign, valign = entity.dxf.get("halign", 0), entity.dxf.get("valign", 0)
        anchor = entity.dxf.align_point if (halign or valign) and entity.dxf.hasattr("align_point") else entity.dxf.insert
        width = advance(text, height)
        left = -width / 2.0 if halign == 1 else -width if halign == 2 else 0.0
        base = -0.36 * height if valign == 2 else 0.0
        turn = math.radians(entity.dxf.get("rotation", 0.0))
        xs, ys = [], []
        for u, v in ((left, base - 0.25 * height), (left + width, base - 0.25 * height),
                     (left + width, base + 0.8 * height), (left, base + 0.8 * height)):
            xs.append(anchor.x + math.cos(turn) * u - math.sin(turn) * v)
            ys.append(anchor.y + math.sin(turn) * u + math.cos(turn) * v)
        words.append({"text": text, "x0": min(xs), "y0": min(ys), "x1": max(xs), "y1": max(ys)})
    return {"dxfOk": not auditor.has_errors, "words": words, "lines": lines, "rounds": rounds}


def main():
    path = sys.argv[1]
    if path.lower().endswith(".dxf"):
        print(json.dumps(dxf_words(path)))
        return
    found = {}
    code, out, err = run(["qpdf", "--check", path])
    found["qpdfOk"] = code == 0 and "No syntax or stream encoding errors found" in out
    found["words"], problem = words_of(path)
    if problem:
        found["pdftotext"] = problem
    if len(sys.argv) > 2:
        stem, _ = os.path.splitext(sys.argv[2])
        code, _, err = run(["pdftoppm", "-r", "100", "-png", "-singlefile", path, stem])
        found["pictureOk"] = code == 0 and os.path.getsize(stem + ".png") > 0
    print(json.dumps(found))


if __name__ == "__main__":
    main()
