#!/usr/bin/python3
"""Reads one sheet written twice, as a PDF and as a DXF, with the programs a user has, and says
what a person looking at the print would object to. It prints one JSON object: whether qpdf and
ezdxf find the files sound, and `findings`, one sentence per fault, empty for a clean sheet.

What it reads: the words pdftotext places (their boxes in millimetres); every TEXT of the DXF with
its box as it is set (Helvetica's advance widths, a quarter of the height below the baseline and
four fifths above, turned with the text) and every stroke (LINE, ARC, CIRCLE, ELLIPSE, SPLINE,
polylines, flattened); and `facts`, a JSON file holding the sheet as query.drawings lists it
("sheet"), its drawing's standard ("standard") and each view's query.view_geometry answer by id
("geometry"); with "titleBlockInCorner" true, the title block must stand in its corner. With
"items", a list of the sheet's items by id (a view; a mark with the "texts" it prints, a line feed
parting the lines of one, and the "layers" its lines are on; a table or the title block with
"table" true), it also answers which of them print over which and how far each reaches past the
page, as the print shows them ("measured").

Faults: a word past the page's edge; two words that touch; a stroke through a text (a word
crossed by a line, a leader across letters, a table ruling through a cell's words; the sheet's
border aside); two views' pictures on one another, or a picture on a table or the title block, or
two tables on one another (a table being the ruled frame its lines draw); a title block anywhere
but the lower-right corner, 10 mm in (where the facts ask for it there); a caption that does not stand centred under its own
picture, within a few millimetres of it and its marks; a cutting line whose strokes reach further
from the view it cuts than its thick end and arrow do. Lines a reader follows that cross: a
dimension line or an angle's arc across another dimension's lines (two extension lines cross where
a rounded corner is marked), a dimension's line across a leader or a cutting line and its arrows; a leader across a cutting line; an angle's arc across the part's
lines; a dimension line (one with arrowheads at an end) laid along a line of the part or along
another dimension line. A detail's
thin boundary is crossed by its own dimensions by design, and does not count.

Usage: sheet_check.py <facts.json> <sheet.pdf> <sheet.dxf> [<picture.png>]
       sheet_check.py <sheets.json>
With a picture path, pdftoppm also draws the PDF's page there, for a person to look at. A batch is
a list of {facts, pdf, dxf, picture} read in one go, answered as a list in the same order.
"""
import json
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sheet_layout_reader import advance, run, words_of  # noqa: E402

# Paper two boxes may share and still count as apart; a stroke may graze a text box by as much.
HAIR = 0.01
GRAZE = 0.05
# How far below its view and the view's own marks a caption may stand, and how far past the picture
# a cutting line's strokes may reach: its thick end's overhang, its arrow and the arrowhead.
CAPTION_GAP = 6.0
CUTTING_REACH = 12.0
# How far from its picture a note or a frame still pushes its view's caption down.
CAPTION_REACH = 30.0
# A note's letters, and how far each of its lines stands below the one before, in letter heights.
ANNOTATION_HEIGHT, ANNOTATION_PITCH = 3.2, 1.4
TABLE_MARGIN = 10.0
TITLE_WIDTH, TITLE_HEIGHT = 180.0, 42.0

class Box:
    def __init__(self, x0, y0, x1, y1, name=""):
        self.x0, self.y0, self.x1, self.y1, self.name = x0, y0, x1, y1, name

    def meets(self, other, hair=HAIR):
        return (self.x0 < other.x1 - hair and other.x0 < self.x1 - hair and
                self.y0 < other.y1 - hair and other.y0 < self.y1 - hair)

    def grown(self, by):
        return Box(self.x0 - by, self.y0 - by, self.x1 + by, self.y1 + by, self.name)

    def holds(self, x, y):
        return self.x0 <= x <= self.x1 and self.y0 <= y <= self.y1

    def __repr__(self):
        return "%s [%.1f, %.1f .. %.1f, %.1f]" % (self.name, self.x0, self.y0, self.x1, self.y1)


def joined(boxes, name=""):
    boxes = [b for b in boxes if b is not None]
    if not boxes:
        return None
    return Box(min(b.x0 for b in boxes), min(b.y0 for b in boxes), max(b.x1 for b in boxes),
               max(b.y1 for b in boxes), name)


