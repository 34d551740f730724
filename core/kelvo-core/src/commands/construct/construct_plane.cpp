// construct.plane: a named plane frame, computed once from one of eight constructions and stored
// with what it was built from, which anything that takes a plane then takes by its id.
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "construction_geometry.hpp"
#include "plane_rebuild_messages.hpp"
#include "document/construction_steps.hpp"
#include "kelvo/entity_id.hpp"
#include "modelling/edge_positions.hpp"
#include "modelling/entity_lookups.hpp"
#include "modelling/geometry_arguments.hpp"
#include "modelling/planar_support.hpp"
#include "modelling/plane_reporting.hpp"
#include "modelling/point_arguments.hpp"
#include "modelling/point_references.hpp"
#include "sketch/plane_frames.hpp"

namespace kelvo::bus {
namespace construct_plane_detail {

// --- Refusals of arguments that belong to another construction ---------------------------------

constexpr Refusal key_point_normal{
    ErrorCode::invalid_argument, "sketch.plane_key_point_normal",
    "`{key}` belongs to type point_normal, and type {type} was asked for.",
    "Pass type point_normal with both point and normal to stand a plane on a sketch point, or drop the argument."};
// There is no {key} here, unlike the other refusals of this group, because three_point owns a
// single argument of its own.
constexpr Refusal key_three_point{
    ErrorCode::invalid_argument, "sketch.plane_key_three_point",
    "`points` belongs to type three_point, and type {type} was asked for.",
    "Pass type three_point with points: three corners or sketch points, or drop the argument."};
constexpr Refusal key_coordinates{
    ErrorCode::invalid_argument, "sketch.plane_key_coordinates",
    "`{key}` belongs to type coordinates, and type {type} was asked for.",
    "Pass type coordinates with both origin and direction to place a plane by numbers, or drop the argument."};
constexpr Refusal key_along_curve{
    ErrorCode::invalid_argument, "sketch.plane_key_along_curve",
    "`{key}` belongs to type along_curve, and type {type} was asked for.",
    "Pass type along_curve with curve (and fraction, if not its start) to stand a plane square to a curve, or drop "
    "the argument."};

// --- offset -------------------------------------------------------------------------------------

constexpr Refusal offset_given_bases{
    ErrorCode::invalid_argument, "sketch.offset_plane_measured_from",
    "An offset plane is measured from one base, and a bases list was given.",
    "Name the base with plane, face or constructionPlane, and pass a distance. bases belongs to type midplane."};
// Covers angle and edge alike; build_offset tests the two in one condition and the message does
// not say which was sent.
constexpr Refusal offset_given_angle{
    ErrorCode::invalid_argument, "sketch.offset_plane_measured_millimetres",
    "An offset plane is measured in millimetres, and an angled plane's arguments were given.",
    "Pass distance in millimetres. angle and edge belong to type angle."};
// The id ends in _2 because offset_given_angle already uses the plain form for a different
// sentence, and one id must name one text.
constexpr Refusal offset_given_cylinder{
    ErrorCode::invalid_argument, "sketch.offset_plane_measured_millimetres_2",
    "An offset plane is measured in millimetres, and a cylinder to touch was given.",
    "Pass distance in millimetres. cylinder belongs to type tangent, which measures the distance off the cylinder "
    "itself."};
// Only a hint: build_offset hands it to resolve_support, which writes the refusal it goes with.
// The midplane, angled and tangent builders each pass a curved-face hint of their own in the same
// way.
constexpr MessageTemplate offset_curved_hint{
    "support_curved_face.offset_plane",
    "A construction plane is offset from a flat surface; pick a planar face, or offset from a base plane."};
constexpr Refusal offset_needs_distance{ErrorCode::invalid_argument, "sketch.offset_plane_needs_distance",
                                        "An offset plane needs a distance, and none was given.",
                                        "Pass distance in millimetres, e.g. 25."};
constexpr Refusal offset_distance_not_finite{ErrorCode::invalid_argument, "sketch.distance_must_finite_number",
                                             "distance must be a finite number.",
                                             "Pass a distance in millimetres, e.g. 25."};
constexpr Refusal offset_distance_zero{
    ErrorCode::invalid_argument, "sketch.offset_mm_would_put",
    "An offset of 0 mm would put the plane on top of its base.",
    "Pass a non-zero distance in millimetres. Negative offsets against the base plane's normal."};

// --- midplane -----------------------------------------------------------------------------------

constexpr Refusal midplane_given_distance{
    ErrorCode::invalid_argument, "sketch.midplane_offset_distance_given",
    "A midplane is not offset by a distance, and one was given.",
    "Pass bases with the two planes to sit between, and no distance. distance belongs to type offset."};
constexpr Refusal midplane_given_angle{
    ErrorCode::invalid_argument, "sketch.midplane_swung_about_edge",
    "A midplane is not swung about an edge, and an angled plane's arguments were given.",
    "Pass bases with the two planes to sit between. angle and edge belong to type angle."};
constexpr Refusal midplane_given_cylinder{
    ErrorCode::invalid_argument, "sketch.midplane_sits_between_two",
    "A midplane sits between two planes, and a cylinder to touch was given.",
    "Pass bases with the two planes to sit between. cylinder belongs to type tangent."};
// For a call with no bases key at all. A key that holds an empty list is answered by
// midplane_needs_two with a count of 0.
constexpr Refusal midplane_needs_bases{
    ErrorCode::invalid_argument, "sketch.midplane_needs_two_planes",
    "A midplane needs two planes to sit between, and none were given.",
    "Pass bases: two entries, each naming a plane, a planar face or a construction plane."};
constexpr MessageTemplate midplane_curved_hint{
    "support_curved_face.midplane", "A midplane sits between flat surfaces; pick a planar face, or a base plane."};
constexpr Refusal midplane_needs_two{
    ErrorCode::invalid_argument, "sketch.midplane_needs_exactly_two",
    "A midplane needs exactly two planes to sit between, and {count} were given.",
    "Pass bases: two entries, each naming a plane, a planar face or a construction plane."};

// --- angle --------------------------------------------------------------------------------------

constexpr Refusal angled_given_distance{
    ErrorCode::invalid_argument, "sketch.angled_plane_measured_degrees",
    "An angled plane is measured in degrees, and a distance was given.",
    "Pass angle in degrees and edge naming the edge to swing about. distance belongs to type offset."};
constexpr Refusal angled_given_bases{
    ErrorCode::invalid_argument, "sketch.angled_plane_swings_from",
    "An angled plane swings from one base, and a bases list was given.",
    "Name the base with plane, face or constructionPlane, and pass edge and angle. bases belongs to type midplane."};
constexpr Refusal angled_given_cylinder{
    ErrorCode::invalid_argument, "sketch.angled_plane_swings_about",
    "An angled plane swings about an edge, and a cylinder to touch was given.",
    "Pass edge naming the straight edge to swing about. cylinder belongs to type tangent, which touches a cylinder "
    "rather than passing through it."};
constexpr MessageTemplate angled_curved_hint{
    "support_curved_face.angled_plane",
    "An angled plane swings from a flat surface; pick a planar face, or swing from a base plane."};
constexpr Refusal angled_needs_edge{
    ErrorCode::invalid_argument, "sketch.angled_plane_needs_edge",
    "An angled plane needs an edge to swing about, and none was given.",
    "Pass edge, e.g. \"eg:1.3\". query.edges lists a body's edges and says which of them are lines."};
constexpr Refusal angled_needs_angle{
    ErrorCode::invalid_argument, "sketch.angled_plane_needs_angle",
    "An angled plane needs an angle, and none was given.",
    "Pass angle in degrees, e.g. 30. Positive swings the plane by the right-hand rule about the edge's direction."};
// Both planes that take an angle refuse one that is not finite in the same words, each with its hint.
constexpr MessageTemplate angle_not_finite{"sketch.angle_must_finite_number", "angle must be a finite number."};
// The hint is separate from the message because the angled plane must have an angle, while the
// tangent one may do without and says so in its own hint.
constexpr MessageTemplate angled_angle_not_finite_hint{"sketch.angle_must_finite_number.hint",
                                                       "Pass an angle in degrees, e.g. 30."};
// The second half of the refusal that build_angle gives when angle_plane reports impossible;
// plane_refusal_naming joins it to the shared message.
constexpr MessageTemplate angled_edge_crosses_hint{
    "sketch.edge_crosses_plane_would.hint",
    "Pick an edge that runs along that plane \u2014 one of its own edges, or an edge parallel to it."};
// Sent when angle_plane reports degenerate. 180 counts as well as 0, since half a turn about an
// edge lying in the base brings the plane back to the same place facing the other way.
constexpr Refusal angled_on_base{
    ErrorCode::invalid_argument, "sketch.angle_would_put_plane", "That angle would put the plane on top of its base.",
    "Pass an angle that swings the plane off its base \u2014 30, say, rather than 0 or 180."};

// --- point_normal -------------------------------------------------------------------------------

constexpr Refusal normal_given_distance{
    ErrorCode::invalid_argument, "sketch.point_normal_plane_placed_point",
    "A point_normal plane is placed by the point it passes through, and a distance was given.",
    "Pass point and normal. distance belongs to type offset \u2014 this construction measures nothing."};
constexpr Refusal normal_given_angle{
    ErrorCode::invalid_argument, "sketch.point_normal_plane_swung_angle",
    "A point_normal plane is not swung by an angle, and one was given.",
    "Pass point and normal. angle belongs to types angle and tangent, both of which swing from a base \u2014 this "
    "construction has none."};
// {field} is "edge" or "cylinder"; with both sent, the edge is the one named.
constexpr Refusal normal_given_edge{
    ErrorCode::invalid_argument, "sketch.point_normal_plane_takes_normal",
    "A point_normal plane takes its normal from `normal`, and `{field}` was given.",
    "Pass normal naming the straight edge to stand along. edge belongs to type angle and cylinder to type tangent."};
constexpr Refusal normal_given_base{
    ErrorCode::invalid_argument, "sketch.point_normal_plane_built_from",
    "A point_normal plane is built from a point and a direction, and a base was given.",
    "Pass point and normal on their own. This is the one construction here that reads no base: the point places the "
    "plane and the normal aims it, so there is nothing left for a base to decide."};
constexpr Refusal normal_needs_point{ErrorCode::invalid_argument, "sketch.point_normal_plane_needs_point",
                                     "A point_normal plane needs a point to pass through, and none was given.",
                                     "Pass point, e.g. \"cu:1.0\". Draw one with sketch.draw type \"point\"."};
constexpr Refusal normal_needs_normal{
    ErrorCode::invalid_argument, "sketch.point_normal_plane_needs_direction",
    "A point_normal plane needs a direction to face, and none was given.",
    "Pass normal, e.g. \"eg:1.3\" \u2014 a straight edge whose direction is the plane's normal. query.edges says "
    "which of a body's edges are lines."};

// --- tangent ------------------------------------------------------------------------------------

constexpr Refusal tangent_given_distance{
    ErrorCode::invalid_argument, "sketch.tangent_plane_placed_cylinder",
    "A tangent plane is placed by the cylinder it touches, and a distance was given.",
    "Pass cylinder naming the cylindrical face to touch. distance belongs to type offset \u2014 a tangent plane's "
    "distance from the axis is the radius, and this command reads it off the face."};
constexpr Refusal tangent_given_bases{
    ErrorCode::invalid_argument, "sketch.tangent_plane_swung_from",
    "A tangent plane is swung from one base, and a bases list was given.",
    "Name the base with plane, face or constructionPlane, and pass cylinder. bases belongs to type midplane."};
constexpr Refusal tangent_given_edge{ErrorCode::invalid_argument, "sketch.tangent_plane_swings_about",
                                     "A tangent plane swings about a cylinder's own axis, and an edge was given.",
                                     "Pass cylinder naming the cylindrical face to touch. edge belongs to type angle."};
constexpr MessageTemplate tangent_curved_hint{
    "support_curved_face.tangent_plane",
    "A tangent plane is swung from a flat surface; pick a planar face, or swing from a base plane."};
constexpr Refusal tangent_needs_cylinder{ErrorCode::invalid_argument, "sketch.tangent_plane_needs_cylinder",
                                         "A tangent plane needs a cylinder to touch, and none was given.",
                                         "Pass cylinder, e.g. \"fc:1.2\". query.tree at depth 3 lists a body's faces."};
// Used with the shared angle_not_finite message. Unlike the angled plane's hint it offers leaving
// the angle out, because build_tangent reads an absent angle as 0.
constexpr MessageTemplate tangent_angle_not_finite_hint{
    "sketch.angle_must_finite_number.hint_2",
    "Pass an angle in degrees, e.g. 30, or leave it out for a plane parallel to the base."};
constexpr MessageTemplate tangent_axis_crosses_hint{
    "sketch.face_axis_crosses_plane.hint_sketch",
    "Pick a base the cylinder runs along \u2014 a plane parallel to its axis, such as a flat side face the cylinder "
    "lies beside. A face the cylinder stands on end, like its own end cap, is square to the axis and never works."};
constexpr MessageTemplate tangent_on_base_hint{
    "sketch.base_already_tangent_plane.hint",
    "Pass an angle that swings the tangent point round \u2014 90, say \u2014 or swing from a different base."};

// --- three_point --------------------------------------------------------------------------------

constexpr Refusal three_given_distance{
    ErrorCode::invalid_argument, "sketch.three_point_plane_placed_points",
    "A three_point plane is placed by the points it passes through, and a distance was given.",
    "Pass points with three corners or sketch points. distance belongs to type offset \u2014 this construction "
    "measures nothing."};
constexpr Refusal three_given_angle{
    ErrorCode::invalid_argument, "sketch.three_point_plane_swung_angle",
    "A three_point plane is not swung by an angle, and one was given.",
    "Pass points with three corners or sketch points. angle belongs to types angle and tangent, both of which swing "
    "from a base \u2014 this construction has none."};
constexpr Refusal three_given_edge{ErrorCode::invalid_argument, "sketch.three_point_plane_fixed_three",
                                   "A three_point plane is fixed by its three points, and `{field}` was given.",
                                   "Pass points on its own. edge belongs to type angle and cylinder to type tangent."};
constexpr Refusal three_given_base{
    ErrorCode::invalid_argument, "sketch.three_point_plane_built_from",
    "A three_point plane is built from three points, and a base was given.",
    "Pass points on its own. Three points fix a plane completely \u2014 where it sits, which way it faces and which "
    "way its X axis runs \u2014 so there is nothing left for a base to decide."};
// Sent when the points key is absent; a list of the wrong length goes to three_needs_three, which
// can give a count.
constexpr Refusal three_needs_points{
    ErrorCode::invalid_argument, "sketch.three_point_plane_needs_three",
    "A three_point plane needs three points to pass through, and none were given.",
    "Pass points: three entries, each a corner (\"vx:1.4\", from query.vertices) or a sketch point (\"cu:1.0\", "
    "drawn with sketch.draw type \"point\")."};
constexpr Refusal three_needs_three{ErrorCode::invalid_argument, "sketch.three_point_plane_needs_exactly",
                                    "A three_point plane needs exactly three points, and {count} were given.",
                                    "Pass points: three entries, each a corner or a sketch point."};
// Reached only by different ids that share a position. The same id named twice is caught earlier,
// by comparing the texts.
constexpr Refusal three_coincide{
    ErrorCode::invalid_argument, "sketch.two_those_three_points",
    "Two of those three points are in the same place, so they span no plane.",
    "Pick three points that are genuinely apart \u2014 they have different IDs but sit on top of each other."};
constexpr Refusal three_collinear{
    ErrorCode::invalid_argument, "sketch.those_three_points_lie",
    "Those three points lie on one straight line, so infinitely many planes pass through them.",
    "Pick one point off the line \u2014 a corner on another face, say."};

// --- coordinates --------------------------------------------------------------------------------

constexpr Refusal numbers_given_distance{
    ErrorCode::invalid_argument, "sketch.coordinates_plane_placed_numbers",
    "A coordinates plane is placed by the numbers it is given, and a distance was given.",
    "Pass origin and direction. distance belongs to type offset - to place a plane further along, move origin "
    "instead."};
constexpr Refusal numbers_given_angle{
    ErrorCode::invalid_argument, "sketch.coordinates_plane_swung_angle",
    "A coordinates plane is not swung by an angle, and one was given.",
    "Pass origin and direction. angle belongs to types angle and tangent, both of which swing from a base - this "
    "construction has none."};
constexpr Refusal numbers_given_edge{
    ErrorCode::invalid_argument, "sketch.coordinates_plane_faces_direction",
    "A coordinates plane faces `direction`, and `{field}` was given.",
    "Pass origin and direction on their own. edge belongs to type angle and cylinder to type tangent."};
constexpr Refusal numbers_given_base{
    ErrorCode::invalid_argument, "sketch.coordinates_plane_built_from",
    "A coordinates plane is built from numbers, and a base was given.",
    "Pass origin and direction on their own - the origin places the plane and the direction aims it, so there is "
    "nothing left for a base to decide."};
// The example is a JSON object, passed as an argument so that its braces are not taken for
// placeholders.
constexpr Refusal numbers_needs_origin{ErrorCode::invalid_argument, "sketch.coordinates_plane_needs_point",
                                       "A coordinates plane needs a point to pass through, and none was given.",
                                       "Pass origin in millimetres, e.g. {example}."};
constexpr Refusal numbers_needs_direction{ErrorCode::invalid_argument, "sketch.coordinates_plane_needs_direction",
                                          "A coordinates plane needs a direction to face, and none was given.",
                                          "Pass direction - the plane's normal - e.g. {example}."};
constexpr Refusal numbers_direction_short{
    ErrorCode::invalid_argument, "sketch.direction_sent_length", "The direction sent has no length.",
    "A direction needs some length - only the direction is kept, so any comfortably nonzero vector works."};

// --- along_curve --------------------------------------------------------------------------------

constexpr Refusal along_takes_curve{
    ErrorCode::invalid_argument, "sketch.along_curve_plane_takes_curve",
    "An along_curve plane is placed by its curve and fraction alone, and {field, select, base {a base} other "
    "{`{field}`}} was given.",
    "Pass curve, and fraction for how far along it. The curve places the plane and aims it, so there is nothing left "
    "for a base, a distance or an angle to decide."};
constexpr Refusal along_needs_curve{ErrorCode::invalid_argument, "sketch.along_curve_plane_needs_curve",
                                    "An along_curve plane needs a curve to stand square to, and none was given.",
                                    "Pass curve - an edge, e.g. \"eg:1.3\", or a sketch curve, e.g. \"cu:2.0\"."};
// Also the answer to a fraction that is not a number at all, since read_fraction reports a wrong
// kind and a wrong range in the same way.
constexpr Refusal along_fraction_range{ErrorCode::invalid_argument, "sketch.along_curve_fraction_range",
                                       "fraction is a share of the curve's length and runs from 0 to 1.",
                                       "Pass 0 for the curve's start, 1 for its end, 0.5 for its middle."};

// Joins a message that several constructions share to the hint of one of them, which a Refusal
// constant, holding both texts fixed, cannot do. `args` fills the placeholders and may be left out
// when there are none.
Outcome plane_refusal(const MessageTemplate& message, const MessageTemplate& hint, json args = json::object()) {
  return Outcome::failure(make_error(ErrorCode::invalid_argument, message, hint, std::move(args)));
}

// As above, but it also lists the entities the refusal is about. Callers give the same id twice:
// in `args`, where it fills the sentence, and in `entities`, where it can be read without parsing
// the text.
Outcome plane_refusal_naming(const MessageTemplate& message, const MessageTemplate& hint, json args,
                             std::vector<std::string> entities) {
  return Outcome::failure(
      make_error_with_entities(ErrorCode::invalid_argument, message, hint, std::move(args), std::move(entities)));
}

// What the call may send. Each member counts as sent when its key is present, whatever it holds.
struct ConstructPlaneArguments {
  // A choice added here also needs a branch in run_plane_construction, or it would be built as an
  // offset plane, and any argument only it takes needs a test in foreign_argument_refusal.
  TextField type{
      "type",
      "Which construction to perform. offset: a plane parallel to the one given, `distance` millimetres along its "
      "normal. midplane: the plane midway between the two parallel planes in `bases`. angle: a plane through the "
      "straight edge in `edge`, swung `angle` degrees from the plane given. tangent: a plane touching the "
      "cylindrical face in `cylinder`, parallel to the plane given and swung `angle` degrees about the cylinder's "
      "own axis. point_normal: the plane through the sketch point in `point` with the straight edge in `normal` as "
      "its normal - the one construction here that reads no base at all. three_point: the plane through the three "
      "corners or sketch points in `points` - it reads no base either, and the order decides the frame. "
      "coordinates: the plane given directly as numbers - through the point `origin`, facing `direction` - which "
      "reads nothing in the document at all. along_curve: the plane square to the edge or sketch curve in `curve`, "
      "`fraction` of its length along it, facing the way the curve runs there - the plane a sweep's profile is "
      "drawn on.",
      {.choices = {"offset", "midplane", "angle", "tangent", "point_normal", "three_point", "along_curve",
                   "coordinates"},
       .required = true}};
  // One member that stands for three arguments: a base plane, a face or a construction plane. The
  // schema lists the three separately, and base_given checks each of them.
  SupportFields support{"offset from"};
  // Which arguments a type needs is not marked on the fields from here on; each build function
  // checks for its own and answers with its own message.
  SchemaField origin{
      "origin",
      point3_schema_described(
          "For type coordinates: a point the plane passes through, in millimetres in the document's own axes. It is "
          "also where the plane's own origin sits, so a sketch drawn on it measures from here.")};
  SchemaField direction{
      "direction",
      point3_schema_described(
          "For type coordinates: which way the plane faces - its normal - in the document's own axes. Only the "
          "direction is kept: the length carries no meaning, and a vector too short to have a direction is refused. "
          "The plane's in-plane axes are derived from it exactly as a sketch on a flat face derives them.")};
  TextField edge{
      "edge",
      "For type angle: the straight edge to swing about, e.g. \"eg:1.3\". query.edges lists a body's edges and says "
      "which are lines. The new plane passes through it, so the edge need only be parallel to the base rather than "
      "lying on it."};
  TextField cylinder{
      "cylinder",
      "For type tangent: the cylindrical face to touch, e.g. \"fc:1.2\". query.tree at depth 3 lists a body's faces. "
      "The plane's axes are the base's, so a sketch on it lines up with a sketch on the base; the base need only be "
      "parallel to the cylinder's axis rather than containing it."};
  TextField point{
      "point",
      "For type point_normal: the sketch point the plane passes through, e.g. \"cu:1.0\". Draw one with sketch.draw "
      "type \"point\"; query.sketch lists what a sketch holds. It is also where the new plane's own origin sits, so a "
      "sketch drawn on it measures from the point you named."};
  TextField normal{
      "normal",
      "For type point_normal: a straight edge whose direction is the new plane's normal, e.g. \"eg:1.3\". "
      "query.edges says which of a body's edges are lines. This is not type angle's `edge`, which lies IN the plane "
      "it swings - this one is perpendicular to the plane, which is why it is a different argument rather than the "
      "same one reused."};
  // The limit of three is stated here for callers and tested again in build_three_point, which
  // indexes the list and relies on that test.
  ListField points{
      "points",
      "For type three_point: the three points the plane passes through, in order. Each entry is a corner of a body - "
      "\"vx:<body>.<vertex>\", e.g. \"vx:1.4\", from query.vertices - or a sketch point - "
      "\"cu:<sketch>.<curve>\", drawn with sketch.draw type \"point\". The two kinds may be mixed freely. The ORDER "
      "decides the frame, so these are not three interchangeable picks: the first point is the new plane's origin, "
      "the first and second give its X axis, and the third only says how far out of line it is and which side the "
      "normal comes out of - swap the last two and you get the same plane facing the other way. Three points in a "
      "straight line, or two in the same place, are refused.",
      {{"type", "string"}},
      {.least = 3, .most = 3}};
  TextField curve{
      "curve",
      "For type along_curve: the curve to stand square to - a body's edge of any kind, \"eg:<body>.<edge>\" "
      "(query.edges), or a sketch curve with a length, \"cu:<sketch>.<curve>\" (query.sketch). An edge runs from the "
      "first of its query.edges points to the last; a sketch curve runs from its own start."};
  // The range is given only in words here; read_fraction is what enforces it.
  NumberField fraction{
      "fraction",
      "For type along_curve: how far along the curve the plane stands, as a share of its length - 0 its start, 1 its "
      "end, 0.5 its middle. Absent means 0. The plane's origin is that point and its normal is the way the curve runs "
      "there."};
  NumberField angle{
      "angle",
      "For type angle: degrees to swing the base plane about the edge. A right-hand rotation about the edge's "
      "direction \u2014 from the first of its query.edges points towards the last. An angle that would leave the "
      "plane on top of its base is refused, for the reason a 0 mm offset is. For type tangent: degrees to swing the "
      "tangent point about the cylinder's axis, right-hand about that axis, and it may be omitted \u2014 absent means "
      "0, the plane parallel to the base and touching on the side its normal points. The schema gives no "
      "default for it, because this one property serves two types and type angle refuses 0."};
  NumberField distance{
      "distance",
      coordinate_schema(
          "For type offset: millimetres along the base plane's normal. Negative offsets the other way; zero is "
          "refused, because a plane on top of its own base is a mistake rather than a construction."),
      false};
  // Entries use the same keys as the single-base arguments, which lets build_midplane run
  // resolve_support on an entry just as the other types run it on the whole call.
  ListField bases{
      "bases",
      "For type midplane: the two parallel planes to sit midway between. Each entry names one thing the same way "
      "this command's own arguments do. The first entry decides which way the new plane's axes point.",
      support_object_schema("sit midway between"),
      {.least = 2, .most = 2}};
  TextField name{"name", "Optional plane name. Defaults to Plane<n>."};
  FlagField preview{
      "preview",
      "Answer with the frame this call would produce, and create nothing. Every argument is validated and every "
      "refusal is written exactly as it would be for a real call - only the last step differs. The reply carries "
      "planeId: null and name: null, no plane.changed event is emitted and the document is unchanged. For showing "
      "the result of a pick before it is committed."};
  SchemaField group{"group", group_schema()};
};

// The arguments as the constructions see them.
struct PlaneArguments {
  // A reference and not a copy, so the JSON must outlive this object. create_plane keeps it on the
  // stack and points it at the arguments of the context it was given.
  const json& args;
  // Bound by its default initialiser, so the struct is made from the arguments alone. The short
  // name `f` is used throughout the build functions to reach a field.
  const ConstructPlaneArguments& f = argument_fields<ConstructPlaneArguments>();
  // Says that a key was sent, not that its value is usable: "distance": null under type midplane
  // is still refused as an argument that does not belong there.
  bool given(const ArgumentField& field) const { return field.present(args); }
  // For the four constructions that read no base: point_normal, three_point, coordinates and
  // along_curve. A midplane's bases list counts too, so one test refuses a single base and a list
  // alike.
  bool base_given() const {
    return given(f.bases) || given(f.support.plane) || given(f.support.face) || given(f.support.construction_plane);
  }
  // Falls back to empty text when the field yields no value, so a caller that wants a message of
  // its own for a missing argument must ask given() first. The type is read without that step.
  std::string text(const TextField& field) const { return field.find(args).value_or(std::string()); }
  // NaN for a value that is not a JSON number.
  double number(const NumberField& field) const { return field.find(args).value_or(std::nan("")); }
};

// Arguments that only one construction takes, refused under any other type.
std::optional<Outcome> foreign_argument_refusal(const PlaneArguments& in, const std::string& type) {
  // Only the first key found is named: point and normal sent together under type offset are
  // reported as `point`. The groups are tested in turn, so a call that mixes several hears about
  // the first group alone.
  if ((in.given(in.f.point) || in.given(in.f.normal)) && type != "point_normal") {
    return Outcome::failure(key_point_normal, {{"key", in.given(in.f.point) ? "point" : "normal"}, {"type", type}});
  }
  if (in.given(in.f.points) && type != "three_point") {
    return Outcome::failure(key_three_point, {{"type", type}});
  }
  // origin and direction are a pair that only the coordinates type reads; as above, the first of
  // the two is the one named.
  if ((in.given(in.f.origin) || in.given(in.f.direction)) && type != "coordinates") {
    return Outcome::failure(key_coordinates, {{"key", in.given(in.f.origin) ? "origin" : "direction"}, {"type", type}});
  }
  if ((in.given(in.f.curve) || in.given(in.f.fraction)) && type != "along_curve") {
    return Outcome::failure(key_along_curve, {{"key", in.given(in.f.curve) ? "curve" : "fraction"}, {"type", type}});
  }
  // distance, angle, edge, cylinder and the bases are not looked at here. They are left to the
  // build functions, which word such refusals for their own type.
  return std::nullopt;
}

// Shared by the offset, tangent and angled builders, which then read the result as
// draft.bases.front(). It appends, so the draft must arrive with no bases, as the fresh one from
// create_plane does. On false nothing is added and `refusal` holds the answer.
bool resolve_single_base(const doc::Document& document, const PlaneArguments& in, const MessageTemplate& curved_hint,
                         doc::PlaneDraft& draft, Outcome& refusal) {
  sketch::Support base;
  if (!resolve_support(document, in.args, "A construction plane", curved_hint, base, refusal)) return false;
  draft.bases.push_back(std::move(base));
  return true;
}

// All the build functions keep one contract: nullopt means that draft.frame and the members
// describing this type are filled, while an Outcome is a refusal, after which create_plane drops
// the draft. Arguments of other types are refused before the base is resolved, so a mixed-up call
// is told about the mix-up rather than about an id.
std::optional<Outcome> build_offset(const doc::Document& document, const PlaneArguments& in, doc::PlaneDraft& draft) {
  if (in.given(in.f.bases)) return Outcome::failure(offset_given_bases);
  if (in.given(in.f.angle) || in.given(in.f.edge)) return Outcome::failure(offset_given_angle);
  if (in.given(in.f.cylinder)) return Outcome::failure(offset_given_cylinder);
  Outcome refusal;
  if (!resolve_single_base(document, in, offset_curved_hint, draft, refusal)) return refusal;
  if (!in.given(in.f.distance)) return Outcome::failure(offset_needs_distance);
  const double distance = in.number(in.f.distance);
  // number() gives NaN for a value that is not a number, so this one test stops wrong kinds as
  // well as infinities. It must come before the comparison with zero, which NaN would pass.
  if (!std::isfinite(distance)) return Outcome::failure(offset_distance_not_finite);
  // An exact comparison: -0.0 equals 0.0 and is refused, while an offset as small as 0.001 goes
  // through.
  if (distance == 0.0) return Outcome::failure(offset_distance_zero);
  // From a base at z = 0 facing +Z, a distance of 25 gives the plane z = 25, and -25 gives z =
  // -25.
  draft.frame = sketch::offset_plane(draft.bases.front().frame, distance);
  draft.distance = distance;
  return std::nullopt;
}

// Both bases are resolved in the order sent and kept in the draft. That order carries meaning,
// since the first entry decides which way the new plane's axes point.
std::optional<Outcome> build_midplane(const doc::Document& document, const PlaneArguments& in, doc::PlaneDraft& draft) {
  if (in.given(in.f.distance)) return Outcome::failure(midplane_given_distance);
  if (in.given(in.f.angle) || in.given(in.f.edge)) return Outcome::failure(midplane_given_angle);
  if (in.given(in.f.cylinder)) return Outcome::failure(midplane_given_cylinder);
  if (!in.given(in.f.bases)) return Outcome::failure(midplane_needs_bases);
  const json& entries = in.f.bases.list(in.args);
  // A value that is not an array adds no base and falls through to the count refusal below.
  if (entries.is_array()) {
    for (const json& entry : entries) {
      sketch::Support base;
      Outcome refusal;
      // An entry that is not an object is read as an empty one, so resolve_support treats it as an
      // entry that names nothing. The conditional yields a temporary, which the const reference
      // keeps alive until the end of this pass.
      const json& members = entry.is_object() ? entry : json::object();
      if (!resolve_support(document, members, "Each entry in bases", midplane_curved_hint, base, refusal)) {
        return refusal;
      }
      draft.bases.push_back(std::move(base));
    }
  }
  // Counted after the entries are resolved, so in a list of three with a bad entry the bad entry
  // is reported first. Passing this test is also what makes the two indexed reads below valid.
  if (draft.bases.size() != 2) {
    return Outcome::failure(midplane_needs_two, {{"count", draft.bases.size()}});
  }
  // Writes the result straight into draft.frame. Bases at z = 0 and z = 10 give the plane z = 5;
  // planes that are not parallel come back as impossible, and two that coincide as degenerate,
  // there being no gap to halve.
  switch (sketch::midplane(draft.bases[0].frame, draft.bases[1].frame, draft.frame)) {
    case sketch::FrameStatus::impossible:
      return Outcome::failure(midplane_not_parallel);
    case sketch::FrameStatus::degenerate:
      return Outcome::failure(midplane_same_plane);
    default:
      return std::nullopt;
  }
}

// The base gives the direction to swing from and the cylinder gives the position. The base is
// resolved first, so when both are wrong the base is the one reported.
std::optional<Outcome> build_tangent(const doc::Document& document, const PlaneArguments& in, doc::PlaneDraft& draft) {
  if (in.given(in.f.distance)) return Outcome::failure(tangent_given_distance);
  if (in.given(in.f.bases)) return Outcome::failure(tangent_given_bases);
  if (in.given(in.f.edge)) return Outcome::failure(tangent_given_edge);
  Outcome refusal;
  if (!resolve_single_base(document, in, tangent_curved_hint, draft, refusal)) return refusal;
  if (!in.given(in.f.cylinder)) return Outcome::failure(tangent_needs_cylinder);
  const std::string cylinder = in.text(in.f.cylinder);
  kernel::Face face;
  if (!read_face_argument(document, cylinder, face, refusal)) return refusal;
  // axis_point, axis and radius all feed the construction below, so a cylinder with no axis is
  // refused like any other unsuitable face.
  if (face.surface != "cylinder" || !face.has_axis) {
    return Outcome::failure(tangent_not_cylinder, {{"face", cylinder}, {"surface", surface_kind_message(face)}},
                            {cylinder});
  }
  // Only a missing key means 0. A key that holds something other than a number gives NaN and is
  // refused on the next line instead of being taken as absent.
  const double angle = in.given(in.f.angle) ? in.number(in.f.angle) : 0.0;
  if (!std::isfinite(angle)) return plane_refusal(angle_not_finite, tangent_angle_not_finite_hint);
  // For a base at z = 0 facing +Z and a cylinder of radius 5 running along X at z = 20, angle 0
  // gives the plane z = 25, on the side the base's normal points to. With the axis at z = -5 the
  // same call lands on the base itself, which is the degenerate case. An axis that is not parallel
  // to the base is impossible.
  switch (sketch::tangent_plane(draft.bases.front().frame, face.axis_point, face.axis, face.radius, angle, draft.frame)) {
    case sketch::FrameStatus::impossible:
      return plane_refusal_naming(tangent_axis_crosses, tangent_axis_crosses_hint, {{"cylinder", cylinder}}, {cylinder});
    case sketch::FrameStatus::degenerate:
      return plane_refusal_naming(tangent_on_base, tangent_on_base_hint, {{"cylinder", cylinder}}, {cylinder});
    default:
      break;
  }
  // Stored even when the caller left it out, so the record then says 0.
  draft.angle = angle;
  draft.cylinder = cylinder;
  return std::nullopt;
}

// Checks go base, edge, then angle, and the members that describe the construction are written
// only once the frame has been made.
std::optional<Outcome> build_angle(const doc::Document& document, const PlaneArguments& in, doc::PlaneDraft& draft) {
  if (in.given(in.f.distance)) return Outcome::failure(angled_given_distance);
  if (in.given(in.f.bases)) return Outcome::failure(angled_given_bases);
  if (in.given(in.f.cylinder)) return Outcome::failure(angled_given_cylinder);
  Outcome refusal;
  if (!resolve_single_base(document, in, angled_curved_hint, draft, refusal)) return refusal;
  if (!in.given(in.f.edge)) return Outcome::failure(angled_needs_edge);
  const std::string edge = in.text(in.f.edge);
  Vec3 start;
  Vec3 direction;
  // `start` and `direction` give the line to swing about. The sense of `direction` matters: an
  // edge running the other way would turn the same positive angle to the opposite side.
  if (!resolve_edge_axis(document, edge, start, direction, refusal)) return refusal;
  // There is no default here, unlike for a tangent plane, because an absent angle read as 0 would
  // only lead to the refusal for landing on the base.
  if (!in.given(in.f.angle)) return Outcome::failure(angled_needs_angle);
  const double angle = in.number(in.f.angle);
  if (!std::isfinite(angle)) return plane_refusal(angle_not_finite, angled_angle_not_finite_hint);
  // For a base at z = 0 facing +Z and an edge along +X, 90 degrees by the right-hand rule turns
  // the normal to -Y. The edge has to be parallel to the base, otherwise the result is impossible;
  // a swing that ends on the base is degenerate.
  switch (sketch::angle_plane(draft.bases.front().frame, start, direction, angle, draft.frame)) {
    case sketch::FrameStatus::impossible:
      return plane_refusal_naming(angled_edge_crosses, angled_edge_crosses_hint, {{"edge", edge}}, {edge});
    case sketch::FrameStatus::degenerate:
      return Outcome::failure(angled_on_base);
    default:
      break;
  }
  draft.angle = angle;
  draft.edge = edge;
  return std::nullopt;
}

// Nothing here can come out impossible or degenerate in the way the swung planes can: once the
// point and the edge are resolved, the frame follows directly.
std::optional<Outcome> build_point_normal(const doc::Document& document, const PlaneArguments& in,
                                          doc::PlaneDraft& draft) {
  if (in.given(in.f.distance)) return Outcome::failure(normal_given_distance);
  if (in.given(in.f.angle)) return Outcome::failure(normal_given_angle);
  if (in.given(in.f.edge) || in.given(in.f.cylinder)) {
    return Outcome::failure(normal_given_edge, {{"field", in.given(in.f.edge) ? "edge" : "cylinder"}});
  }
  // Tested before the required arguments, so a call that sends a base and no point is told about
  // the base.
  if (in.base_given()) return Outcome::failure(normal_given_base);
  if (!in.given(in.f.point)) return Outcome::failure(normal_needs_point);
  if (!in.given(in.f.normal)) return Outcome::failure(normal_needs_normal);
  const std::string point = in.text(in.f.point);
  const std::string normal = in.text(in.f.normal);
  Vec3 at;
  Vec3 start;
  Vec3 direction;
  Outcome refusal;
  if (!sketch_point_position(document, point, at, refusal)) return refusal;
  // `start` is filled because resolve_edge_axis gives it, but it is not used: the edge only aims
  // the plane and the point places it, so the edge need not pass anywhere near the point.
  if (!resolve_edge_axis(document, normal, start, direction, refusal)) return refusal;
  draft.frame = sketch::point_normal_plane(at, direction);
  draft.point = point;
  draft.normal = normal;
  return std::nullopt;
}

// 0 when `fraction` is absent; false when a given one is not a finite share from 0 to 1.
bool read_fraction(const PlaneArguments& in, double& fraction) {
  // `fraction` is written even when the result is false, so it may be used only after true. Both
  // ends are allowed: 0 and 1 pass, 1.5 and NaN do not.
  fraction = in.given(in.f.fraction) ? in.number(in.f.fraction) : 0.0;
  return std::isfinite(fraction) && fraction >= 0.0 && fraction <= 1.0;
}

std::optional<Outcome> build_along_curve(const doc::Document& document, const PlaneArguments& in,
                                         doc::PlaneDraft& draft) {
  // Held as pointers to the common base type, since the fields are of different kinds. The base
  // supplies name(), so the refusal quotes the very key that was sent.
  const std::initializer_list<const ArgumentField*> other_types = {&in.f.distance, &in.f.angle, &in.f.edge,
                                                                   &in.f.cylinder};
  for (const ArgumentField* field : other_types) {
    if (in.given(*field)) return Outcome::failure(along_takes_curve, {{"field", field->name()}});
  }
  // "base" is not an argument's key but a choice in the message, which then reads "a base" without
  // quoting a field.
  if (in.base_given()) return Outcome::failure(along_takes_curve, {{"field", "base"}});
  if (!in.given(in.f.curve)) return Outcome::failure(along_needs_curve);
  double fraction = 0.0;
  // Read before the curve is looked up, so a share outside the range is reported even when the
  // curve's id is wrong too.
  if (!read_fraction(in, fraction)) return Outcome::failure(along_fraction_range);
  const std::string curve = in.text(in.f.curve);
  Vec3 place;
  Vec3 tangent;
  Outcome refusal;
  // On a straight edge from {0, 0, 0} to {0, 0, 40}, a fraction of 0.25 gives the place {0, 0, 10}
  // and a tangent along +Z.
  if (!point_along_curve(document, curve, fraction, place, tangent, refusal)) return refusal;
  // The same frame maker as for point_normal: the direction of the curve at that place serves as
  // the normal.
  draft.frame = sketch::point_normal_plane(place, tangent);
  draft.curve = curve;
  // The share is kept next to the curve's id, as 0 when it was left out, so the record tells where
  // along the curve the plane was put.
  draft.fraction = fraction;
  return std::nullopt;
}

// The ids are checked as text first and as positions afterwards, so each later step can rely on
// the earlier one: three entries, then three different ids, then three resolved points.
std::optional<Outcome> build_three_point(const doc::Document& document, const PlaneArguments& in,
                                         doc::PlaneDraft& draft) {
  if (in.given(in.f.distance)) return Outcome::failure(three_given_distance);
  if (in.given(in.f.angle)) return Outcome::failure(three_given_angle);
  if (in.given(in.f.edge) || in.given(in.f.cylinder)) {
    return Outcome::failure(three_given_edge, {{"field", in.given(in.f.edge) ? "edge" : "cylinder"}});
  }
  if (in.base_given()) return Outcome::failure(three_given_base);
  if (!in.given(in.f.points)) return Outcome::failure(three_needs_points);
  std::vector<std::string> points;
  const json& entries = in.f.points.list(in.args);
  if (entries.is_array()) {
    // An entry that is not text still takes a slot, so the count below is the number of entries
    // sent and their order is kept.
    for (const json& entry : entries) points.push_back(entry.is_string() ? entry.get<std::string>() : std::string());
  }
  if (points.size() != 3) return Outcome::failure(three_needs_three, {{"count", points.size()}});
  // The three index pairs cover every pairing of three entries. Naming "vx:1.1" first and last is
  // caught by the pair 0 and 2, and the refusal can quote the id, which a comparison of positions
  // could not do as plainly.
  for (const auto& [a, b] : {std::pair{0, 1}, std::pair{0, 2}, std::pair{1, 2}}) {
    if (points[a] == points[b]) {
      return Outcome::failure(plane_point_named_twice, {{"point", points[a]}}, {points[a]});
    }
  }
  std::array<Vec3, 3> at;
  for (std::size_t i = 0; i < 3; ++i) {
    Outcome refusal;
    // Corners and sketch points go through the same lookup, so they can be mixed; the first point
    // that cannot be resolved gives the answer.
    if (!plane_point_position(document, points[i], at[i], refusal)) return refusal;
  }
  // {0, 0, 0}, {10, 0, 0} and {0, 10, 0} span the plane z = 0 with its X axis along +X. With {20,
  // 0, 0} as the third point all three are in line, which is degenerate; two points in one place
  // are impossible.
  switch (sketch::three_point_plane(at[0], at[1], at[2], draft.frame)) {
    case sketch::FrameStatus::impossible:
      // All three ids are listed because the status does not say which two of them coincide.
      return Outcome::failure(three_coincide, json::object(), points);
    case sketch::FrameStatus::degenerate:
      return Outcome::failure(three_collinear, json::object(), points);
    default:
      break;
  }
  // Moved only now, because the refusals above still need the ids.
  draft.points = std::move(points);
  return std::nullopt;
}

// Takes the context where the others take the document: it looks nothing up in the model, and
// read_vector_argument needs the context.
std::optional<Outcome> build_coordinates(const Context& context, const PlaneArguments& in, doc::PlaneDraft& draft) {
  if (in.given(in.f.distance)) return Outcome::failure(numbers_given_distance);
  if (in.given(in.f.angle)) return Outcome::failure(numbers_given_angle);
  if (in.given(in.f.edge) || in.given(in.f.cylinder)) {
    return Outcome::failure(numbers_given_edge, {{"field", in.given(in.f.edge) ? "edge" : "cylinder"}});
  }
  if (in.base_given()) return Outcome::failure(numbers_given_base);
  if (!in.given(in.f.origin)) {
    return Outcome::failure(numbers_needs_origin, {{"example", "{\"x\": 0, \"y\": 0, \"z\": 10}"}});
  }
  if (!in.given(in.f.direction)) {
    return Outcome::failure(numbers_needs_direction, {{"example", "{\"x\": 0, \"y\": 0, \"z\": 1}"}});
  }
  Vec3 origin;
  Vec3 direction;
  Outcome refusal;
  // Both keys are known to be present by now, so a refusal here concerns the value sent and not
  // its absence.
  if (!read_vector_argument(context, in.f.origin, origin, refusal)) return refusal;
  if (!read_vector_argument(context, in.f.direction, direction, refusal)) return refusal;
  // The length is measured before the vector is used as a normal: {0, 0, 1e-8} is refused, while
  // {0, 0, 0.001} aims the plane just as {0, 0, 1} does.
  if (std::sqrt(dot3(direction, direction)) < 1e-7) {
    return Outcome::failure(numbers_direction_short);
  }
  // Nothing else goes into the draft, since the origin and the direction are already contained in
  // the frame and there is no entity to remember.
  draft.frame = sketch::point_normal_plane(origin, direction);
  return std::nullopt;
}

// The construction a type names; a type outside the eight takes the offset one, though the
// schema's enum keeps such a type from arriving.
std::optional<Outcome> run_plane_construction(const Context& context, const doc::Document& document,
                                              const PlaneArguments& in, doc::PlaneDraft& draft) {
  // A reference into the draft that the build functions then fill, so they must leave draft.type
  // as it is.
  const std::string& type = draft.type;
  if (type == "midplane") return build_midplane(document, in, draft);
  if (type == "angle") return build_angle(document, in, draft);
  if (type == "tangent") return build_tangent(document, in, draft);
  if (type == "point_normal") return build_point_normal(document, in, draft);
  if (type == "three_point") return build_three_point(document, in, draft);
  if (type == "coordinates") return build_coordinates(context, in, draft);
  if (type == "along_curve") return build_along_curve(document, in, draft);
  // Offset is the branch without a test of its own, so a type that matches none of the names above
  // ends up here.
  return build_offset(document, in, draft);
}

// The stored form of a draft, for a preview to describe what a real run would store.
doc::ConstructionPlane previewed_plane(const doc::PlaneDraft& draft) {
  // Copied member by member. A member added to PlaneDraft needs a line here as well, or a preview
  // would leave out something that the real reply shows. Name and number stay unset, because
  // nothing has been created.
  doc::ConstructionPlane plane;
  plane.type = draft.type;
  plane.bases = draft.bases;
  plane.distance = draft.distance;
  plane.angle = draft.angle;
  plane.edge = draft.edge;
  plane.cylinder = draft.cylinder;
  plane.point = draft.point;
  plane.normal = draft.normal;
  plane.points = draft.points;
  plane.curve = draft.curve;
  plane.fraction = draft.fraction;
  plane.frame = draft.frame;
  return plane;
}

// Control runs in one line: arguments that belong elsewhere, the construction itself, the position
// check, then either the preview or the store. Up to the store only the local draft changes, so a
// refusal at any step leaves nothing to undo.
Outcome create_plane(Context& context) {
  DocumentSlot& slot = context.document_slot();
  doc::Document& document = *slot.document;
  const PlaneArguments in{context.args};
  doc::PlaneDraft draft;
  draft.type = in.text(in.f.type);
  // Comes before the construction, so a call with the wrong type for its arguments is pointed at
  // the right type instead of being told what the wrong one lacks.
  if (std::optional<Outcome> refusal = foreign_argument_refusal(in, draft.type)) return std::move(*refusal);
  if (std::optional<Outcome> refusal = run_plane_construction(context, document, in, draft)) return std::move(*refusal);
  // One check on the finished frame serves all eight constructions, so no build function has to
  // limit where its plane ends up. It stands ahead of the preview branch so that a preview is
  // refused like a real call.
  if (std::optional<Outcome> refusal = refuse_plane_outside_volume(draft.frame)) return std::move(*refusal);

  // The draft is only copied on this path; the move that empties it comes further down.
  if (in.f.preview.read(in.args)) {
    return preview_reply(describe_construction_plane(document, previewed_plane(draft)), "planeId");
  }
  // This is the step that changes the document. The draft is moved from here, so the reply is
  // written from the stored plane.
  const std::uint64_t number =
      document.add_construction_plane(with_creation_texts(std::move(draft), context, in.f.name));
  const doc::ConstructionPlane& plane = *document.find(doc::PlaneNumber{number});
  // The same describing function serves the preview, so both replies have one layout.
  return created_reply(describe_construction_plane(document, plane), "planeId", "plane.changed");
}

json construct_plane_schema() {
  // Every field has to be listed by hand, the support member as its three parts. One that is
  // forgotten would still be read by the build functions but would not appear in the schema.
  const auto& f = argument_fields<ConstructPlaneArguments>();
  return object_schema({f.type, f.support.plane, f.support.face, f.support.construction_plane, f.origin, f.direction,
                        f.edge, f.cylinder, f.point, f.normal, f.points, f.curve, f.fraction, f.angle, f.distance,
                        f.bases, f.name, f.preview, f.group});
}

}  // namespace construct_plane_detail

CommandDef construct_plane() {
  using namespace construct_plane_detail;
  // create_plane uses slot.document without testing it and so relies on needs_document. Previews
  // pass through this same recorded command, told apart only inside the handler.
  return {
      .name = "construct.plane",
      .summary = "Create a construction plane. It carries a frame exactly as a sketch does, and anything that takes a "
                 "plane \u2014 sketch.new today \u2014 takes it by ID. The frame is resolved once and stored; "
                 "query.plane's baseIssue says later whether what it was built from is still there.",
      .schema = construct_plane_schema(),
      .handler = create_plane,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
