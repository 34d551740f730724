// query.recognize_features: a body, typically one imported with no recipe, read back as the holes,
// counterbores, countersinks, slots, fillets and chamfers a person would have modelled, with every
// face no rule explains.
#include <optional>
#include <string>

#include "analysis/feature_recognition.hpp"
#include "analysis_commands.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "bus/session/pending_work.hpp"
#include "document/document.hpp"
#include "kelvo/step_snap.hpp"
#include "modelling/new_body_reply.hpp"
#include "mounting_replies.hpp"
#include "tolerance_field.hpp"

namespace kelvo::bus {
namespace query_recognize_features_detail {

// Passed with its hint to find_faced_body(), so a wire body is turned away before the face and
// edge lists are collected.
constexpr MessageTemplate wire_body{"recognize_features.wire_body",
                                    "{id} is a wire body - curves with no faces and no enclosed material. A curve has "
                                    "no holes, fillets or chamfers to recognise."};
constexpr MessageTemplate wire_body_hint{"recognize_features.wire_body_hint",
                                         "Ask about a solid or a sheet. query.edges lists a wire body's curve."};

// Both the schema and recognize() use these fields. The tolerance is applied when features are
// recognised, not when faces and edges are collected, so it changes how faces are grouped and not
// how many are counted.
struct RecognizeFeaturesArguments {
  TextField body{"body",
                 "The body to read, e.g. \"bd:1\" - an exact solid or sheet, typically one import.step made (a body "
                 "with no recipe). A scan (a mesh body) is read after body.from_mesh converts it. query.tree lists the "
                 "bodies this document holds.",
                 {.required = true}};
  NumberField tolerance = tolerance_field(
      "How far, in millimetres, two sizes or positions may differ and still count as equal - a hole's axis ending on "
      "a face, a chamfer's two edges being equal. Leave it out for 0.01 mm (a vendor's model is often rounded to a "
      "hundredth); the reply says what was used.");
};

// Snaps to steps of 1e-9 and converts nothing. That is why the rows below can also pass angles in
// degrees through it.
double mm(double value) { return snap_to_step(value, 1e-9); }
// Positions take the same 1e-9 step as lengths, so a coordinate and a distance to it are written
// equally finely.
json point(const Vec3& p) { return point3_to_json_snapped(p, 1e-9); }
// Unit vectors get a step a thousand times finer than points: their components are at most 1, and
// an error in one grows with the distance it is followed along.
json direction(const Vec3& d) { return point3_to_json_snapped(d, 1e-12); }

// Null means nothing closes the hole. A present bottom names its face and the kind of surface, so
// the two cases differ by more than an empty field.
json bottom_json(const doc::Body& body, const std::optional<analysis::HoleBottom>& bottom) {
  if (!bottom) return nullptr;
  return {{"face", body.face_id(bottom->face)}, {"kind", bottom->kind}};
}

// Keeps the order of the numbers given; an empty list becomes an empty array.
json ids_json(const doc::Body& body, const std::vector<std::uint64_t>& faces) {
  json ids = json::array();
  for (std::uint64_t face : faces) ids.push_back(body.face_id(face));
  return ids;
}

// A counterbored or a countersunk hole: its head's face, the shank and the hole beneath the head
// are written alike; only how the head is cut differs.
template <typename HeadedHole>
json headed_hole_json(const doc::Body& body, const HeadedHole& row, const char* head) {
  // Works for any row type that has these member names, which the counterbore and countersink rows
  // share. Renaming a member in one of them stops the template compiling. Fields that belong to
  // one kind alone are added by the caller.
  return {{"face", body.face_id(row.face)},
          {"shank", body.face_id(row.shank)},
          {"head", head},
          {"diameter", mm(row.diameter)},
          {"headDiameter", mm(row.head_diameter)},
          {"depth", mm(row.depth)},
          {"direction", direction(row.direction)},
          {"entry", point(row.entry)},
          {"through", row.through},
          {"openings", face_contacts_to_json(body, row.openings)},
          {"bottom", bottom_json(body, row.bottom)}};
}

// Writes the seven lists of one recognition. Each list is created even when it stays empty, and
// the body is needed throughout because the findings hold face numbers that only it can turn into
// ids.
json recognized_json(const doc::Body& body, const analysis::RecognizedFeatures& found) {
  json holes = json::array();
  for (const analysis::RecognizedHole& hole : found.holes) {
    // Starts from the row query.mounting_features writes and adds the bottom, so the shared fields
    // cannot drift apart between the two commands.
    json row = round_feature_to_json(body, hole.bore);
    row["bottom"] = bottom_json(body, hole.bottom);
    holes.push_back(std::move(row));
  }
  json counterbores = json::array();
  for (const analysis::CounterboreFeature& row : found.counterbores) {
    json written = headed_hole_json(body, row, "counterbore");
    // The step is the flat ring between the wide bore and the shank, a face that a countersink
    // does not have, so it is added here and not in the shared writer.
    written["step"] = body.face_id(row.step);
    written["headDepth"] = mm(row.head_depth);
    counterbores.push_back(std::move(written));
  }
  json countersinks = json::array();
  for (const analysis::CountersinkFeature& row : found.countersinks) {
    json written = headed_hole_json(body, row, "countersink");
    // An angle in degrees, snapped but not converted. It is the full included angle: a 90-degree
    // countersink is written as 90, not as the 45 degrees between its side and its axis.
    written["headAngle"] = mm(row.head_angle);
    written["sinkDepth"] = mm(row.sink_depth);
    countersinks.push_back(std::move(written));
  }
  json slots = json::array();
  for (const analysis::SlotFeature& row : found.slots) {
    // A slot has exactly two ends and two walls, so each pair is built by index. Width is the end
    // diameter and length runs from tip to tip, so a slot 6 wide and 20 long has its centres 14
    // apart, not 20. json::array states outright that the centres are a list, leaving nothing to
    // the library's reading of nested braces.
    slots.push_back({{"ends", ids_json(body, {row.ends[0], row.ends[1]})},
                     {"walls", ids_json(body, {row.walls[0], row.walls[1]})},
                     {"width", mm(row.width)},
                     {"length", mm(row.length)},
                     {"depth", mm(row.depth)},
                     {"centres", json::array({point(row.centres[0]), point(row.centres[1])})},
                     {"direction", direction(row.direction)},
                     {"through", row.through},
                     {"bottom", bottom_json(body, row.bottom)}});
  }
  json fillets = json::array();
  for (const analysis::FilletFeature& row : found.fillets) {
    // "concave" has three answers: true, false, and null when the analysis gave none. Folding null
    // into false would report an undecided fillet as one on an outside edge. "blends" varies in
    // length, as a fillet may run into more than two faces.
    fillets.push_back({{"face", body.face_id(row.face)},
                       {"surface", row.surface},
                       {"radius", mm(row.radius)},
                       {"turn", mm(row.turn)},
                       {"concave", row.concave ? json(*row.concave) : json(nullptr)},
                       {"blends", ids_json(body, row.blends)}});
  }
  json chamfers = json::array();
  for (const analysis::ChamferFeature& row : found.chamfers) {
    // Each side keeps its own distance because a chamfer need not be symmetric: one that takes 2
    // mm off one face and 3 mm off the other has the entries 2 and 3, each beside the face it was
    // measured on.
    json between = json::array();
    for (const analysis::ChamferSide& side : row.between) {
      between.push_back({{"face", body.face_id(side.face)}, {"distance", mm(side.distance)}});
    }
    chamfers.push_back({{"face", body.face_id(row.face)},
                        {"between", std::move(between)},
                        {"angle", mm(row.angle)},
                        {"length", mm(row.length)},
                        {"width", mm(row.width)}});
  }
  json unexplained = json::array();
  // Carries the faces left over, so that a caller can tell a fully explained body from one whose
  // shapes fit no rule. Dropping this list would make the two look the same.
  for (const analysis::UnexplainedFace& face : found.unexplained) {
    unexplained.push_back({{"face", body.face_id(face.face)}, {"surface", face.surface}});
  }
  // The local lists are moved into the reply, so none of them may be read after this point.
  return {{"holes", std::move(holes)},           {"counterbores", std::move(counterbores)},
          {"countersinks", std::move(countersinks)}, {"slots", std::move(slots)},
          {"fillets", std::move(fillets)},       {"chamfers", std::move(chamfers)},
          {"unexplained", std::move(unexplained)}};
}

// Runs in the order that lets each step trust the one before: a body with faces, then its
// collected lists, then recognition over those lists. It reads the arguments and the document and
// keeps nothing between calls.
Outcome recognize(Context& context) {
  const RecognizeFeaturesArguments& fields = argument_fields<RecognizeFeaturesArguments>();
  const std::string id = fields.body.find(context.args).value_or("");
  std::optional<Outcome> refusal;
  const doc::Body* body = find_faced_body(*context.document_slot().document, id, wire_body, wire_body_hint, refusal);
  // Depends on find_faced_body() setting `refusal` whenever it returns null.
  if (!body) return std::move(*refusal);
  const double tolerance = fields.tolerance.find(context.args).value_or(kDefaultFeatureTolerance);
  analysis::FeatureLists lists;
  kernel::KernelError error;
  // A failed collection is refused outright. Going on with partial lists would drop faces from
  // both the findings and "unexplained", and the reply would look complete.
  if (!analysis::collect_feature_lists(body->brep_solid(), lists, error)) return refuse_kernel_error(error);
  // The recognition result is a temporary that lasts until recognized_json() returns, which is
  // long enough because the JSON keeps ids and numbers rather than references to it.
  json reply = recognized_json(*body, analysis::recognize_features(lists.faces, lists.edges, lists.mounting, tolerance));
  // The remaining keys are added to the object that already holds the seven lists, so a new key
  // must not reuse one of their names or it would overwrite that list.
  reply["body"] = id;
  reply["units"] = "mm";
  reply["tolerance"] = tolerance;
  // Counted from the collected faces and not from the findings. One row can use several faces, as
  // a slot does with its ends and walls, so adding up rows does not give this number.
  reply["faces"] = lists.faces.size();
  return Outcome::success(std::move(reply));
}

}  // namespace query_recognize_features_detail

// The handler goes in wrapped by handled_in_copy, where the other queries here pass theirs bare.
// recognize() should therefore keep to what its context gives it and hold no shared state.
CommandDef query_recognize_features() {
  using namespace query_recognize_features_detail;
  const RecognizeFeaturesArguments& fields = argument_fields<RecognizeFeaturesArguments>();
  return {
      .name = "query.recognize_features",
      .summary =
          "What features was this body made with? Reads a body, typically one import.step brought in with no recipe, "
          "back as the HOLES, COUNTERBORES, COUNTERSINKS, SLOTS, FILLETS and CHAMFERS a person would have modelled, "
          "and lists every face no rule explains, so an empty finding never means \"all recognised\". holes: each "
          "plain round bore, the hole rows of query.mounting_features with the same arithmetic: face, diameter, "
          "direction, start, end, depth, through (open at both ends), openings (the flat faces it opens onto, each "
          "with at, its centre on that face) and bottom (for a blind hole the face closing it and its kind, flat, or "
          "cone for a drill point; null when nothing closes it squarely). counterbores: a bore whose mouth is a wider "
          "coaxial bore closed by a flat step, as one row spelled the way feature.hole takes it: head \"counterbore\", "
          "diameter (the shank's), headDiameter, headDepth (the step, from the entry plane), depth (where the shank's "
          "bore ends, from the same plane), with face (the head's bore), shank, step, direction (into the material), "
          "entry (the mouth's centre on the entry plane), through, openings and bottom. countersinks: a bore whose "
          "mouth is a whole-turn cone on its axis: head \"countersink\", diameter, headDiameter (the rim), headAngle "
          "(the cone's included angle in degrees), sinkDepth (the cone's own depth, the number feature.hole derives), "
          "depth, face (the cone), shank, direction, entry, through, openings and bottom. slots: two concave half "
          "cylinders of one radius on parallel axes, each running smoothly into the same two parallel flat walls: "
          "ends and walls (their faces), width (the diameter), length (tip to tip), depth, centres (the two end arcs' "
          "centres on the entry plane, the points sketch.draw takes for its type \"slot\"), direction (into the "
          "material), through and bottom (the flat floor, or null). fillets: each partial cylinder or torus running "
          "smoothly into two or more other faces, with its face, surface, radius (a torus's tube radius), turn (its "
          "arc in degrees, 90 for a quarter round), concave (true in an inside corner, false for a round over an "
          "outside edge) and blends (the faces it runs into). chamfers: each flat strip creased to two flat faces "
          "along parallel straight edges of equal length, with its face, between (the two faces, each with its "
          "distance from the virtual edge where their planes would have met, the numbers feature.chamfer takes), "
          "angle (between those two faces' normals), length and width. unexplained: every other face with its "
          "surface word, the body's own outer flats included: the stock the features were cut from is not a feature "
          "this read names. faces is the body's face count. Limits: a counterbore whose head does not open onto a "
          "flat face is not a counterbore; a countersink on a counterbore is a countersink and a hole; an arc slot, "
          "or a slot whose end arcs are split into several faces, is not a slot, and its half-cylinder ends read as "
          "180-degree fillets; a bore split into separate faces is not a hole; a variable-radius blend, a corner "
          "patch where fillets meet and a sphere are unexplained. Lengths are millimetres, angles degrees, Z up; "
          "nothing is changed and nothing is recorded: this is a read.",
      .schema = object_schema({fields.body, fields.tolerance}),
      .readOnly = true,
      .handler = handled_in_copy(recognize),
      .command_class = CommandClass::other,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