def pdf_words(path):
    words, err = words_of(path)
    if words is None:
        return None, err
    return [Box(w["x0"], w["y0"], w["x1"], w["y1"], w["text"]) for w in words], None


class Text:
    """A DXF text: its words, its layer, and its box in its own frame (u along the baseline)."""

    def __init__(self, entity):
        self.text = entity.plain_text()
        self.layer = entity.dxf.layer
        height = entity.dxf.height
        halign, valign = entity.dxf.get("halign", 0), entity.dxf.get("valign", 0)
        use_align = (halign or valign) and entity.dxf.hasattr("align_point")
        anchor = entity.dxf.align_point if use_align else entity.dxf.insert
        width = advance(self.text, height)
        left = -width / 2.0 if halign == 1 else -width if halign == 2 else 0.0
        base = -0.36 * height if valign == 2 else 0.0
        self.origin = (anchor.x, anchor.y)
        self.turn = math.radians(entity.dxf.get("rotation", 0.0))
        self.u0, self.u1 = left, left + width
        self.v0, self.v1 = base - 0.25 * height, base + 0.8 * height
        xs, ys = [], []
        for u, v in ((self.u0, self.v0), (self.u1, self.v0), (self.u1, self.v1), (self.u0, self.v1)):
            x, y = self.to_sheet(u, v)
            xs.append(x)
            ys.append(y)
        self.box = Box(min(xs), min(ys), max(xs), max(ys), self.text)

    def to_sheet(self, u, v):
        c, s = math.cos(self.turn), math.sin(self.turn)
        return self.origin[0] + c * u - s * v, self.origin[1] + s * u + c * v

    def to_own(self, x, y):
        c, s = math.cos(self.turn), math.sin(self.turn)
        dx, dy = x - self.origin[0], y - self.origin[1]
        return c * dx + s * dy, -s * dx + c * dy

    def crossed_by(self, a, b):
        """Whether the stroke from a to b enters the text's box, shrunk by a graze."""
        p, q = self.to_own(*a), self.to_own(*b)
        lo = (self.u0 + GRAZE, self.v0 + GRAZE)
        hi = (self.u1 - GRAZE, self.v1 - GRAZE)
        if lo[0] >= hi[0] or lo[1] >= hi[1]:
            return False
        t0, t1 = 0.0, 1.0
        for k in range(2):
            d = q[k] - p[k]
            if abs(d) < 1e-12:
                if p[k] <= lo[k] or p[k] >= hi[k]:
                    return False
                continue
            e, f = (lo[k] - p[k]) / d, (hi[k] - p[k]) / d
            if e > f:
                e, f = f, e
            t0, t1 = max(t0, e), min(t1, f)
        return t0 < t1


class Curve:
    """A DXF curve as the print draws it: its layer, its kind, and the straight strokes it is drawn
    with; a circle's centre and radius."""

    def __init__(self, layer, kind, points, centre=None, radius=None):
        self.layer, self.kind, self.centre, self.radius = layer, kind, centre, radius
        self.strokes = [((a[0], a[1]), (b[0], b[1])) for a, b in zip(points, points[1:])]


def dxf_read(path, curves=None):
    """Whether ezdxf reads the file soundly, its texts and every stroke (layer, start, end); with
    `curves` a list, each curve apart too."""
    from ezdxf import recover
    document, auditor = recover.readfile(path)
    texts, strokes = [], []

    def add(points, layer, kind, centre=None, radius=None):
        for a, b in zip(points, points[1:]):
            strokes.append((layer, (a[0], a[1]), (b[0], b[1])))
        if curves is not None:
            curves.append(Curve(layer, kind, points, centre, radius))

    for entity in document.modelspace():
        kind = entity.dxftype()
        layer = entity.dxf.layer
        if kind == "TEXT":
            texts.append(Text(entity))
        elif kind == "LINE":
            add([entity.dxf.start, entity.dxf.end], layer, kind)
        elif kind in ("ARC", "CIRCLE", "ELLIPSE", "SPLINE", "LWPOLYLINE", "POLYLINE"):
            try:
                round_ = kind in ("ARC", "CIRCLE")
                add([(p.x, p.y) for p in entity.flattening(0.05)], layer, kind,
                    (entity.dxf.center.x, entity.dxf.center.y) if round_ else None,
                    entity.dxf.radius if round_ else None)
            except Exception:
                pass
    return not auditor.has_errors, texts, strokes


