#!/usr/bin/python3
"""Reads one exported sheet as a person's programs do and prints one JSON object. PDF: the stroked
segments, each also with its line width and dash pattern, and the filled outlines of the page (from
qpdf's uncompressed content stream, in sheet millimetres), every word with its box (pdftotext
-bbox) and, when a picture stem is given, the page as a PNG from pdftoppm. DXF: each TEXT's value
after ezdxf's recover and its plain text, the corners of each SOLID, and each LINE's ends, layer
and line weight.

Usage: print_readers.py <file> [picture stem]
"""
import json
import re
import subprocess
import sys
import tempfile

POINTS_PER_MM = 72.0 / 25.4


def pdf_read(path, picture):
    with tempfile.TemporaryDirectory() as folder:
        flat = folder + "/flat.pdf"
        subprocess.run(["qpdf", "--qdf", "--object-streams=disable", path, flat], check=False, timeout=120)
        data = open(flat, "rb").read().decode("latin-1")
        words = subprocess.run(["pdftotext", "-bbox", path, "-"], capture_output=True, timeout=120).stdout.decode()
    height = float(re.search(r"/MediaBox\s*\[\s*[-\d.]+\s+[-\d.]+\s+[-\d.]+\s+([-\d.]+)", data).group(1))
    segments, fills, runs, strokes = [], [], [], []
    width, dashes = None, "[]"
    # Strokes and fills come before every text on the page; a text's own drawn signs are left out with it.
    content = data.split("\nBT\n")[0]
    for line in content.split("\n"):
        parts = line.split()
        if len(parts) == 2 and parts[1] == "w":
            width = float(parts[0])
        elif parts[-1:] == ["d"]:
            dashes = line[:line.rfind("]") + 1]
        if len(parts) == 3 and parts[2] in ("m", "l"):
            point = [float(parts[0]), float(parts[1])]
            if parts[2] == "m" or not runs:
                runs.append([point])
            else:
                runs[-1].append(point)
        elif parts[-1:] == ["S"]:
            drawn = [a + b for run in runs for a, b in zip(run, run[1:])]
            segments += drawn
            strokes += [{"segment": segment, "width": width, "dashes": dashes} for segment in drawn]
            runs = []
        elif parts[-1:] == ["f"]:
            fills += runs
            runs = []
    found = []
    for x0, y0, x1, y1, word in re.findall(
            r'<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">([^<]*)</word>', words):
        to_mm = lambda v: float(v) / POINTS_PER_MM
        found.append({"text": word, "box": [to_mm(x0), (height - float(y1)) / POINTS_PER_MM, to_mm(x1),
                                            (height - float(y0)) / POINTS_PER_MM]})
    result = {"segments": segments, "strokes": strokes, "fills": fills, "words": found}
    if picture:
        code = subprocess.run(["pdftoppm", "-png", "-r", "100", "-singlefile", path, picture], timeout=120).returncode
        result["picture"] = code == 0
    return result


def dxf_read(path):
    from ezdxf import recover
    document, auditor = recover.readfile(path)
    texts = [{"text": e.dxf.text, "plain": e.plain_text()} for e in document.modelspace() if e.dxftype() == "TEXT"]
    solids = [[[v.x, v.y] for v in e.vertices()] for e in document.modelspace() if e.dxftype() == "SOLID"]
    lines = [{"layer": e.dxf.layer, "lineweight": e.dxf.lineweight,
              "segment": [e.dxf.start.x, e.dxf.start.y, e.dxf.end.x, e.dxf.end.y]}
             for e in document.modelspace() if e.dxftype() == "LINE"]
    return {"ok": not auditor.has_errors, "texts": texts, "solids": solids, "lines": lines}


def main():
    path = sys.argv[1]
    picture = sys.argv[2] if len(sys.argv) > 2 else None
    print(json.dumps(dxf_read(path) if path.lower().endswith(".dxf") else pdf_read(path, picture)))


if __name__ == "__main__":
    main()
