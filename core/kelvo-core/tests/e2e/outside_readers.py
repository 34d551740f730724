#!/usr/bin/python3
"""Reads one written file with the outside programs a user has, and prints what they found as one
JSON object. The exchange table test compares it with what the core said it wrote.

Usage: outside_readers.py <file>

STEP and IGES: gmsh (its Python module): the solids' volume, the faces and those it integrates to no
area. STL: admesh. 3MF: assimp, and the slicer's command line. OBJ: assimp. Binary glTF: assimp, and
the glTF format's own validator (gltf_validate.js, with Node). Every
mesh format is also converted to binary STL by assimp and that file checked by admesh, so that
triangles without area and open edges are counted by programs of their own; the binary STL (ours,
or assimp's) is also summed here: its triangles with two corners at one point, whether it closes,
and its volume. DXF: ezdxf.
"""
import json
import os
import re
import struct
import subprocess
import sys
import tempfile


def run(arguments):
    # admesh prints a few bytes of uninitialised memory after the file's header line, so a reader's
    # output is not always UTF-8; only its ASCII report lines are read.
    done = subprocess.run(arguments, capture_output=True, text=True, errors="replace", timeout=240)
    return done.returncode, done.stdout + done.stderr


def gmsh_read(path):
    import gmsh
    # gmsh's IGES reader prints to the standard output itself: that stream carries only the answer.
    sys.stdout.flush()
    kept = os.dup(1)
    quiet = os.open(os.devnull, os.O_WRONLY)
    os.dup2(quiet, 1)
    try:
        return gmsh_summary(gmsh, path)
    finally:
        os.dup2(kept, 1)
        os.close(quiet)
        os.close(kept)


def gmsh_summary(gmsh, path):
    gmsh.initialize()
    try:
        gmsh.option.setNumber("General.Terminal", 0)
        gmsh.model.occ.importShapes(path)
        gmsh.model.occ.synchronize()
        solids = gmsh.model.getEntities(3)
        faces = gmsh.model.getEntities(2)
        areas = [gmsh.model.occ.getMass(2, tag) for _, tag in faces]
        return {"reader": "gmsh", "solids": len(solids),
                "volume": sum(gmsh.model.occ.getMass(3, tag) for _, tag in solids),
                "faces": len(faces), "facesWithoutArea": sum(1 for area in areas if area < 1e-9)}
    finally:
        gmsh.finalize()


def admesh_read(path):
    code, text = run(["admesh", path])
    found = {"reader": "admesh", "ok": code == 0}
    for name, pattern in (("facets", r"Number of facets\s*:\s*(\d+)"),
                          ("disconnectedFacets", r"Total disconnected facets\s*:\s*(\d+)"),
                          ("degenerateFacets", r"Degenerate facets\s*:\s*(\d+)"),
                          ("backwardsEdges", r"Backwards edges\s*:\s*(\d+)"),
                          ("volume", r"Volume\s*:\s*(-?[0-9.]+)")):
        match = re.search(pattern, text)
        if match:
            found[name] = float(match.group(1)) if name == "volume" else int(match.group(1))
    return found


def is_binary_stl(path):
    """Whether the file is as long as the binary form's triangle count says."""
    size = os.path.getsize(path)
    with open(path, "rb") as file:
        header = file.read(84)
    return size >= 84 and size == 84 + 50 * struct.unpack_from("<I", header, 80)[0]


def binary_stl_summary(path):
    """The triangles of a binary STL as written: how many, how many have two corners at one point,
    whether every edge (corners welded by their exact bits) is run once each way, and the volume."""
    with open(path, "rb") as file:
        data = file.read()
    count = struct.unpack_from("<I", data, 80)[0]
    points, edges = {}, {}
    degenerate, six_volume = 0, 0.0
    for i in range(count):
        values = struct.unpack_from("<12f", data, 84 + 50 * i)
        corners = (values[3:6], values[6:9], values[9:12])
        ids = [points.setdefault(corner, len(points)) for corner in corners]
        if len(set(ids)) < 3:
            degenerate += 1
        for k in range(3):
            edge = (ids[k], ids[(k + 1) % 3])
            edges[edge] = edges.get(edge, 0) + 1
        a, b, c = corners
        six_volume += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0])
                       + a[2] * (b[0] * c[1] - b[1] * c[0]))
    closed = all(edges.get((b, a), 0) == n for (a, b), n in edges.items())
    return {"reader": "stl triangles", "triangles": count, "twoCornersAtOnePoint": degenerate, "closed": closed,
            "volume": six_volume / 6.0, "points": len(points)}