def curve_points(curve):
    """Points that bound a view's curve, in its own millimetres."""
    kind = curve.get("type")
    if kind == "line":
        return [(curve["start"]["x"], curve["start"]["y"]), (curve["end"]["x"], curve["end"]["y"])]
    if kind in ("circle", "arc"):
        c, r = curve["center"], curve["radius"]
        a0 = math.radians(curve.get("startAngle", 0.0))
        a1 = math.radians(curve.get("endAngle", 360.0))
        if a1 < a0:
            a1 += 2 * math.pi
        steps = 32
        return [(c["x"] + r * math.cos(a0 + (a1 - a0) * i / steps), c["y"] + r * math.sin(a0 + (a1 - a0) * i / steps))
                for i in range(steps + 1)]
    if kind == "ellipse":
        c, a, b = curve["center"], curve["majorRadius"], curve["minorRadius"]
        t = math.radians(curve.get("rotation", 0.0))
        return [(c["x"] + a * math.cos(s) * math.cos(t) - b * math.sin(s) * math.sin(t),
                 c["y"] + a * math.cos(s) * math.sin(t) + b * math.sin(s) * math.cos(t))
                for s in (2 * math.pi * i / 32 for i in range(33))]
    if kind == "spline":
        poles = [(p["x"], p["y"]) for p in curve.get("controlPoints", [])]
        knots = []
        for knot, times in zip(curve.get("knots", []), curve.get("multiplicities", [])):
            knots += [knot] * times
        try:
            from ezdxf.math import BSpline
            spline = BSpline(poles, order=curve["degree"] + 1, knots=knots, weights=curve.get("weights"))
            return [(p.x, p.y) for p in spline.approximate(64)]
        except Exception:
            return poles
    return []


def picture_of(view, geometry):
    """Where the view's drawn curves lie on the sheet; none for a view that draws nothing."""
    s, x, y = view["effectiveScale"], view["x"], view["y"]
    points = []
    lists = ["visible", "cut"] + (["hidden"] if geometry.get("hiddenLines") else [])
    for name in lists:
        for curve in geometry.get(name, []):
            points += curve_points(curve)
    if not points:
        return None
    # A detail prints the thin circle of its window round what it holds.
    window = view.get("detail")
    if window:
        points += curve_points({"type": "circle", "center": {"x": window["x"], "y": window["y"]},
                                "radius": window["radius"]})
    return Box(x + s * min(p[0] for p in points), y + s * min(p[1] for p in points),
               x + s * max(p[0] for p in points), y + s * max(p[1] for p in points), view["name"])


def marks_of(view, geometry, picture):
    """The points of the view's own marks that its caption keeps under: each dimension's text and
    measured points, the place of each symbol within CAPTION_REACH of its picture, and the lowest
    line of each annotation within that reach or whose leader lands on the picture (a leader would
    run through a caption set above its words)."""
    s, x, y = view["effectiveScale"], view["x"], view["y"]
    points = []
    for dimension in geometry.get("dimensions", []):
        for key in ("text",):
            if isinstance(dimension.get(key), dict):
                points.append((dimension[key]["x"], dimension[key]["y"]))
        if "x" in dimension and "y" in dimension:
            points.append((dimension["x"], dimension["y"]))
        for p in dimension.get("points", []):
            points.append((p["x"], p["y"]))
    on_sheet = [(x + s * u, y + s * v) for u, v in points]
    near = picture.grown(CAPTION_REACH)
    for row in geometry.get("gdt", []):
        if "x" in row and "y" in row and near.holds(x + s * row["x"], y + s * row["y"]):
            on_sheet.append((x + s * row["x"], y + s * row["y"]))
    for row in geometry.get("annotations", []):
        if "x" not in row or "y" not in row:
            continue
        at = (x + s * row["x"], y + s * row["y"])
        lands = any(picture.holds(x + s * p["x"], y + s * p["y"]) for p in row.get("points", []))
        if near.holds(*at) or lands:
            lines = (row.get("text") or "").count("\n")
            on_sheet.append((at[0], at[1] - lines * ANNOTATION_PITCH * ANNOTATION_HEIGHT - 0.25 * ANNOTATION_HEIGHT))
    return on_sheet


