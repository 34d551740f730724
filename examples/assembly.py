"""An assembly of three parts: a post seated on a base, and an arm that slides along the post.
Driving the slider down pushes the arm into the base, and the interference check finds it.

    /usr/bin/python3 examples/assembly.py
"""
from kelvo import Core


def face(core, body, **predicate):
    """The one face of a body that matches, so the script never depends on face numbering."""
    matches = core.call("query.find_entities", kind="face", bodies=[body], **predicate)["matches"]
    assert len(matches) == 1, matches
    return matches[0]["id"]


def overlaps(core, names):
    pairs = core.call("query.interference")["pairs"]
    return ", ".join("%s and %s share %.2f mm3" % (names[p["bodies"][0]["body"]], names[p["bodies"][1]["body"]],
                                                   p["volume"]) for p in pairs) or "no interference"


with Core() as core:
    document = core.call("doc.new", name="Slide", keepCurrent=True)["documentId"]
    base = core.call("body.box", name="Base", width=80, depth=40, height=10, origin={"x": -40, "y": -20})["bodyId"]
    # Made anywhere: the joints put the post and the arm in place.
    post = core.call("body.cylinder", name="Post", radius=5, height=30, origin={"x": 0, "y": 0, "z": 50})["bodyId"]
    sketch = core.call("sketch.new", plane="XY")["sketchId"]
    core.call("sketch.draw", sketchId=sketch, curves=[
        {"type": "rectangle", "start": {"x": -25, "y": 60}, "end": {"x": 25, "y": 74}},
        {"type": "circle", "center": {"x": 0, "y": 67}, "radius": 5.5}])
    outer = [p["id"] for p in core.call("query.profiles", sketchId=sketch)["profiles"] if p["holes"]]
    arm = core.call("feature.extrude", name="Arm", profiles=outer,
                    extent={"end": {"type": "distance", "distance": 6}})["bodyId"]
    names = {base: "Base", post: "Post", arm: "Arm"}

    # Joints join placements of components, not loose bodies: each part becomes a component.
    placed = {body: core.call("assembly.create_component", name=names[body], bodies=[body])["occurrenceId"]
              for body in (base, post, arm)}
    core.call("assembly.set_grounded", occurrences=[placed[base]], grounded=True)

    up, down = {"direction": {"x": 0, "y": 0, "z": 1}}, {"direction": {"x": 0, "y": 0, "z": -1}}
    # Both faces' normals point out of their parts, so seating one face on another takes flip.
    core.call("assembly.create_joint", type="rigid", flip=True,
              parent=placed[base], parentOrigin=face(core, base, normal=up),
              child=placed[post], childOrigin=face(core, post, normal=down))
    # A cylindrical face gives its axis at mid-height: the arm's bore is brought onto the post's.
    slider = core.call("assembly.create_joint", type="slider",
                       parent=placed[post], parentOrigin=face(core, post, radius={"value": 5}),
                       child=placed[arm], childOrigin=face(core, arm, radius={"value": 5.5}))["jointId"]

    for travel in (0, -20):
        core.call("assembly.set_joint_value", joint=slider, value=travel)
        print("arm at %d mm: %s" % (travel, overlaps(core, names)))
    core.call("doc.close", document=document)
