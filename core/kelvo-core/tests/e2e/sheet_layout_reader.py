#!/usr/bin/python3
"""Reads one written sheet PDF with the programs a user has and prints what they found as one JSON
object: whether qpdf finds it sound, and every word pdftotext places, with its box in millimetres
from the page's lower-left corner. With a second argument, pdftoppm also draws the page as a PNG at
that path, for a person to look at.

Usage: sheet_layout_reader.py <file.pdf> [<picture.png>]
"""
import html
import json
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


def main():
    path = sys.argv[1]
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