def assimp_read(path):
    code, text = run(["assimp", "info", path])
    found = {"reader": "assimp", "ok": code == 0 and "Faces:" in text}
    match = re.search(r"Faces:\s*(\d+)", text)
    if match:
        found["faces"] = int(match.group(1))
    if not found["ok"]:
        found["error"] = text.strip().splitlines()[-1] if text.strip() else "no output"
    return found


def through_assimp(path, folder):
    """The file as assimp reads it, written as binary STL and checked by admesh."""
    stl = os.path.join(folder, "assimp.stl")
    code, text = run(["assimp", "export", path, stl, "-fstlb"])
    if code != 0 or not os.path.exists(stl):
        return [{"reader": "assimp export", "ok": False, "error": text.strip()[-300:]}]
    return [admesh_read(stl), binary_stl_summary(stl)]


def slicer_read(path):
    code, text = run(["prusa-slicer", "--info", path])
    found = {"reader": "prusa-slicer", "ok": code == 0 and "number_of_facets" in text}
    for name, pattern in (("facets", r"number_of_facets = (\d+)"), ("manifold", r"manifold = (\w+)"),
                          ("volume", r"volume = (-?[0-9.]+)")):
        match = re.search(pattern, text)
        if match:
            value = match.group(1)
            found[name] = int(value) if name == "facets" else float(value) if name == "volume" else value == "yes"
    return found


def gltf_validator_read(path):
    """The glTF format's own validator, which scripts/setup installs from npm into the tree's tool
    folder."""
    here = os.path.dirname(os.path.abspath(__file__))
    package = os.path.join(here, "..", "..", "..", "..", ".toolchain", "gltf-validator", "node_modules", "gltf-validator")
    code, text = run(["node", os.path.join(here, "gltf_validate.js"), os.path.normpath(package), path])
    lines = [line for line in text.splitlines() if line.startswith("{")]
    if code != 0 or not lines:
        return {"reader": "gltf-validator", "ok": False, "error": text.strip()[-300:]}
    found = json.loads(lines[-1])
    found.update({"reader": "gltf-validator", "ok": "errors" in found})
    return found


def ezdxf_read(path):
    import ezdxf
    from ezdxf import recover
    document, auditor = recover.readfile(path)
    counts = {}
    for entity in document.modelspace():
        key = entity.dxf.layer + ":" + entity.dxftype()
        counts[key] = counts.get(key, 0) + 1
    return {"reader": "ezdxf", "ok": not auditor.has_errors, "errors": len(auditor.errors), "entities": counts,
            "units": document.header.get("$INSUNITS", 0)}


def main():
    path = sys.argv[1]
    extension = os.path.splitext(path)[1].lower()
    readers = []
    with tempfile.TemporaryDirectory(prefix="kelvo-readers-") as folder:
        if extension in (".step", ".stp", ".igs", ".iges"):
            readers.append(gmsh_read(path))
        elif extension == ".stl":
            readers.append(admesh_read(path))
            if is_binary_stl(path):
                readers.append(binary_stl_summary(path))
        elif extension in (".3mf", ".obj", ".glb"):
            readers.append(assimp_read(path))
            readers.extend(through_assimp(path, folder))
            if extension == ".3mf":
                readers.append(slicer_read(path))
            if extension == ".glb":
                readers.append(gltf_validator_read(path))
        elif extension == ".dxf":
            readers.append(ezdxf_read(path))
    print(json.dumps({"file": path, "readers": readers}))


if __name__ == "__main__":
    main()
