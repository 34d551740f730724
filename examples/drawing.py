"""A drawing of the plate from part.py: a front and a top view, four dimensions, a parts list and a
title block, written as PDF and DXF.

    /usr/bin/python3 examples/drawing.py [folder]

The folder (default: the current one) receives plate.pdf and plate.dxf.
"""
import os
import sys

from kelvo import Core
from part import build_plate


def main(folder):
    with Core() as core:
        document = core.call("doc.new", name="Plate", keepCurrent=True)["documentId"]
        body = build_plate(core)
        # The parts list lists components and the title block reads the document's record.
        component = core.call("assembly.create_component", name="Plate", bodies=[body])["componentId"]
        record = {"partNumber": "KV-100", "description": "Mounting plate", "material": "Aluminium 6061"}
        core.call("doc.set_metadata", entity=component, fields=record)
        core.call("doc.set_metadata", fields=dict(record, revision="A"))

        drawing = core.call("drawing.create", standard="iso")["drawing"]
        # A drawing starts with no sheet; views go on a sheet.
        sheet = core.call("drawing.add_sheet", drawing=drawing, size="iso-a4")["sheet"]
        front = core.call("drawing.place_view", sheet=sheet, direction="front", x=80, y=150)["view"]
        top = core.call("drawing.project_view", view=front, side="below")["view"]

        # A dimension names what it measures by the corners and circles the view reports; left
        # without a place, its number goes where it reads, beside what it measures and clear of
        # everything else on the sheet.
        seen = core.call("query.view_geometry", view=top)
        corners, circles = seen["vertices"], seen["circles"]
        left, right = min(corners, key=lambda c: c["x"]), max(corners, key=lambda c: c["x"])
        low, high = min(corners, key=lambda c: c["y"]), max(corners, key=lambda c: c["y"])
        hole = next(c for c in circles if abs(c["radius"] - 3) < 1e-6)
        round_ = min((c for c in circles if abs(c["radius"] - 5) < 1e-6), key=lambda c: c["x"] + c["y"])
        for kind, entities in (("horizontal", [left["id"], right["id"]]), ("vertical", [low["id"], high["id"]]),
                               ("diameter", [hole["id"]]), ("radial", [round_["id"]])):
            core.call("drawing.add_dimension", view=top, kind=kind, entities=entities)

        core.call("drawing.insert_bom", sheet=sheet)
        core.call("drawing.insert_title_block", sheet=sheet,
                  fields={"company": "Kelvo examples", "drawn": "KE", "date": "2026-01-15"})

        for dimension in core.call("query.view_geometry", view=top)["dimensions"]:
            print("dimension:", dimension["text"])
        for ending in ("pdf", "dxf"):
            path = os.path.join(folder, "plate." + ending)
            written = core.call("drawing.export", sheet=sheet, format=ending, path=path)
            # The export says what prints over what and what leaves the page: nothing here.
            print("written:", path, "overlaps:", len(written["overlaps"]), "off the page:", len(written["offSheet"]))
        core.call("doc.close", document=document)


if __name__ == "__main__":
    main(os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "."))