def table_frames(strokes, block):
    """The ruled frames the TABLE layer draws: the title block's (`block`, known from the sheet), and
    every other table's strokes joined where they meet, a table drawn against the title block's
    edge kept apart from it."""
    def on_block(a, b):
        return block is not None and block.grown(1e-6).holds(*a) and block.grown(1e-6).holds(*b)
    lines = [(a, b) for layer, a, b in strokes if layer == "TABLE" and not on_block(a, b)]
    parent = list(range(len(lines)))

    def root(i):
        while parent[i] != i:
            parent[i] = parent[parent[i]]
            i = parent[i]
        return i

    boxes = [Box(min(a[0], b[0]), min(a[1], b[1]), max(a[0], b[0]), max(a[1], b[1])) for a, b in lines]
    order = sorted(range(len(lines)), key=lambda i: boxes[i].x0)
    for n, i in enumerate(order):
        for j in order[n + 1:]:
            if boxes[j].x0 > boxes[i].x1 + 1e-6:
                break
            if boxes[i].grown(1e-6).meets(boxes[j], -1e-6):
                parent[root(i)] = root(j)
    groups = {}
    for i in range(len(lines)):
        groups.setdefault(root(i), []).append(boxes[i])
    frames = [joined(group, "table") for group in groups.values()]
    return frames + ([Box(block.x0, block.y0, block.x1, block.y1, "title block")] if block is not None else [])


def crossing(p, q, r, t):
    """Where the segments p-q and r-t cross inside both, by more than a graze; None where they only
    meet end to end, touch, or run alike."""
    d = (q[0] - p[0], q[1] - p[1])
    e = (t[0] - r[0], t[1] - r[1])
    ld, le = math.hypot(*d), math.hypot(*e)
    if ld < 1e-9 or le < 1e-9:
        return None
    den = d[0] * e[1] - d[1] * e[0]
    if abs(den) < 1e-9 * ld * le:
        return None
    w = (r[0] - p[0], r[1] - p[1])
    u = (w[0] * e[1] - w[1] * e[0]) / den
    v = (w[0] * d[1] - w[1] * d[0]) / den
    if u * ld > GRAZE and (1 - u) * ld > GRAZE and v * le > GRAZE and (1 - v) * le > GRAZE:
        return (p[0] + u * d[0], p[1] + u * d[1])
    return None


def lies_along(p, q, r, t):
    """Whether the segment r-t lies on the line of p-q over more than a graze of p-q's length."""
    d = (q[0] - p[0], q[1] - p[1])
    e = (t[0] - r[0], t[1] - r[1])
    ld, le = math.hypot(*d), math.hypot(*e)
    if ld < 1e-9 or le < 1e-9 or abs(d[0] * e[1] - d[1] * e[0]) / (ld * le) > 0.01:
        return False
    u = (d[0] / ld, d[1] / ld)
    off = lambda a: abs((a[0] - p[0]) * u[1] - (a[1] - p[1]) * u[0])
    if off(r) > 0.1 or off(t) > 0.1:
        return False
    a = (r[0] - p[0]) * u[0] + (r[1] - p[1]) * u[1]
    b = (t[0] - p[0]) * u[0] + (t[1] - p[1]) * u[1]
    return min(ld, max(a, b)) - max(0.0, min(a, b)) > GRAZE


def detail_circles(facts):
    """Where each detail's thin circles stand on the sheet, its boundary round its picture and its
    window on the view it enlarges: their centres and radii."""
    views = {v["id"]: v for v in facts["sheet"]["views"]}
    circles = []
    for view in views.values():
        window = view.get("detail")
        if not window:
            continue
        for on in (view, views.get(view.get("parent"))):
            if on is not None:
                s = on["effectiveScale"]
                circles.append(((on["x"] + s * window["x"], on["y"] + s * window["y"]), s * window["radius"]))
    return circles


