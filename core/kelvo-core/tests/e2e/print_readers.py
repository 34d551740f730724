#!/usr/bin/python3
"""Reads one exported sheet as a person's programs do and prints one JSON object. PDF: the stroked
segments of the page (from qpdf's uncompressed content stream, in sheet millimetres) and every
word with its box (pdftotext -bbox). DXF: each TEXT's value after ezdxf's recover and its plain text.

Usage: print_readers.py <file>
"""
import json
import re
import subprocess
import sys
import tempfile

POINTS_PER_MM = 72.0 / 25.4


def pdf_read(path):
    with tempfile.TemporaryDirectory() as folder:
        flat = folder + "/flat.pdf"
        subprocess.run(["qpdf", "--qdf", "--object-streams=disable", path, flat], check=False, timeout=120)
        data = open(flat, "rb").read().decode("latin-1")
        words = subprocess.run(["pdftotext", "-bbox", path, "-"], capture_output=True, timeout=120).stdout.decode()
    height = float(re.search(r"/MediaBox\s*\[\s*[-\d.]+\s+[-\d.]+\s+[-\d.]+\s+([-\d.]+)", data).group(1))
    segments = []
    at = None
    # Strokes come before every text on the page; a text's own drawn signs are left out with it.
    content = data.split("\nBT\n")[0]
    for number_x, number_y, operator in re.findall(r"([-\d.]+) ([-\d.]+) ([ml])\n", content):
        point = (float(number_x), float(number_y))
        if operator == "l" and at is not None:
            segments.append([at[0], at[1], point[0], point[1]])
        at = point
    found = []
    for x0, y0, x1, y1, word in re.findall(
            r'<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">([^<]*)</word>', words):
        to_mm = lambda v: float(v) / POINTS_PER_MM
        found.append({"text": word, "box": [to_mm(x0), (height - float(y1)) / POINTS_PER_MM, to_mm(x1),
                                            (height - float(y0)) / POINTS_PER_MM]})
    return {"segments": segments, "words": found}


def dxf_read(path):
    from ezdxf import recover
    document, auditor = recover.readfile(path)
    texts = [{"text": e.dxf.text, "plain": e.plain_text()} for e in document.modelspace() if e.dxftype() == "TEXT"]
    return {"ok": not auditor.has_errors, "texts": texts}


def main():
    path = sys.argv[1]
    print(json.dumps(dxf_read(path) if path.lower().endswith(".dxf") else pdf_read(path)))


if __name__ == "__main__":
    main()
