#!/usr/bin/python3
"""Reads one exported drawing sheet with the programs a user has, and prints what they found as one
JSON object. PDF: qpdf's structure check, pdftotext's words, and pdftoppm's page at 72 dpi, of
which the darkness along one row of the paper is measured. DXF: ezdxf, with its audit.

Usage: sheet_readers.py <file> [<row mm> <from mm> <to mm>]
"""
import json
import os
import subprocess
import sys
import tempfile

POINTS_PER_MM = 72.0 / 25.4


def run(arguments):
    done = subprocess.run(arguments, capture_output=True, timeout=120)
    return done.returncode, done.stdout, done.stderr


def read_pgm(data):
    # Binary PGM: magic, width, height, maximum, then one byte per pixel; comments start with '#'.
    fields = []
    at = 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at) + 1
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[at + 1:]


def pdf_read(path, row_mm, from_mm, to_mm):
    found = {"reader": "poppler"}
    code, out, err = run(["qpdf", "--check", path])
    found["qpdfOk"] = code == 0 and b"No syntax or stream encoding errors found" in out
    found["qpdf"] = (out + err).decode("utf-8", "replace")[-400:]
    code, out, _ = run(["pdftotext", "-enc", "UTF-8", path, "-"])
    found["text"] = out.decode("utf-8", "replace") if code == 0 else None
    with tempfile.TemporaryDirectory(prefix="kelvo-sheet-") as folder:
        stem = os.path.join(folder, "page")
        code, _, err = run(["pdftoppm", "-r", "72", "-gray", "-singlefile", path, stem])
        if code != 0:
            found["raster"] = err.decode("utf-8", "replace")
            return found
        width, height, pixels = read_pgm(open(stem + ".pgm", "rb").read())
    found["pixels"] = [width, height]
    if row_mm is None:
        return found
    row = int(round(height - row_mm * POINTS_PER_MM))

    def dark(x, y):
        return 0 <= x < width and 0 <= y < height and pixels[y * width + x] < 128

    first = int(round(from_mm * POINTS_PER_MM)) + 3
    last = int(round(to_mm * POINTS_PER_MM)) - 3
    columns = range(first, last + 1)
    found["darkAlongRow"] = sum(1 for x in columns if any(dark(x, y) for y in range(row - 2, row + 3))) / len(columns)
    # The same row short of the line and past it stays paper.
    outside = list(range(first - 60, first - 20)) + list(range(last + 20, last + 60))
    found["darkOutsideRow"] = sum(1 for x in outside if any(dark(x, y) for y in range(row - 2, row + 3)))
    return found


def dxf_read(path):
    import ezdxf
    from ezdxf import recover
    document, auditor = recover.readfile(path)
    counts = {}
    visible = []
    paths = {}
    circles = []
    texts = []
    for entity in document.modelspace():
        key = entity.dxf.layer + ":" + entity.dxftype()
        counts[key] = counts.get(key, 0) + 1
        if entity.dxftype() == "LINE" and entity.dxf.layer == "VISIBLE":
            visible.append([entity.dxf.start.x, entity.dxf.start.y, entity.dxf.end.x, entity.dxf.end.y])
        if entity.dxftype() == "TEXT":
            texts.append(entity.dxf.text)
        if entity.dxftype() == "CIRCLE":
            circles.append([entity.dxf.layer, entity.dxf.center.x, entity.dxf.center.y, entity.dxf.radius])
        if entity.dxf.layer in ("VISIBLE", "CUT") and entity.dxftype() in ("LINE", "ARC", "CIRCLE", "SPLINE",
                                                                            "LWPOLYLINE", "ELLIPSE"):
            # Every drawn curve as points 0.05 mm apart at most, so a reader can say where its ink runs.
            if entity.dxftype() == "LINE":
                points = [entity.dxf.start, entity.dxf.end]
            elif entity.dxftype() == "LWPOLYLINE":
                points = [(p[0], p[1]) for p in entity.get_points("xy")]
            elif entity.dxftype() == "SPLINE":
                points = list(entity.construction_tool().flattening(0.01))
            else:
                points = list(entity.flattening(0.01))
            paths.setdefault(entity.dxf.layer, []).append([[p[0], p[1]] for p in points])
    return {"reader": "ezdxf", "ok": not auditor.has_errors, "errors": len(auditor.errors),
            "layers": [layer.dxf.name for layer in document.layers], "entities": counts,
            "visibleLines": visible, "paths": paths, "circles": circles, "texts": texts, "units": document.header.get("$INSUNITS", 0)}


def main():
    path = sys.argv[1]
    extension = os.path.splitext(path)[1].lower()
    if extension == ".dxf":
        found = dxf_read(path)
    else:
        bounds = [float(value) for value in sys.argv[2:5]] if len(sys.argv) >= 5 else [None, None, None]
        found = pdf_read(path, *bounds)
    print(json.dumps(found))


if __name__ == "__main__":
    main()