def measured_centres(facts):
    """Where lines cross by rule, on the sheet, and how near: at the centre a radius or a diameter is
    measured from, and in a datum's triangle, which stands on the line of what it marks."""
    centres = []
    for view in facts["sheet"]["views"]:
        s, x, y = view["effectiveScale"], view["x"], view["y"]
        for row in facts["geometry"].get(view["id"], {}).get("dimensions", []):
            points = row.get("points", [])
            if row.get("kind") not in ("radial", "diameter") or len(points) < 2:
                continue
            u = points[0]["x"] if row["kind"] == "radial" else (points[0]["x"] + points[1]["x"]) / 2.0
            v = points[0]["y"] if row["kind"] == "radial" else (points[0]["y"] + points[1]["y"]) / 2.0
            centres.append(((x + s * u, y + s * v), 0.5))
        for row in facts["geometry"].get(view["id"], {}).get("gdt", []):
            for p in row.get("points", []):
                centres.append(((x + s * p["x"], y + s * p["y"]), 3.0))
    return centres


def line_faults(facts, curves):
    """The lines a reader follows that cross what they should not, as sentences."""
    boundaries = detail_circles(facts)
    centres = measured_centres(facts)

    def is_boundary(curve):
        return curve.kind == "CIRCLE" and any(
            math.hypot(curve.centre[0] - c[0], curve.centre[1] - c[1]) < 1e-3 and abs(curve.radius - r) < 1e-3
            for c, r in boundaries)

    def by_rule(at):
        return any(math.hypot(at[0] - c[0], at[1] - c[1]) < near for c, near in centres)

    dimension = [c for c in curves if c.layer == "DIMENSIONS"]
    leaders = [c for c in curves if c.layer == "ANNOTATIONS" and not is_boundary(c)]
    cutting = [c for c in curves if c.layer == "SECTION"]
    part = [st for c in curves if c.layer in ("VISIBLE", "CUT", "THIN") for st in c.strokes]
    # A dimension's barbs: short strokes off a point, two to an arrowhead.
    barbs = [c.strokes[0] for c in dimension if c.kind == "LINE" and 2.3 < math.hypot(
        c.strokes[0][1][0] - c.strokes[0][0][0], c.strokes[0][1][1] - c.strokes[0][0][1]) < 2.8]

    def has_arrow(end, other):
        """Whether two barbs leave `end` back along the line toward `other`."""
        length = math.hypot(other[0] - end[0], other[1] - end[1])
        if length < 1e-9:
            return False
        along = ((other[0] - end[0]) / length, (other[1] - end[1]) / length)
        count = 0
        for a, b in barbs:
            back = math.hypot(b[0] - a[0], b[1] - a[1])
            if math.hypot(a[0] - end[0], a[1] - end[1]) < 1e-3 and \
                    ((b[0] - a[0]) * along[0] + (b[1] - a[1]) * along[1]) / back > math.cos(math.radians(20)):
                count += 1
        return count >= 2

    findings = []

    def crosses(a, b, what):
        for p, q in a.strokes:
            for r, t in b.strokes:
                at = crossing(p, q, r, t)
                if at and not by_rule(at):
                    findings.append("%s at (%.1f, %.1f)" % (what, at[0], at[1]))
                    return True
        return False

    def is_dimension_line(curve):
        return curve.kind == "LINE" and (has_arrow(*curve.strokes[0]) or has_arrow(curve.strokes[0][1], curve.strokes[0][0]))

    measuring = [c for c in dimension if is_dimension_line(c)]
    for i, a in enumerate(measuring):
        for b in measuring[i + 1:]:
            (p, q), (r, t) = a.strokes[0], b.strokes[0]
            if lies_along(p, q, r, t) or lies_along(r, t, p, q):
                findings.append("two dimension lines lie along one another at (%.1f, %.1f)" % p)
    def measures(curve):
        return curve.kind == "ARC" or is_dimension_line(curve)

    for i, a in enumerate(dimension):
        for b in dimension[i + 1:]:
            # Two extension lines cross where a rounded corner is marked.
            if measures(a) or measures(b):
                crosses(a, b, "two dimensions' lines cross")
        for b in leaders:
            crosses(a, b, "a dimension's line and a leader cross")
        for b in cutting:
            crosses(a, b, "a dimension's line crosses a cutting line")
        if a.kind == "ARC":
            for p, q in a.strokes:
                hit = next((crossing(p, q, r, t) for r, t in part if crossing(p, q, r, t)), None)
                if hit:
                    findings.append("an angle's arc crosses the part's lines at (%.1f, %.1f)" % hit)
                    break
        elif is_dimension_line(a):
            p, q = a.strokes[0]
            if math.hypot(q[0] - p[0], q[1] - p[1]) > 3.0 and any(lies_along(p, q, r, t) for r, t in part):
                findings.append("a dimension line from (%.1f, %.1f) to (%.1f, %.1f) lies along a line of the part" %
                                (p[0], p[1], q[0], q[1]))
    for a in leaders:
        for b in cutting:
            crosses(a, b, "a leader crosses a cutting line")
    return findings


