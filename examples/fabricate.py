"""What goes out of the shop door for the plate from part.py, printed in PLA: a quote, a build
booklet, and a 3MF sliced by PrusaSlicer's command line into G-code.

    /usr/bin/python3 examples/fabricate.py [folder]

The folder (default: the current one) receives quote.pdf, booklet.pdf, plate.3mf, plate.gcode and
the slicer profile pla.ini.
"""
import os
import sys

from kelvo import Core
from part import build_plate

# Slicer settings come from the slicer itself (PrusaSlicer: File > Export > Export Config); these
# few lines are all its command line needs for a plain 0.4 mm nozzle printer.
PROFILE = """layer_height = 0.2
first_layer_height = 0.2
nozzle_diameter = 0.4
bed_shape = 0x0,250x0,250x210,0x210
max_print_height = 210
"""


def main(folder):
    with Core() as core:
        document = core.call("doc.new", name="Plate", keepCurrent=True)["documentId"]
        body = build_plate(core)
        # A material is sent as a whole row of the catalogue, not by its name.
        pla = next(row for row in core.call("query.materials")["materials"] if row["name"] == "PLA")
        core.call("doc.set_material", entities=[body], material=pla)

        rates = {"materialPerKg": 25, "machinePerHour": 2, "setupPerPart": 1.5, "currency": "EUR"}
        quote = core.call("export.quote", bodyId=body, title="Mounting plate", print=rates,
                          path=os.path.join(folder, "quote.pdf"))
        estimate = quote["estimate"]
        print("quote: %.1f g, %d layers, %.2f %s, in %s" % (estimate["grams"], estimate["layers"],
              estimate["cost"]["total"], estimate["cost"]["currency"], quote["path"]))

        booklet = core.call("export.build_instructions", title="Mounting plate",
                            path=os.path.join(folder, "booklet.pdf"))
        print("booklet: %d pages, in %s" % (booklet["pages"], booklet["path"]))

        profile = os.path.join(folder, "pla.ini")
        with open(profile, "w", encoding="utf-8") as file:
            file.write(PROFILE)
        # The slicer is named by the id query.open_with lists for 3MF files on this computer.
        slicers = core.call("query.open_with", extension="3mf")["handlers"]
        prusa = next(handler["id"] for handler in slicers if handler["name"] == "PrusaSlicer")
        written = core.call("export.3mf", bodies=[body], path=os.path.join(folder, "plate.3mf"),
                            slice={"slicer": prusa, "profiles": [profile]})
        sliced = written["slice"]
        if not sliced["sliced"]:
            raise SystemExit("the slicer failed: " + sliced["error"])
        with open(sliced["path"], encoding="utf-8", errors="replace") as file:
            heights = [float(line[3:]) for line in file if line.startswith(";Z:")]
        print("sliced: %d layers up to %.1f mm, in %s" % (len(heights), max(heights), sliced["path"]))
        core.call("doc.close", document=document)


if __name__ == "__main__":
    main(os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "."))
