/*
 * Builds the JSON Schema that tells a caller what one entry of a drawing request may contain. The
 * constructors of the two member structs tie each JSON field name to its limits and help text, and
 * draw_entry_schema() gathers those members into one flat object. Two nested shapes feed in on the
 * way: the fields of `onPath` come from OnPathMembers, and the items of `fitTangents` from
 * tangent_handle_schema(). No geometry is computed here. Rules that tie one field to another, such
 * as which fields a mode reads, are carried by the description strings, while the schema keywords
 * limit each field separately.
 */
#include "draw_entry_schema.hpp"

#include <string>

#include "constraint_forms.hpp"
#include "sketch_edit_support.hpp"
#include "modelling/geometry_arguments.hpp"

namespace kelvo::bus {

namespace draw_entry_schema_detail {

// Shared by `controlPoints` and `fitPoints`, so both lists keep the same length limits and the
// same item shape; `description` speaks for the whole list and `item` for one point in it. The
// floor of 2 is the loosest case, a degree 1 spline needing 1 + 1 points. The default cubic needs
// 3 + 1 = 4, but `degree` is a sibling field that this schema has no sight of, so a two-point list
// matches here whatever the degree is, and the degree + 1 rule is stated in the descriptions
// instead.
json point_list_schema(std::string description, std::string item) {
  // Each inner pair starts with a string, which is what makes the JSON library read the outer
  // braces as an object; an element that is not such a pair would turn the whole value into an
  // array. Both strings are taken by value and used once, so they are moved into the result.
  return {{"type", "array"},
          {"minItems", 2},
          {"maxItems", 1000},
          {"items", point2_schema(std::move(item))},
          {"description", std::move(description)}};
}

// One text covers the modes of all kinds because `mode` is a single field, and its enum is the
// union of them: `threePoint` alone serves circle, arc, ellipse and rectangle. The enum therefore
// accepts `corner` beside a circle, and the pairing is told only in this text. The order of the
// modes here carries meaning, since the first one listed for a kind is declared its default; no
// `default` keyword could say that, as it differs by kind. As an example of sibling modes, an
// overall slot from x = 0 to x = 50 with width 10 is the centerToCenter slot from 5 to 45.
const char* const kModeDescription =
    "How a shape's points are to be read. The first mode listed for each kind is its default. circle: centerRadius "
    "(`center`, `radius`), twoPoint (`start`, `end`, the ends of a diameter), threePoint (`start`, `end`, `third`, "
    "all on the rim), twoTangent (`tangentTo` two curves, `radius`, `near`), threeTangent (`tangentTo` three curves, "
    "optional `near`; the radius is worked out). arc: centerAngles (`center`, `radius`, `startAngle`, `endAngle`), "
    "centerPoint (`center`, `start`, `end`: the radius is the centre-to-start distance and `end` only names a "
    "direction), threePoint (`start`, `end`, `third`, a point it passes through), tangent (`from`, `end`: it leaves "
    "the named point along its curve). ellipse: center (`center`, `end` on an axis, `minorRadius`), threePoint "
    "(`center`, `end`, `third` on the curve). rectangle: corner (`start`, `end`, opposite corners), center "
    "(`center`, `end`, a corner), threePoint (`start`, `end` one edge, `third` the other dimension and the side). "
    "polygon: inscribed (`end` on a vertex), circumscribed (`end` on the middle of an edge). slot: centerToCenter "
    "(`start`, `end`, the end-arc centres), overall (`start`, `end`, the extreme tips), centerPoint (`center` the "
    "midpoint, `end` one end-arc centre), arc (`center`, `radius` to the centreline, `startAngle`, `endAngle`); every "
    "slot takes `width`. A spline and a conic take no mode: leave it out. Point, line and text ignore it. Arcs are "
    "stored counter-clockwise, so a threePoint arc whose points run clockwise, or a tangent arc that curves "
    "clockwise, is the same arc traversed the other way and its start is the given `end`. Either ellipse mode "
    "reports the larger semi-axis as majorRadius. A center rectangle and a centerPoint slot name a centre the shape "
    "has no curve at, so each adds one construction point there, last in its curve ids, held by a symmetric "
    "constraint; a polygon's centre is its construction circle's. Every other mode is an input convenience that "
    "yields the same shape as its siblings.";

// Adjacent literals are joined with nothing between them, so each line but the last has to end in
// its own space or two words run together. This text maps a kind to the fields it takes, which the
// schema itself does not enforce: a line without `end` still matches the schema. A field that is
// added or renamed among the members needs the same change here, because nothing links the names
// in the prose to the members.
const char* const kEntryDescription =
    "One curve or shape. point takes `start`; line `start` and `end`; circle, arc, ellipse, rectangle, polygon and "
    "slot take the fields their `mode` names; spline takes `controlPoints` or `fitPoints` with optional `degree`, "
    "`closed`, `weights` (control points only) and `fitTangents` (fit points only); conic takes `start`, `end`, "
    "`third` (the apex) and optional `rho`. Every kind takes `construction`. A shape is added as its curves plus the "
    "constraints that hold it that shape, and `entities` in the reply says which came from which entry. `from` names "
    "a point of a curve already in the sketch for the modes that continue one (today only an arc in tangent mode); "
    "`tangentTo` names whole curves a circle has to touch in the twoTangent and threeTangent modes.";

// Appended directly to kEntryDescription, which ends in a full stop and no space, so the leading
// blank here is needed. The word "too" also leans on that text having introduced compound shapes
// first, so the order of the two matters.
const char* const kTextSentence =
    " `text` is a compound shape too, the largest one: it takes `text`, `font` (a path), `size`, `position` and "
    "optionally `rotation`, `align` and `onPath`, and expands into every contour of every glyph as ordinary lines and "
    "splines; `onPath` lays the run along a curve already in the sketch and replaces `position` and `rotation` rather "
    "than joining them.";

}  // namespace draw_entry_schema_detail

// `curve` is the one required field, while `offset` advertises 0 as its default. The limits on
// `offset` are symmetric because the sign chooses the side of the curve: along a circle of radius
// 20, an offset of 3 puts the baseline on radius 17, and -3 puts it on radius 23. Both members are
// used again when DrawEntryMembers builds `onPath`, so this constructor must not read
// DrawEntryMembers in turn, or the two would wait on each other.
OnPathMembers::OnPathMembers()
    : curve{"curve",
            "The `cu:` ID of the curve to lay the text along — any kind with a length, so a line, arc, circle, ellipse "
            "or spline, but not a sketch point. It must belong to this sketch.",
            {.required = true}},
      offset{"offset",
             {{"type", "number"},
              {"default", 0},
              {"minimum", -kCoordinateLimit},
              {"maximum", kCoordinateLimit},
              {"description",
               "How far to lift the baseline off the curve, in millimetres. POSITIVE is to the left of the direction "
               "of travel — sketch.offset's own sign — and a circle or an arc always runs counter-clockwise, whose "
               "left is TOWARD the centre: a positive offset puts the baseline INSIDE a circle, and an outside label "
               "wants a negative one. Defaults to 0, which sits the baseline on the curve."}},
             false} {}

// Only `type` is marked required, since what else an entry needs depends on its kind and mode. Its
// choices come from draw_curve_kinds(), so the list of kinds is kept in one place. The quoted
// names are what callers send; the C++ names can differ, as `tangent_to` and `tangentTo` do.
// `endAngle` reaches 720 where `startAngle` stops at 360, because the end has to come after the
// start: a quarter arc across the X axis runs from 300 to 390, and a start of 360 still leaves
// room for a full turn. `tangentTo` allows two or three curves, whichever mode is given.
DrawEntryMembers::DrawEntryMembers()
    : type{"type",
           "The kind of curve or shape to draw.",
           {.choices = draw_curve_kinds().get<std::vector<std::string>>(), .required = true}},
      mode{"mode",
           {{"type", "string"},
            {"enum",
             {"centerRadius", "twoPoint", "centerAngles", "corner", "center", "threePoint", "tangent", "twoTangent",
              "threeTangent", "inscribed", "circumscribed", "centerToCenter", "overall", "centerPoint", "arc"}},
            {"description", draw_entry_schema_detail::kModeDescription}}},
      tangent_to{"tangentTo",
                 {{"type", "array"},
                  {"minItems", 2},
                  {"maxItems", 3},
                  {"items", {{"type", "string"}}},
                  {"description",
                   "Curves ALREADY IN THIS SKETCH that the new circle must touch: two in twoTangent mode, three in "
                   "threeTangent. Each is a cu: id and comes back with a tangent constraint, so the circle keeps "
                   "touching it; a curve may be one an earlier entry of the same batch created. Tangency to an arc is "
                   "tangency to its whole circle, so the touch point can land on the arc's extension. Lines and "
                   "circles mix freely; threeTangent solves the general Apollonius problem in closed form."}}},
      near{"near",
           point2_schema(
               "Roughly where a tangent circle should go. Up to four circles satisfy a given twoTangent request and up "
               "to eight a threeTangent one, and this picks between them by nearest centre; it is NOT honoured "
               "exactly, and it is the only field of this command that is not. Required by twoTangent, whose four "
               "answers are all the same size; optional for threeTangent, which without it takes the smallest circle — "
               "for three lines, the one inside the triangle.")},
      minor_radius{"minorRadius",
                   positive_length_schema(
                       "An ellipse's other semi-axis in millimetres — the one `end` does not give. It is not required "
                       "to be the smaller: if it exceeds the distance from `center` to `end`, the same ellipse comes "
                       "back with the axes named the other way round.")},
      control_points{"controlPoints",
                     draw_entry_schema_detail::point_list_schema(
                         "A spline's control points, in order along the curve. They pull the curve, which passes "
                         "through only the first and the last; give at least degree + 1 of them (four for the default "
                         "cubic). A repeated point is allowed and gives a sharper corner. Fit-point splines are a "
                         "separate family that takes `fitPoints`.",
                         "One control point.")},
      fit_points{"fitPoints",
                 draw_entry_schema_detail::point_list_schema(
                     "A spline's fit points, in order along the curve. The curve passes through every one. Give this "
                     "list or `controlPoints`, never both, with at least degree + 1 points and no two adjacent ones in "
                     "one place (a point the curve returns to later is fine). The interpolated control points are "
                     "reported by query.sketch; this reply carries only ids.",
                     "One fit point.")},
      fit_tangents{
          "fitTangents",
          {{"type", "array"},
           {"maxItems", 1000},
           {"items", tangent_handle_schema()},
           {"description",
            "Tangent handles on a fit-point spline. Each names a fit point by `index` (from 0, in fitPoints order) and "
            "gives `tangent`, a unitless vector whose direction is the curve's direction there and whose length is the "
            "curve's speed as a multiple of the natural one: 1 is about what the curve would do anyway, 2 swings "
            "wider, 0.5 turns tighter. Points left out choose their own direction. Only beside fitPoints, only on an "
            "open spline of degree 2 or more, at most one per fit point, never a zero vector. A handle may carry "
            "`curvature` in 1/mm at degree 3 or more. query.sketch reports the handles and moves them with the curve "
            "when a constraint reshapes it."}}},
      weights{
          "weights",
          {{"type", "array"},
           {"minItems", 2},
           {"maxItems", 1000},
           {"items", {{"type", "number"}, {"exclusiveMinimum", 0}, {"description", "One weight, greater than zero."}}},
           {"description",
            "A spline's weights, one per control point and all greater than zero - which is what makes it a RATIONAL "
            "spline. Above 1 pulls the curve towards its control point, below 1 lets it drift; all equal is the "
            "ordinary spline. Leave the list out and 1 is filled in for each. Only beside controlPoints. query.sketch "
            "reports these numbers, so a sketch can be read and drawn again without losing shape; `conic` is the "
            "shorthand for the common rational curve."}}},
      rho{"rho",
          {{"type", "number"},
           {"default", 0.5},
           {"exclusiveMinimum", 0},
           {"exclusiveMaximum", 1},
           {"description",
            "A conic's fullness, between 0 and 1 and neither: how far the curve's own midpoint sits from the midpoint "
            "of the chord towards the apex. 0.5 is a PARABOLA, below it an ELLIPSE arm and above it a HYPERBOLA arm - "
            "one number that chooses which conic you get. 0.5 by default, so a conic drawn without thinking about it "
            "is the parabola. At 0 the curve would be its own chord and at 1 it would have no end, which is why both "
            "are excluded rather than clamped."}},
          false},
      degree{
          "degree",
          "A spline's degree: 1 is a polyline, 2 a quadratic, 3 the cubic a spline tool draws and the default here. It "
          "cannot exceed the number of points given minus one, whichever family they are, because a curve of degree d "
          "is a polynomial that d + 1 points determine. The cap of 25 is the geometry kernel's own limit on a "
          "B-spline, not a taste judgement.",
          {.minimum = 1, .maximum = 25, .fallback = 3}},
      closed{
          "closed",
          "Close a spline: the curve runs from the last point back into the first as smoothly as anywhere else and has "
          "no start and no end (query.sketch reports both as null and no constraint may name them). Do not repeat the "
          "first point to close - that makes a corner. With controlPoints the knot vector is periodic; with fitPoints "
          "the curve is interpolated as a closed loop and needs at least 3 of them. Absent or false gives the open "
          "curve.",
          false},
      sides{"sides",
            {{"type", "integer"}, {"minimum", 3}, {"maximum", 128}, {"description", "How many sides a polygon has."}}},
      width{"width", positive_length_schema(
                         "A slot's overall width in millimetres — the diameter of its end arcs, which is the size of "
                         "the cutter that would make it. Half of it is the end radius.")},
      third{"third",
            point2_schema(
                "A third point: for a rectangle, its distance from the first edge is the other dimension and the side "
                "it is on is the side the rectangle goes; for a threePoint circle, another point on the rim; for a "
                "threePoint arc, a point the arc passes through between its two ends; for a threePoint ellipse, any "
                "point on the curve; for a conic, the APEX - where the two end tangents cross, which the curve "
                "deliberately does NOT pass through, unlike every other reading above.")},
      start{"start",
            point2_schema(
                "A point's location, a line's first end, a rectangle's first corner, one end of a slot, one end of a "
                "circle's diameter, or where an arc begins.")},
      end{"end",
          point2_schema(
              "A line's second end, a rectangle's opposite corner, a polygon's reference point, the other end of a "
              "slot or of a circle's diameter, an ellipse's axis point, or where an arc ends.")},
      center{"center",
             point2_schema("A circle's, arc's or ellipse's centre, a rectangle's or polygon's, or a slot's midpoint "
                           "(centerPoint) or path centre (arc).")},
      radius{"radius", positive_length_schema(
                           "Radius in millimetres, for a circle, an arc, or an arc slot's path — which is measured to "
                           "the slot's centreline, so it must exceed half the width.")},
      start_angle{"startAngle",
                  {{"type", "number"},
                   {"minimum", -360},
                   {"maximum", 360},
                   {"description",
                    "Where an arc or an arc slot starts, in DEGREES counter-clockwise from the sketch X axis."}}},
      end_angle{
          "endAngle",
          {{"type", "number"},
           {"minimum", -360},
           {"maximum", 720},
           {"description",
            "Where an arc or an arc slot ends, in DEGREES counter-clockwise from the sketch X axis. Must be after "
            "startAngle."}}},
      from{"from", point_ref_schema(
                       "A point of a curve ALREADY IN THIS SKETCH, which this entry continues from: the new curve "
                       "starts there and leaves along that curve's direction, and comes with the coincident and "
                       "tangent constraints that hold the join. The curve may be one an earlier entry of the same "
                       "batch created (a line and then a tangent arc off its end in one call). Only an arc in tangent "
                       "mode reads it, and only a line's, an arc's or a spline's start or end has a direction to "
                       "continue — a point, a circle or an ellipse is refused by name.")},
      construction{"construction",
                   "Construction geometry: real to the solver, invisible to a profile and to the model. Toggleable at "
                   "any time.",
                   false},
      text{"text",
           {{"type", "string"},
            {"minLength", 1},
            {"maxLength", 1000},
            {"description",
             "The characters to draw, as a run of text. Each character becomes ordinary lines and splines and the "
             "sketch keeps no record of the font, so the document opens the same on a machine without it; text is "
             "therefore not re-editable, and changing the wording means drawing it again. A character the font leaves "
             "blank contributes nothing, and a run blank all through is refused."}}},
      font{
          "font",
          {{"type", "string"},
           {"minLength", 1},
           {"description",
            "PATH to a .ttf/.otf/.ttc file — not a family name. A name would need a system font database, which "
            "differs by machine and by platform, so the same command would produce different geometry in two places; a "
            "path is deterministic. A name resolver may be added later, and it will resolve TO a path rather than "
            "replace it."}}},
      size{"size",
           positive_length_schema("Cap height in MILLIMETRES — the height of a capital H, which is what a caliper "
                                  "measures. Not points, and not em size.")},
      position{"position",
               point2_schema(
                   "Where the run sits: the baseline point that `align` is measured from. Its own field rather than "
                   "`start`, because a run of text has no first curve for a start point to be the start of.")},
      rotation{"rotation",
               {{"type", "number"},
                {"minimum", -360},
                {"maximum", 360},
                {"description",
                 "How far the run is turned about `position`, in DEGREES counter-clockwise from the sketch X axis."}}},
      align{"align",
            "Which end of the run sits at `position`: left (default) puts the run's start there, right its end, and "
            "center its midpoint. Measured by the font's own advance width, so a trailing space still counts.",
            {.fallback = "left", .choices = {"left", "center", "right"}}},
      on_path{"onPath",
              object_schema(
                  "Lay the run along a curve already in this sketch instead of along a straight baseline. `align` then "
                  "chooses where on the path the run sits: left starts it at the path's start, right ends it at the "
                  "path's end, center straddles the middle. `position` and `rotation` are refused beside it. Each "
                  "glyph is placed rigidly at its own distance along the path and not warped, so outlines stay exact "
                  "and tall letters splay on a tight curve. A closed path wraps (a run longer than a circle's "
                  "circumference overlaps itself); an open one refuses rather than piling the overhang onto its last "
                  "point.",
                  {argument_fields<OnPathMembers>().curve, argument_fields<OnPathMembers>().offset})} {}

// None of the elements is a pair, so the braces give a JSON array of strings, which
// DrawEntryMembers converts to a vector for the choices of `type`. A name added here widens what
// `type` accepts and nothing more: the mode and entry descriptions are written by hand and need
// their own edit, and the code that reads entries has to know the new kind as well.
json draw_curve_kinds() {
  return {"point", "line", "circle", "arc", "ellipse", "spline", "conic", "rectangle", "polygon", "slot", "text"};
}

// Describes a single entry, not the list of entries that a call carries. A member reaches callers
// only if it is named in the list below; one that is merely initialised in the DrawEntryMembers
// constructor would be missing from the schema without any build error. At present the thirty
// members there and the thirty listed here match.
json draw_entry_schema() {
  using namespace draw_entry_schema_detail;
  // Goes through the same accessor that the constructor uses for the fields of `onPath`, so the
  // schema is made from the member objects themselves and a limit or description changed in a
  // constructor shows up here with no second edit.
  const DrawEntryMembers& m = argument_fields<DrawEntryMembers>();
  // The std::string wrapper is required, since two plain character pointers cannot be added.
  // `curve` and `offset` are left out on purpose of structure: `on_path` already holds them inside
  // its own object, and listing them here would offer them as top-level fields of the entry.
  return object_schema(std::string(kEntryDescription) + kTextSentence,
                       {m.type,         m.mode,   m.tangent_to, m.near,        m.minor_radius, m.control_points,
                        m.fit_points,   m.fit_tangents, m.weights, m.rho,      m.degree,       m.closed,
                        m.sides,        m.width,  m.third,      m.start,       m.end,          m.center,
                        m.radius,       m.start_angle, m.end_angle, m.from,    m.construction, m.text,
                        m.font,         m.size,   m.position,   m.rotation,    m.align,        m.on_path});
}

// The item shape of `fitTangents`. It sees one handle at a time, so the rules that need the rest
// of the entry are left to that field's description: two handles that both name index 0 match
// here, as does a `curvature` on a spline of degree 2. `curvature` has no limits because its sign
// and its zero both mean something. A bend that fits a circle of radius 20 mm is 1 / 20 = 0.05 to
// the left of the tangent and -0.05 to the right.
json tangent_handle_schema() {
  // Spelled out rather than taken from point2_schema() because x and y form a vector here, not a
  // place in the sketch. Length and direction both count: x = 3, y = 4 points along (0.6, 0.8) at
  // 5 times the natural speed, and x = 0.6, y = 0.8 keeps the direction at speed 1. Both
  // components are required, so a handle along an axis has to spell out its 0.
  json tangent = {{"type", "object"},
                  {"properties",
                   {{"x", {{"type", "number"}, {"description", "Along the sketch's X axis."}}},
                    {"y", {{"type", "number"}, {"description", "Along the sketch's Y axis."}}}}},
                  {"required", {"x", "y"}},
                  {"additionalProperties", false},
                  {"description",
                   "The handle: a direction, with a length that is a multiple of the curve's natural speed through "
                   "the point. Not millimetres."}};
  // The range of `index` follows from the list limit in point_list_schema(): at most 1000 fit
  // points, counted from 0, gives 0 to 999. Raise one and the other has to follow, together with
  // the `maxItems` of `fitTangents`. The range does not know how many points were sent, so index 4
  // matches whether the entry has five fit points, where it names the last, or only three.
  // `tangent` is moved into the result and must not be read after this statement.
  return {{"type", "object"},
          {"description", "One tangent handle."},
          {"properties",
           {{"index",
             {{"type", "integer"}, {"minimum", 0}, {"maximum", 999}, {"description", "Which fit point, counting from 0."}}},
            {"tangent", std::move(tangent)},
            {"curvature",
             {{"type", "number"},
              {"description",
               "Optional: the curve's curvature through the point, in 1/mm — 1 divided by the radius of the circle "
               "that fits it there. Positive bends to the left of the tangent's direction, negative to the right, and "
               "0 runs straight for a moment. Needs degree 3 or more; without it the curve chooses its own."}}}}},
          {"required", {"index", "tangent"}},
          {"additionalProperties", false}};
}

}  // namespace kelvo::bus