def check(facts, words, texts, strokes, curves=()):
    findings = line_faults(facts, curves)
    sheet = facts["sheet"]
    width, height = sheet["width"], sheet["height"]
    page = Box(0, 0, width, height, "page")
    for w in words:
        if not (w.x0 >= -HAIR and w.y0 >= -HAIR and w.x1 <= width + HAIR and w.y1 <= height + HAIR):
            findings.append("word %r lies past the page's edge" % w)
    for i, a in enumerate(words):
        for b in words[i + 1:]:
            if a.meets(b):
                findings.append("words meet: %r and %r" % (a, b))
    # What pdftotext leaves out past the page the DXF still holds.
    on_page = page.grown(HAIR)
    for t in texts:
        if t.text.strip() and not (on_page.holds(t.box.x0, t.box.y0) and on_page.holds(t.box.x1, t.box.y1)):
            findings.append("text %r lies past the page's edge" % t.box)
    for layer, a, b in strokes:
        if not (on_page.holds(*a) and on_page.holds(*b)):
            findings.append("a %s stroke from (%.1f, %.1f) to (%.1f, %.1f) runs past the page's edge" %
                            (layer, a[0], a[1], b[0], b[1]))
            break
    for t in texts:
        if not t.text.strip():
            continue
        for layer, a, b in strokes:
            # The sheet's border runs along the page's edge, where no word stands.
            if layer == "0" and (abs(a[0] - b[0]) < 1e-9 or abs(a[1] - b[1]) < 1e-9) and not page.grown(-1).holds(*a):
                continue
            if t.crossed_by(a, b):
                findings.append("a %s stroke from (%.1f, %.1f) to (%.1f, %.1f) runs through %r" %
                                (layer, a[0], a[1], b[0], b[1], t.box))
                break

    views = sheet["views"]
    by_id = {v["id"]: v for v in views}
    pictures = {}
    for view in views:
        geometry = facts["geometry"].get(view["id"])
        if geometry is not None:
            pictures[view["id"]] = picture_of(view, geometry)
    drawn = [(i, p) for i, p in pictures.items() if p is not None]
    for n, (i, a) in enumerate(drawn):
        if not (a.x0 >= -HAIR and a.y0 >= -HAIR and a.x1 <= width + HAIR and a.y1 <= height + HAIR):
            findings.append("the picture of %s leaves the page: %r" % (i, a))
        for j, b in drawn[n + 1:]:
            if a.meets(b):
                findings.append("pictures meet: %r and %r" % (a, b))
    block = sheet.get("titleBlock")
    block_box = (Box(block["x"], block["y"], block["x"] + TITLE_WIDTH, block["y"] + TITLE_HEIGHT, "title block")
                 if isinstance(block, dict) else None)
    frames = table_frames(strokes, block_box)
    for n, f in enumerate(frames):
        for i, p in drawn:
            if f.meets(p):
                findings.append("the picture of %s lies on a table: %r on %r" % (i, p, f))
        for g in frames[n + 1:]:
            if f.meets(g):
                findings.append("tables meet: %r and %r" % (f, g))

    if isinstance(block, dict) and facts.get("titleBlockInCorner"):
        if abs(block["x"] + TITLE_WIDTH - (width - TABLE_MARGIN)) > 1e-6 or abs(block["y"] - TABLE_MARGIN) > 1e-6:
            findings.append("the title block stands at (%g, %g), not in the lower-right corner" % (block["x"], block["y"]))

    captions = [t for t in texts if t.layer == "0" and " \u2014 " in t.text]
    for view in views:
        picture = pictures.get(view["id"])
        if picture is None:
            continue
        name = view["name"] or view["id"]
        mine = [t for t in captions if t.text.startswith(name + " \u2014 ")]
        if len(mine) != 1:
            findings.append("%s prints %d captions" % (view["id"], len(mine)))
            continue
        caption = mine[0].box
        marks = marks_of(view, facts["geometry"][view["id"]], picture)
        # The marks its child views put on it: cutting lines with their letters, detail circles,
        # auxiliary views' arrows, all within reach of its picture.
        reach = picture.grown(CUTTING_REACH)
        children = [v for v in views if v.get("parent") == view["id"]]
        letters = {v["name"] for v in children}
        if any(v.get("section") is not None for v in children):
            marks += [p for layer, a, b in strokes if layer == "SECTION" and reach.holds(*a) and reach.holds(*b)
                      for p in (a, b)]
        marks += [(t.box.x0, t.box.y0) for t in texts if t.text in letters and reach.holds(t.box.x0, t.box.y1)]
        lowest = min([picture.y0] + [y for _, y in marks])
        centre = (caption.x0 + caption.x1) / 2.0
        if not (picture.x0 - HAIR <= centre <= picture.x1 + HAIR):
            findings.append("the caption %r is not centred under the picture of %s, %r" % (caption, view["id"], picture))
        if caption.y1 > lowest + HAIR or lowest - caption.y1 > CAPTION_GAP:
            findings.append("the caption %r stands %.1f mm under %s, whose picture and marks end at %.1f" %
                            (caption, lowest - caption.y1, view["id"], lowest))

    # Cutting lines and the arrows auxiliary views put on their parents, on the section's layer.
    marked = {v["parent"] for v in views
              if (v.get("section") is not None or v.get("auxiliary")) and v.get("parent") in by_id}
    reach = [pictures[p].grown(CUTTING_REACH) for p in marked if pictures.get(p) is not None]
    for layer, a, b in strokes:
        if layer != "SECTION":
            continue
        if not any(r.holds(*a) and r.holds(*b) for r in reach):
            findings.append("a cutting-line stroke from (%.1f, %.1f) to (%.1f, %.1f) stands more than %g mm off "
                            "the view it marks" % (a[0], a[1], b[0], b[1], CUTTING_REACH))
    return findings


