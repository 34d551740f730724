"""A drawing of the plate from part.py with an M5 tapped hole added: a front and a top view, four
dimensions, the tapped hole's callout, a parts list and a title block, written as PDF and DXF.

    /usr/bin/python3 examples/drawing.py [folder]

The folder (default: the current one) receives plate.pdf and plate.dxf.
"""
import os
import sys

from kelvo import Core
from part import build_plate

def tap_hole(core, body, x, y, size="M5"):
    """Drills a tapped hole down through the 8 mm plate at (x, y): a hole at the tap drill of the
    standard's thread, then that thread on its wall. Returns the hole feature."""
    standard = next(s for s in core.call("query.hole_standards")["standards"] if s["id"] == "iso_metric")
    thread = next(row for row in standard["sizes"] if row["id"] == size)["threads"][0]
    # A plane on the plate's top whose x and y are the model's; its normal points up, so drilling
    # down into the plate is a negative depth.
    plane = core.call("construct.plane", type="offset", plane="XY", distance=8)["planeId"]
    sketch = core.call("sketch.new", constructionPlane=plane)["sketchId"]
    core.call("sketch.draw", sketchId=sketch, curves=[{"type": "point", "start": {"x": x, "y": y}}])
    hole = core.call("feature.hole", points=["cu:%s.0" % sketch[3:]], diameter=thread["tapDrill"],
                     depth=-8)["featureId"]
    wall = core.call("query.find_entities", kind="face", bodies=[body], surface="cylinder",
                     radius={"value": thread["tapDrill"] / 2, "tolerance": 1e-6})["matches"][0]["id"]
    # Cosmetic, the default: the thread is recorded and drawn, and the solid keeps its plain wall.
    core.call("feature.thread", faces=[wall], pitch=thread["pitch"])
    return hole


def main(folder):
    with Core() as core:
        document = core.call("doc.new", name="Plate", keepCurrent=True)["documentId"]
        body = build_plate(core)
        tapped = tap_hole(core, body, 30, 20)
        # The parts list lists components and the title block reads the document's record.
        component = core.call("assembly.create_component", name="Plate", bodies=[body])["componentId"]
        record = {"partNumber": "KV-100", "description": "Mounting plate", "material": "Aluminium 6061"}
        core.call("doc.set_metadata", entity=component, fields=record)
        core.call("doc.set_metadata", fields=dict(record, revision="A"))

        drawing = core.call("drawing.create", standard="iso")["drawing"]
        # A drawing starts with no sheet; views go on a sheet.
        sheet = core.call("drawing.add_sheet", drawing=drawing, size="iso-a4")["sheet"]
        front = core.call("drawing.place_view", sheet=sheet, direction="front", x=80, y=165)["view"]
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
        # A callout names a hole or thread feature and reads its words off the model on every read:
        # the tapped hole's thread and how far it runs, "M5×0.8 THRU", then its drill on a line of
        # its own where the sheet's standard writes it (an ASME sheet does, an ISO one for a blind
        # hole). The views draw the thread as the standard does: a thin three-quarter circle round
        # the hole seen end-on, thin lines at its major diameter seen from the side.
        core.call("drawing.add_annotation", view=top, kind="callout", entities=[tapped])

        core.call("drawing.insert_bom", sheet=sheet)
        core.call("drawing.insert_title_block", sheet=sheet,
                  fields={"company": "Kelvo examples", "drawn": "KE", "date": "2026-01-15"})

        drawn = core.call("query.view_geometry", view=top)
        for dimension in drawn["dimensions"]:
            print("dimension:", dimension["text"])
        for callout in drawn["annotations"]:
            print("callout:", callout["text"].replace("\n", " / "))
        for ending in ("pdf", "dxf"):
            path = os.path.join(folder, "plate." + ending)
            written = core.call("drawing.export", sheet=sheet, format=ending, path=path)
            # The export says what prints over what and what leaves the page: nothing here.
            print("written:", path, "overlaps:", len(written["overlaps"]), "off the page:", len(written["offSheet"]))
        core.call("doc.close", document=document)


if __name__ == "__main__":
    main(os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "."))
