// query.mounting_features: the holes, bosses and flats of one body and the patterns its holes
// make, so that mounting a motor, a board or a bearing to it is one read.
#include <algorithm>
#include <optional>
#include <string>

#include "analysis/mounting_features.hpp"
#include "analysis_commands.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "document/document.hpp"
#include "kelvo/step_snap.hpp"
#include "modelling/new_body_reply.hpp"
#include "mounting_replies.hpp"
#include "tolerance_field.hpp"

namespace kelvo::bus {
namespace query_mounting_features_detail {

using analysis::RoundFeature;

// Handed to find_faced_body() with the hint below. A wire body has no faces, so it is refused
// there, before any detection runs.
constexpr MessageTemplate wire_body{"wire_body.mounting_features",
                                    "{id} is a wire body - curves with no faces and no enclosed material. A curve has "
                                    "no holes, bosses or faces to mount by."};
constexpr MessageTemplate wire_body_hint{"wire_body_hint.mounting_features",
                                         "Ask about a solid or a sheet. query.edges lists a wire body's curve."};

// One tolerance governs every comparison the detection makes, from equal diameters to holes on one
// circle, so raising it to pair two sizes also loosens the patterns.
struct MountingFeaturesArguments {
  TextField body{"body",
                 "The part to read, e.g. \"bd:1\" - an exact solid or sheet. A scan (a mesh body) is read after "
                 "body.from_mesh converts it. query.tree lists the bodies this document holds.",
                 {.required = true}};
  NumberField tolerance = tolerance_field(
      "How far, in millimetres, two sizes or positions may differ and still count as equal - equal hole diameters, an "
      "axis ending on a face, equal spacings, holes on one line or one circle. Leave it out for 0.01 mm (a vendor's "
      "model is often rounded to a hundredth); the reply says what was used.");
};

// Turns the relation round: each feature knows the flats it touches, and this collects the
// features that touch one given flat. With holes set it looks at the openings, otherwise at what a
// boss stands on.
json face_list(const doc::Body& body, const std::vector<RoundFeature>& features, std::uint64_t flat, bool holes) {
  json ids = json::array();
  for (const RoundFeature& feature : features) {
    const std::vector<analysis::FaceContact>& contacts = holes ? feature.openings : feature.stands_on;
    // Asking whether any contact matches lists a feature once, even if it meets the flat more than
    // once. A hole on face 7 with openings on faces 2 and 5 is listed under flats 2 and 5 and not
    // under flat 3.
    if (std::any_of(contacts.begin(), contacts.end(), [&](const auto& contact) { return contact.face == flat; })) {
      // The id added is that of the feature's own cylindrical face, which is the key that finds
      // its row in "holes" or "bosses".
      ids.push_back(body.face_id(feature.face));
    }
  }
  // A flat with nothing on it gives an empty array, not null.
  return ids;
}

// Line, grid and circle are tested independently, so one pattern can carry several of them. Four
// holes on a 31 mm square fit a grid of 2 by 2 with both spacings 31, and also a circle of
// diameter 31 times the square root of 2, about 43.84.
json pattern_json(const doc::Body& body, const analysis::HolePattern& pattern) {
  json holes = json::array();
  // The pattern holds face numbers; they are turned into the body's face ids so that they match
  // the "face" of the hole rows.
  for (std::uint64_t face : pattern.holes) holes.push_back(body.face_id(face));
  // Each arrangement starts as null and is replaced only if it fits, so all three keys are present
  // in every pattern.
  json line = nullptr;
  if (pattern.line) {
    line = {{"direction", point3_to_json_snapped(pattern.line->direction, 1e-12)},
            {"length", snap_to_step(pattern.line->length, 1e-9)},
            {"spacing", pattern.line->spacing ? json(snap_to_step(*pattern.line->spacing, 1e-9)) : json(nullptr)}};
  }
  json grid = nullptr;
  if (pattern.grid) {
    grid = {{"direction", point3_to_json_snapped(pattern.grid->direction, 1e-12)},
            {"columns", pattern.grid->columns},
            {"rows", pattern.grid->rows},
            {"spacing", snap_to_step(pattern.grid->spacing, 1e-9)},
            {"rowSpacing", snap_to_step(pattern.grid->row_spacing, 1e-9)}};
  }
  json circle = nullptr;
  if (pattern.circle) {
    circle = {{"centre", point3_to_json_snapped(pattern.circle->centre, 1e-9)},
              {"diameter", snap_to_step(pattern.circle->diameter, 1e-9)},
              {"angle", pattern.circle->angle ? json(*pattern.circle->angle) : json(nullptr)}};
  }
  return {{"holes", std::move(holes)},
          {"count", pattern.holes.size()},
          {"diameter", snap_to_step(pattern.diameter, 1e-9)},
          {"direction", point3_to_json_snapped(pattern.direction, 1e-12)},
          {"line", std::move(line)},
          {"grid", std::move(grid)},
          {"circle", std::move(circle)}};
}

// Two stages: the kernel is read once into plain cylinders and flats, and the detection then works
// on those lists alone. Changes to what counts as a hole or a pattern belong in the second stage.
Outcome read_mounting_features(Context& context) {
  const MountingFeaturesArguments& fields = argument_fields<MountingFeaturesArguments>();
  const std::string id = fields.body.find(context.args).value_or("");
  std::optional<Outcome> refusal;
  const doc::Body* body = find_faced_body(*context.document_slot().document, id, wire_body, wire_body_hint, refusal);
  // A null body comes with a filled `refusal`; the dereference depends on that pairing.
  if (!body) return std::move(*refusal);
  // The default is settled here and used both for the detection and in the reply, so the tolerance
  // reported is the one applied.
  const double tolerance = fields.tolerance.find(context.args).value_or(kDefaultFeatureTolerance);
  analysis::MountingFaces faces;
  kernel::KernelError error;
  // The body must have passed find_faced_body() first, because brep_solid() asks for exact
  // geometry. If the faces cannot be read the command stops, since an incomplete list would look
  // like a part with fewer holes.
  if (!analysis::collect_mounting_faces(body->brep_solid(), faces, error)) return refuse_kernel_error(error);
  const analysis::MountingFeatures found = analysis::detect_mounting_features(faces.cylinders, faces.flats, tolerance);

  json holes = json::array();
  // Hole and boss rows go through the same writer. query.recognize_features uses it for its plain
  // holes too, so a change to that writer shows in both commands.
  for (const RoundFeature& hole : found.holes) holes.push_back(round_feature_to_json(*body, hole));
  json bosses = json::array();
  for (const RoundFeature& boss : found.bosses) bosses.push_back(round_feature_to_json(*body, boss));
  json flats = json::array();
  // The flats are written after detection because each one searches the finished hole and boss
  // lists. That makes the work grow with flats times features.
  for (const analysis::FlatFace& flat : found.flats) {
    flats.push_back({{"face", body->face_id(flat.face)},
                     {"normal", point3_to_json_snapped(flat.normal, 1e-12)},
                     {"origin", point3_to_json_snapped(flat.centroid, 1e-9)},
                     {"area", snap_to_step(flat.area, 1e-9)},
                     {"holes", face_list(*body, found.holes, flat.face, true)},
                     {"bosses", face_list(*body, found.bosses, flat.face, false)}});
  }
  json patterns = json::array();
  for (const analysis::HolePattern& pattern : found.patterns) patterns.push_back(pattern_json(*body, pattern));
  // The four lists are always in the reply, empty when nothing was found, so no finding is still a
  // success.
  return Outcome::success({{"body", id},
                           {"units", "mm"},
                           {"tolerance", tolerance},
                           {"holes", std::move(holes)},
                           {"bosses", std::move(bosses)},
                           {"flats", std::move(flats)},
                           {"patterns", std::move(patterns)}});
}

}  // namespace query_mounting_features_detail

// Supplies the definition for the handler above. It sets no representations of its own, unlike the
// mirror-plane query, and the handler reads exact faces.
CommandDef query_mounting_features() {
  using namespace query_mounting_features_detail;
  const MountingFeaturesArguments& fields = argument_fields<MountingFeaturesArguments>();
  return {
      .name = "query.mounting_features",
      .summary =
          "What can this part be mounted by? Lists a body's HOLES, BOSSES, FLATS and the PATTERNS its holes make, so "
          "mounting a motor, a board or a bearing is one read - for example four 3.2 mm holes on a 31 mm square round "
          "a 22 mm boss, on the front face. A hole or a boss is a cylindrical face that goes all the way round: a hole "
          "with the material outside it, a boss (a pin, a shaft, a pilot) with the material inside; a fillet or a "
          "slot's rounded end is neither, and coaxial rounds (a counterbore, a stepped shaft) are separate rows. Each "
          "hole and boss has its face, diameter, direction (a unit vector, its largest component positive), start and "
          "end (the ends of its axis, in that direction) and depth or height; a hole's openings are the flat faces it "
          "opens onto, each with at (where its axis meets that face: the centre for a matching hole or a sketch "
          "circle), and through is true when it opens at both ends; a boss's standsOn is the flat it rises from, "
          "given the same way. flats is every planar face, largest first, with its outward normal, origin (its "
          "centroid), area and the holes and bosses on it. patterns groups holes of equal diameter on parallel axes, "
          "two or more, and reports every arrangement that is true of them: line (direction, length, and spacing when "
          "equal), grid (direction, columns, rows, spacing, rowSpacing) and circle (centre, the pitch-circle "
          "diameter, and angle when equally spaced); four holes on a square come back as both a grid and a circle; an "
          "arrangement that does not fit is null. Not recognised: countersinks (cones), slots, threads (query.features "
          "has a hole feature's thread) and a bore split into separate faces. For the gap between two parts use "
          "query.interference (do they share material?) and query.measure on the two bodies (how far apart?). Lengths "
          "are millimetres, Z-up; nothing is changed, nothing is recorded: this is a read.",
      .schema = object_schema({fields.body, fields.tolerance}),
      .readOnly = true,
      .handler = read_mounting_features,
      .command_class = CommandClass::other,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