def view_strokes(view, geometry):
    """The lines of a view's picture on the sheet, as the export draws them."""
    s, x, y = view["effectiveScale"], view["x"], view["y"]
    lines = []
    names = ["visible", "cut"] + (["hidden"] if geometry.get("hiddenLines") else [])
    for name in names:
        for curve in geometry.get(name, []):
            points = [(x + s * u, y + s * v) for u, v in curve_points(curve)]
            lines += list(zip(points, points[1:]))
    return lines


class Item:
    def __init__(self, name):
        self.name, self.words, self.strokes, self.frame, self.solid = name, [], [], None, False


def items_of(facts, texts, strokes):
    """The items the facts name, each with the ink the print shows of it: a view its picture's
    lines and frame and its caption; a mark the texts it prints and the lines of its layers; a
    table or the title block its ruled frame with the words and lines inside it."""
    sheet = facts["sheet"]
    by_id = {v["id"]: v for v in sheet["views"]}
    block = sheet.get("titleBlock")
    block_box = (Box(block["x"], block["y"], block["x"] + TITLE_WIDTH, block["y"] + TITLE_HEIGHT)
                 if isinstance(block, dict) else None)
    frames = [f for f in table_frames(strokes, block_box) if f.name == "table"]
    items = []
    for named in facts["items"]:
        item = Item(named["id"])
        if named["id"] in by_id:
            view = by_id[named["id"]]
            item.strokes = view_strokes(view, facts["geometry"][view["id"]])
            item.frame = picture_of(view, facts["geometry"][view["id"]])
            prefix = (view["name"] or view["id"]) + " \u2014 "
            item.words = [t for t in texts if t.layer == "0" and t.text.startswith(prefix)]
        elif named.get("table"):
            item.solid = True
            if named["id"] == (block or {}).get("id"):
                item.frame = block_box
            else:
                table = next(t for t in sheet["boms"] + sheet["revisionTables"] if t["id"] == named["id"])
                item.frame = min(frames, key=lambda f: min(abs(f.x0 - table["x"]) + abs(f.y0 - table["y"]),
                                                           abs(f.x0 - table["x"]) + abs(f.y1 - table["y"])))
            inside = item.frame.grown(1e-6)
            item.words = [t for t in texts if inside.holds(t.box.x0, t.box.y0) and inside.holds(t.box.x1, t.box.y1)]
            item.strokes = [(a, b) for layer, a, b in strokes if layer == "TABLE" and inside.holds(*a) and inside.holds(*b)]
        else:
            # A callout of two lines prints two texts; the item holds both.
            lines = {line for words in named.get("texts", []) for line in words.split("\n")}
            item.words = [t for t in texts if t.text in lines]
            item.strokes = [(a, b) for layer, a, b in strokes if layer in named.get("layers", [])]
        items.append(item)
    return items


