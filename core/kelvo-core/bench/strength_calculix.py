#!/usr/bin/env python3
"""An outside anchor for the strength check: the 100 x 10 x 10 mm cantilever on the same 2.5 mm
cube grid (640 eight-node bricks with incompatible modes), held on the corners of the first layer
of cubes and pushed 10 N down, spread over the free corners of the last layer, as the check holds
and loads it, solved by CalculiX (Debian's calculix-ccx, not a dependency of the product). Prints
the largest displacement and the solver's wall time."""
import math
import os
import subprocess
import sys
import tempfile
import time

NX, NY, NZ, H = 40, 4, 4, 2.5


def node(i, j, k):
    return 1 + i + (NX + 1) * (j + (NY + 1) * k)


def deck():
    lines = ["*NODE, NSET=NALL"]
    for k in range(NZ + 1):
        for j in range(NY + 1):
            for i in range(NX + 1):
                lines.append(f"{node(i, j, k)}, {i * H}, {j * H}, {k * H}")
    lines.append("*ELEMENT, TYPE=C3D8I, ELSET=ALL")
    element = 0
    for k in range(NZ):
        for j in range(NY):
            for i in range(NX):
                element += 1
                corners = [node(i, j, k), node(i + 1, j, k), node(i + 1, j + 1, k), node(i, j + 1, k),
                           node(i, j, k + 1), node(i + 1, j, k + 1), node(i + 1, j + 1, k + 1), node(i, j + 1, k + 1)]
                lines.append(f"{element}, " + ", ".join(map(str, corners)))
    held = [node(i, j, k) for i in (0, 1) for j in range(NY + 1) for k in range(NZ + 1)]
    loaded = [node(i, j, k) for i in (NX - 1, NX) for j in range(NY + 1) for k in range(NZ + 1)]
    lines += ["*MATERIAL, NAME=PLA", "*ELASTIC", "3500, 0.36", "*SOLID SECTION, ELSET=ALL, MATERIAL=PLA",
              "*BOUNDARY"]
    lines += [f"{n}, 1, 3" for n in held]
    lines += ["*STEP", "*STATIC", "*CLOAD"]
    lines += [f"{n}, 3, {-10.0 / len(loaded)}" for n in loaded]
    lines += ["*NODE PRINT, NSET=NALL", "U", "*END STEP"]
    return "\n".join(lines) + "\n"


def main():
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "beam.inp"), "w") as out:
            out.write(deck())
        start = time.perf_counter()
        subprocess.run(["ccx", "beam"], cwd=folder, check=True, stdout=subprocess.DEVNULL,
                       env={**os.environ, "OMP_NUM_THREADS": "1"})
        seconds = time.perf_counter() - start
        largest = 0.0
        reading = False
        with open(os.path.join(folder, "beam.dat")) as result:
            for line in result:
                if "displacements" in line:
                    reading = True
                    continue
                fields = line.split()
                if reading and len(fields) == 4:
                    largest = max(largest, math.sqrt(sum(float(v) ** 2 for v in fields[1:])))
        formula = 10.0 * 100.0 ** 3 / (3 * 3500.0 * (10.0 * 10.0 ** 3 / 12.0))
        print(f"calculix max displacement {largest:.6f} mm in {seconds * 1000:.1f} ms "
              f"(beam formula {formula:.6f} mm)")


if __name__ == "__main__":
    sys.exit(main())
