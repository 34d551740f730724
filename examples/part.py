"""A part from a sketch: a 60 x 40 mm plate with two holes, extruded 8 mm, its corners rounded,
then measured and saved.

    /usr/bin/python3 examples/part.py [folder]

The folder (default: the current one) receives plate.kelvo.
"""
import os
import sys

from kelvo import Core

UP = {"direction": {"x": 0, "y": 0, "z": 1}}


def build_plate(core):
    """Makes the plate in a new document and returns its body id."""
    sketch = core.call("sketch.new", plane="XY")["sketchId"]
    core.call("sketch.draw", sketchId=sketch, curves=[
        {"type": "rectangle", "start": {"x": 0, "y": 0}, "end": {"x": 60, "y": 40}},
        {"type": "circle", "center": {"x": 12, "y": 20}, "radius": 3},
        {"type": "circle", "center": {"x": 48, "y": 20}, "radius": 3}])
    # A loop inside another is a hole of the outer profile, so extruding the outer one drills both.
    profiles = core.call("query.profiles", sketchId=sketch)["profiles"]
    outer = [p["id"] for p in profiles if p["holes"]]
    body = core.call("feature.extrude", profiles=outer, name="Plate",
                     extent={"end": {"type": "distance", "distance": 8}})["bodyId"]
    # Ids are found by what the edges are, never guessed: here the four upright corners.
    corners = core.call("query.find_entities", kind="edge", bodies=[body], direction=UP)["matches"]
    core.call("feature.fillet", edges=[{"edge": edge["id"], "radius": 5} for edge in corners])
    return body


def main(folder):
    with Core() as core:
        document = core.call("doc.new", name="Plate", keepCurrent=True)["documentId"]
        body = build_plate(core)
        totals = core.call("query.measure", entities=[body])["totals"]
        # Volumes and areas are integrated over the surfaces, so they are printed rounded.
        print("volume: %.2f mm3" % totals["volume"])
        print("area: %.2f mm2" % totals["area"])
        path = os.path.join(folder, "plate.kelvo")
        core.call("doc.save", path=path)
        print("saved:", path)
        core.call("doc.close", document=document)


if __name__ == "__main__":
    main(os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "."))