def inks_meet(a, b):
    """Whether the print shows one item's ink on the other's: words that touch, a line through a
    word, a picture on a picture or on a table, a word or line on a table."""
    for p in a.words:
        for q in b.words:
            if p.box.meets(q.box):
                return True
    for one, other in ((a, b), (b, a)):
        for t in other.words:
            if any(t.crossed_by(p, q) for p, q in one.strokes):
                return True
    def framed(item):
        return item.frame is not None and (item.solid or item.name.startswith("vw:"))
    if framed(a) and framed(b) and a.frame.meets(b.frame, 1e-6):
        return True
    for table, mark in ((a, b), (b, a)):
        if not table.solid or mark.solid:
            continue
        inside = table.frame.grown(-GRAZE)
        if any(t.box.meets(inside) for t in mark.words) or any(crosses(p, q, inside) for p, q in mark.strokes):
            return True
    return False


def crosses(p, q, box):
    t0, t1 = 0.0, 1.0
    for k, (lo, hi) in enumerate(((box.x0, box.x1), (box.y0, box.y1))):
        d = q[k] - p[k]
        if abs(d) < 1e-12:
            if p[k] <= lo or p[k] >= hi:
                return False
            continue
        e, f = (lo - p[k]) / d, (hi - p[k]) / d
        if e > f:
            e, f = f, e
        t0, t1 = max(t0, e), min(t1, f)
    return t0 < t1


def measured(facts, texts, strokes):
    """Which named items' ink prints over which, and how far each reaches past the page."""
    items = items_of(facts, texts, strokes)
    width, height = facts["sheet"]["width"], facts["sheet"]["height"]
    pairs = [sorted([a.name, b.name]) for i, a in enumerate(items) for b in items[i + 1:] if inks_meet(a, b)]
    off = {}
    for item in items:
        boxes = [t.box for t in item.words] + ([item.frame] if item.frame is not None else [])
        if not item.name.startswith("vw:"):
            boxes += [Box(min(p[0], q[0]), min(p[1], q[1]), max(p[0], q[0]), max(p[1], q[1])) for p, q in item.strokes]
        past = {"left": max([0.0] + [-b.x0 for b in boxes]), "bottom": max([0.0] + [-b.y0 for b in boxes]),
                "right": max([0.0] + [b.x1 - width for b in boxes]), "top": max([0.0] + [b.y1 - height for b in boxes])}
        past = {edge: far for edge, far in past.items() if far > 1e-6}
        if past:
            off[item.name] = past
    return {"pairs": pairs, "off": off}


def check_sheet(facts_path, pdf, dxf, picture=None):
    facts = json.load(open(facts_path, encoding="utf-8"))
    found = {}
    code, out, _ = run(["qpdf", "--check", pdf])
    found["qpdfOk"] = code == 0 and "No syntax or stream encoding errors found" in out
    words, problem = pdf_words(pdf)
    if problem:
        found["pdftotext"] = problem
        words = []
    curves = []
    found["dxfOk"], texts, strokes = dxf_read(dxf, curves)
    found["findings"] = check(facts, words, texts, strokes, curves)
    if "items" in facts:
        found["measured"] = measured(facts, texts, strokes)
    found["words"] = len(words)
    found["strokes"] = len(strokes)
    if picture:
        stem, _ = os.path.splitext(picture)
        code, _, _ = run(["pdftoppm", "-r", "100", "-png", "-singlefile", pdf, stem])
        found["pictureOk"] = code == 0 and os.path.getsize(stem + ".png") > 0
    return found


def main():
    if len(sys.argv) == 2:
        sheets = json.load(open(sys.argv[1], encoding="utf-8"))
        print(json.dumps([check_sheet(s["facts"], s["pdf"], s["dxf"], s.get("picture")) for s in sheets]))
        return
    print(json.dumps(check_sheet(*sys.argv[1:5])))


if __name__ == "__main__":
    main()
