// feature.patch: a closed boundary filled with a new sheet of one face. The boundary is a sheet's
// free edges, which the patch may meet tangent or with matching curvature, or a closed ring of one
// sketch's curves. The patch is made beside the sheet, never sewn onto it: joining is the stitch's.
#include <algorithm>
#include <utility>
#include <vector>

#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/refusals.hpp"
#include "direct_edit_commands.hpp"
#include "document/document.hpp"
#include "kelvo/entity_id.hpp"
#include "bus/command/kernel_error_json.hpp"
#include "kernel/patch.hpp"
#include "modelling/body_edit_support.hpp"
#include "modelling/curve_chains.hpp"
#include "modelling/direct_edit_frame.hpp"
#include "modelling/entity_lookups.hpp"
#include "modelling/entity_sentences.hpp"
#include "modelling/geometry_arguments.hpp"
#include "modelling/new_body_reply.hpp"
#include "modelling/profile_arguments.hpp"
#include "modelling/sketch_references.hpp"
#include "modelling/topology_reference.hpp"

namespace kelvo::bus {
namespace feature_patch_detail {

// Shared by the refusals for two boundaries and for none, so it describes both `edges` and
// `curves`.
constexpr MessageTemplate boundary_hint{
    "sketch.both_edges_curves_given.hint",
    "Name a SHEET body's free boundary edges in `edges` (query.edges lists them), or a closed ring of one sketch's "
    "curves in `curves`."};
constexpr MessageTemplate both_boundaries{"sketch.both_edges_curves_given",
                                          "Both `edges` and `curves` were given, and a patch fills exactly one "
                                          "boundary."};
constexpr MessageTemplate no_boundary{"sketch.patch_needs_boundary_neither",
                                      "A patch needs a boundary, and neither `edges` nor `curves` was given."};
constexpr Refusal both_continuities{
    ErrorCode::invalid_argument, "sketch.both_continuity_continuities_given",
    "Both `continuity` and `continuities` were given.",
    "`continuity` is one word for the whole boundary; `continuities` is one word per entry in `edges`. Send at most "
    "one of the two."};
constexpr Refusal continuities_with_curves{
    ErrorCode::invalid_argument, "sketch.continuities_index_aligned_edges",
    "`continuities` is index-aligned with `edges`, and this patch's boundary is `curves`.",
    "A chain is walked from the set rather than indexed, so a per-edge list has nothing to align with \u2014 and a "
    "`curves` boundary is G0 by construction, so no continuity word is needed at all."};
constexpr Refusal tangent_to_curves{
    ErrorCode::invalid_argument, "sketch.g1_g2_need_neighbouring",
    "G1 and G2 need a neighbouring surface to be tangent to, and a sketch curve has none.",
    "A `curves` boundary is G0 by construction. For tangency, patch a sheet's own free boundary edges via `edges` "
    "\u2014 each edge's owning face is what the patch runs tangent to."};
constexpr MessageTemplate rail_not_curve_hint{
    "sketch.not_curve_id.hint_sketch",
    "A rail is a sketch curve, e.g. \"cu:1.4\" \u2014 the surface passes through it where it lies. query.sketch lists "
    "a sketch's curves."};
constexpr MessageTemplate not_edge_hint{
    "id_text.not_edge.hint_sketch", "An edge is \"eg:<body>.<edge>\", e.g. \"eg:1.2\". query.edges lists a body's edges."};
// The first entry answers a body without exact geometry, the second a wire body. read_edges hands
// the pair to exact_faces_of, which picks the one that applies.
constexpr RepresentationRefusals patch_refusals{
    {"not_exact.patch",
     "{id} is a {representation, select, mesh {mesh} subdiv {subdiv} field {field} other {non-exact}} body - it holds "
     "no exact faces or edges. A patch's `edges` boundary names a SHEET body's free edges."},
    {"wire_body.patch",
     "{id} is a wire body - curves with no faces and no enclosed material. A patch's `edges` boundary names a SHEET "
     "body's free edges, and a curve's edge bounds no face."}};
constexpr Refusal solid_owner{
    ErrorCode::invalid_argument, "sketch.solid_patch_edges_boundary",
    "{owner} is a solid \u2014 a patch's `edges` boundary names a SHEET body's free edges.",
    "A sheet's tree row carries \"sheet\": true (feature.unstitch takes a solid apart into sheets). To fill a closed "
    "sketch ring instead, use `curves`."};
constexpr Refusal edge_of_other_body{
    ErrorCode::invalid_argument, "sketch.edge_belongs_patch_boundary",
    "Edge {edge} belongs to {owner}, and this patch's boundary is already on {body}.",
    "A patch's boundary edges come from ONE sheet body. To bridge two bodies, feature.stitch them first."};
constexpr MessageTemplate edge_missing_hint{"body_edge.missing.hint_sketch", "Call query.edges for its live edge IDs."};
constexpr Refusal interior_seam{
    ErrorCode::invalid_argument, "sketch.interior_seam_two_faces",
    "{edge} is an interior seam \u2014 two faces share it, so there is no opening for a patch to fill there.",
    "A patch's boundary is the sheet's FREE edges \u2014 a rim shared by nothing else. query.edges lists the body's "
    "edges."};
constexpr Refusal continuities_count{
    ErrorCode::invalid_argument, "sketch.continuities_entries_edges", "`continuities` has {count} entries for {count2} edges.",
    "`continuities` is index-aligned with `edges` \u2014 one G0/G1/G2 word per edge, in the same order."};
constexpr MessageTemplate open_ring_ends{
    "sketch.patch_open_ring_ends",
    "The boundary does not close into one ring: {count, plural, one {{last} has an end that meets nothing} =2 {{rest} "
    "and {last} have ends that meet nothing} other {{rest} and {last} have ends that meet nothing}}{shared, select, "
    "yes { or meet more than one other} other {}}."};
// Used when the kernel names no particular edge, so its own message stands in as the reason.
constexpr MessageTemplate open_ring{"patch.open_ring", "The boundary does not close into one ring \u2014 {reason}."};
constexpr MessageTemplate open_ring_edges_hint{
    "patch.open_ring.hint.edges",
    "Name every edge of ONE closed loop in `edges` \u2014 a loop meets each of its endpoints exactly twice, and "
    "query.edges lists a sheet's edges."};
constexpr MessageTemplate open_ring_curves_hint{
    "patch.open_ring.hint.curves",
    "Close the ring in the sketch \u2014 every curve's end meeting the next; a coincident constraint on the two ends "
    "is what joins one curve to the next, and query.profiles' openChains names every gap \u2014 or name only the "
    "curves of one closed loop."};
constexpr MessageTemplate continuity_unmet_hint{
    "patch.continuity_unmet.hint",
    "Ask for `continuity: \"G0\"` to fill it flat, or add a `points` entry off the boundary's plane to shape the cap "
    "\u2014 a domed pipe end, say, needs a through point at its apex."};

// Both the single `continuity` and the entries of `continuities` take their allowed words from
// this list. continuity_level has to know each word too: one added only here would be read as
// level 0.
const std::vector<std::string> kContinuityWords{"G0", "G1", "G2"};

json continuity_item() { return {{"type", "string"}, {"enum", kContinuityWords}}; }

// Supplies the refusal for an entry of `edges` that is not an edge id. Unlike the rail version
// below, it ignores the flag and lists no entities.
struct PatchedEdge : OfKind<doc::EntityKind::edge> {
  static Outcome malformed(const std::string& text, bool) {
    return Outcome::failure(
        make_error_with_entities(ErrorCode::invalid_argument, not_edge_id, not_edge_hint, {{"text", text}}, {}));
  }
};
// A rail names one sketch curve; the text is an entity when it reads as an id of another kind.
struct RailCurve : OfKind<doc::EntityKind::sketch_curve> {
  static Outcome malformed(const std::string& text, bool is_an_id) {
    return Outcome::failure(make_error_with_entities(ErrorCode::invalid_argument, not_curve_id_message,
                                                     rail_not_curve_hint, {{"id", text}}, id_entities(text, is_an_id)));
  }
};

// All of these are optional as far as the schema goes. The rules that span two fields, such as one
// boundary out of two or no tangency with `curves`, are checked by fill_boundary.
struct PatchArguments {
  IdsField<TextListField, PatchedEdge> edges{
      "edges",
      "Edge IDs (\"eg:<body>.<edge>\") of free boundary edges of ONE sheet body, in any order, forming "
      "one closed loop (a full circle is a loop of one edge).",
      false,
      {.min_items = 1, .max_items = 1000}};
  // A plain text list, unlike `edges` and `rails`: these entries are not read one at a time here
  // but go as a whole list to resolve_surface_run.
  TextListField curves{"curves",
                       "Curve IDs (such as \"cu:1.0\") of ONE sketch, in any order, walked into a single closed ring.",
                       false, {.min_items = 1, .max_items = 1000}};
  TextField continuity{"continuity",
                       "How the patch meets the whole boundary: G0 touches it, G1 runs tangent to each edge's owning "
                       "face, G2 matches curvature too; G0 when left out. G1 and G2 only with `edges`.",
                       {.choices = kContinuityWords}};
  ListField continuities{"continuities",
                         "One continuity word per `edges` entry, index-aligned with `edges`. Send at most one of "
                         "`continuity` and `continuities`; both left out means G0 everywhere.",
                         continuity_item(), {.least = 1, .most = 1000}};
  PointListField points{"points",
                        "Interior through-points; a point off a flat boundary's plane turns the patch into a dome.",
                        point3_schema_described("A point the surface must pass through, in document millimetres."),
                        {.least = 1, .most = 64}};
  IdsField<TextListField, RailCurve> rails{
      "rails",
      "Interior rail curves: sketch curve IDs, each an independent constraint from its own sketch, that "
      "the surface must contain.",
      false,
      {.min_items = 1, .max_items = 64}};
  SchemaField group{"group", group_schema()};
};

// Takes json so that it serves both uses: fill_boundary passes it the single word, and also hands
// it to std::transform to convert the per-edge list. Anything other than "G1" or "G2" comes out as
// 0, the level for G0.
int continuity_level(const json& word) {
  if (word == "G1") return 1;
  if (word == "G2") return 2;
  return 0;
}

// Appends one chain per rail, in the order named, and stops at the first refusal. Chains already
// appended stay in the vector then, which does no harm because the caller gives up as well.
std::optional<Outcome> read_rails(const doc::Document& document, const json& rails,
                                  std::vector<kernel::CurveChain>& chains) {
  const ChainRole role{"Rail", "rail", "patch"};
  for (const json& element : rails) {
    const SentId sent = argument_fields<PatchArguments>().rails.read_entry(element);
    if (sent.refusal) return sent.refusal;
    const std::string& text = sent.text;
    feature::CurveChain chain;
    // The id is wrapped in a list of its own, so each rail is resolved alone. Two rails that
    // happen to touch are not joined into one chain, and rails may come from different sketches.
    if (std::optional<Outcome> refusal = resolve_curve_chain(document, json::array({text}), role, chain)) return refusal;
    std::vector<CurveGeometry> curves;
    if (std::optional<Outcome> refusal = check_chain_travellable(chain, role, curves)) return refusal;
    // The sketch's frame travels with the curves, since each rail may lie in a different sketch
    // plane and the kernel needs to place it.
    chains.push_back({chain.sketch->support.frame, std::move(curves)});
  }
  return std::nullopt;
}

// The sheet the `edges` bound and the positions of those edges in its shape, in the order named.
std::optional<Outcome> read_edges(const Context& context, const json& edges, const doc::Body*& sheet,
                                  std::vector<std::uint64_t>& indices, std::vector<std::string>& names) {
  // The sheet pointer comes in null and is set by the first edge. On success indices and names
  // have one entry for each edge named, in the same order; the continuity levels and the failure
  // text both count on that.
  const doc::Document& document = *context.document_slot().document;
  for (const json& element : edges) {
    const SentId sent = argument_fields<PatchArguments>().edges.read_entry(element);
    // Recorded before the refusal is looked at. That cannot put names out of step with indices for
    // later use, because a refusal ends the whole command.
    names.push_back(sent.text);
    if (sent.refusal) return sent.refusal;
    const std::string& text = sent.text;
    const std::optional<doc::EntityId>& id = sent.id;
    const std::string owner = doc::format_entity_id(doc::make_entity_id(doc::EntityKind::body, *id->owner));
    // Body checks run once, on the first edge. Later edges must name the same body, so they need
    // no second look at its geometry.
    if (!sheet) {
      const doc::Body* body = document.find(doc::BodyNumber{*id->owner});
      if (!body) return refuse_missing_body(owner, {owner});
      Outcome refusal;
      const kernel::Solid* exact = exact_faces_of(*body, patch_refusals, refusal);
      if (!exact) return refusal;
      // A solid is turned away here by its kind, before its edges are examined, so the sender
      // learns about the wrong body and not about one interior seam after another.
      if (!exact->shape.is_sheet()) return Outcome::failure(solid_owner, {{"owner", owner}}, {owner});
      sheet = body;
    } else if (owner != sheet->id) {
      return Outcome::failure(edge_of_other_body, {{"edge", text}, {"owner", owner}, {"body", sheet->id}},
                              {text, owner, sheet->id});
    }
    const kernel::Shape& shape = sheet->brep_solid().shape;
    std::uint64_t index = 0;
    Outcome refusal;
    // There are three ways out: a refusal already worded by the resolver, an edge that was not
    // found, or a position written to index. Only the last goes on.
    const ReferenceResolution resolution =
        resolve_topology_reference(*sheet, naming::ElementKind::edge, text, sheet->id, id->index, index, refusal);
    if (resolution == ReferenceResolution::refused) return refusal;
    // The range test protects the faces_of_edge call below, which takes the position as given. A
    // position past the last edge is reported as a missing edge, like one that was not found.
    if (resolution == ReferenceResolution::not_found || index >= shape.edge_count()) {
      return Outcome::failure(make_error_with_entities(ErrorCode::unknown_entity, body_edge_missing_message,
                                                       edge_missing_hint, {{"body", sheet->id}, {"edge", text}},
                                                       {text, sheet->id}));
    }
    // Compares positions, not text, so one edge cannot enter the boundary twice under two
    // spellings.
    if (std::find(indices.begin(), indices.end(), index) != indices.end()) {
      return Outcome::failure(edge_named_twice, {{"id", text}}, {text});
    }
    // A free edge has exactly one face beside it, the face that G1 and G2 run against. An edge
    // with two faces is a seam with nothing to fill.
    if (shape.faces_of_edge(index) != 1) return Outcome::failure(interior_seam, {{"edge", text}}, {text});
    indices.push_back(index);
  }
  return std::nullopt;
}

// Turns a kernel failure into a refusal in the sender's own terms. The kernel reports positions,
// and names turns them back into the ids that were sent; edges_arm only chooses which hint goes
// with an open ring.
Outcome refuse_patch_failure(const kernel::KernelError& error, const std::vector<std::string>& names, bool edges_arm) {
  using Kind = kernel::KernelError::Kind;
  const MessageTemplate& hint = edges_arm ? open_ring_edges_hint : open_ring_curves_hint;
  if (error.kind == Kind::boundary_not_one_loop) {
    if (error.edges.empty()) {
      return Outcome::failure(
          make_error(ErrorCode::invalid_argument, open_ring, hint, {{"reason", kernel::kernel_error_message(error)}}));
    }
    std::vector<std::string> loose;
    // Positions index the boundary as it was handed to the kernel, so position 1 is the second
    // name. One beyond the list is left out, not read.
    for (const std::uint64_t position : error.edges) {
      if (position < names.size()) loose.push_back(names[position]);
    }
    // Sorting makes the message independent of the order the kernel reports in. It is a text sort,
    // so "eg:1.10" comes before "eg:1.2".
    std::sort(loose.begin(), loose.end());
    std::string rest;
    // Joins all but the last name: from eg:1.2, eg:1.4 and eg:1.7 it makes "eg:1.2, eg:1.4" and
    // leaves eg:1.7 for `last`. Writing the bound as i + 1 keeps an empty list from wrapping
    // around, as size() - 1 would.
    for (std::size_t i = 0; i + 1 < loose.size(); ++i) rest += (i ? ", " : "") + loose[i];
    // The `shared` flag is found by searching the kernel's message for "shared by". Rewording that
    // message would drop the extra clause from the refusal without any error.
    const json args = {{"count", loose.size()},
                       {"last", loose.empty() ? std::string() : loose.back()},
                       {"rest", rest},
                       {"shared", error.message.find("shared by") != std::string::npos ? "yes" : "no"}};
    return Outcome::failure(make_error_with_entities(ErrorCode::invalid_argument, open_ring_ends, hint, args, loose));
  }
  // Reported as an invalid argument because the sender can answer it by changing the request: a
  // lower continuity or a through point.
  if (error.kind == Kind::continuity_unmet) {
    return refuse_kernel_error_with(error, ErrorCode::invalid_argument, continuity_unmet_hint, {});
  }
  return refuse_kernel_error(error);
}

// Conflicts between arguments are refused first, before the document is searched. Then the rails
// are read, then the boundary, and the two kinds of boundary meet again at the single failure
// check after the kernel calls.
Outcome fill_boundary(Context& context) {
  const PatchArguments& fields = argument_fields<PatchArguments>();
  const json& args = context.args;
  doc::Document& document = *context.document_slot().document;
  const json* edges = fields.edges.find(args);
  const json* curves = fields.curves.find(args);
  if (edges && curves) return Outcome::failure(make_error(ErrorCode::invalid_argument, both_boundaries, boundary_hint, json::object()));
  if (!edges && !curves) return Outcome::failure(make_error(ErrorCode::invalid_argument, no_boundary, boundary_hint, json::object()));
  const bool per_edge = fields.continuities.present(args);
  if (fields.continuity.present(args) && per_edge) return Outcome::failure(both_continuities);
  if (curves && per_edge) return Outcome::failure(continuities_with_curves);
  // Leaving the word out and sending "G0" mean the same from here on, so `curves` with an explicit
  // "G0" is accepted below.
  const std::string continuity = fields.continuity.find(args).value_or("G0");
  if (curves && continuity != "G0") return Outcome::failure(tangent_to_curves);

  std::vector<Vec3> points = fields.points.read(args);
  std::vector<kernel::CurveChain> rails;
  // Rails are resolved ahead of the boundary, so when both hold a bad id the rail's refusal is the
  // one returned.
  if (const json* named = fields.rails.find(args)) {
    if (std::optional<Outcome> refusal = read_rails(document, *named, rails)) return std::move(*refusal);
  }

  std::vector<std::string> names;
  kernel::KernelError error;
  kernel::Solid patch;
  // Stays null when the boundary is `curves`. The reply at the end uses that to tell whether there
  // is a source body to record.
  const doc::Body* sheet = nullptr;
  if (edges) {
    std::vector<std::uint64_t> indices;
    if (std::optional<Outcome> refusal = read_edges(context, *edges, sheet, indices, names)) return std::move(*refusal);
    // Every edge starts at the level of the single word, and a per-edge list then overwrites them.
    // Three edges with "G1" give 1, 1, 1; with `continuities` of G0, G2, G1 they end as 0, 2, 1.
    std::vector<int> levels(indices.size(), continuity_level(continuity));
    if (per_edge) {
      const json& words = fields.continuities.list(args);
      // Must come before the transform, which writes one level per word into a vector sized by the
      // edges: four words for three edges would write past its end. Comparing with the edges as
      // sent is enough, since read_edges yields one index per entry or refuses.
      if (words.size() != edges->size()) {
        return Outcome::failure(continuities_count, {{"count", words.size()}, {"count2", edges->size()}});
      }
      std::transform(words.begin(), words.end(), levels.begin(), continuity_level);
    }
    patch = kernel::patch_from_edges(sheet->brep_solid().shape, indices, levels, rails, points, error);
  } else {
    const sketch::Sketch* sketch = nullptr;
    std::vector<CurveGeometry> ring;
    // Fills in the sketch, the ring's curves and their names together. The names are collected for
    // refuse_patch_failure, which needs them to say which curves leave the ring open.
    if (std::optional<Outcome> refusal = resolve_surface_run(
            document, *curves, "patch", "A patch fills a closed ring in its sketch's own plane", sketch, ring, &names)) {
      return std::move(*refusal);
    }
    // No levels are passed, because a sketch curve has no neighbouring face to match. The sketch's
    // frame places the ring in space.
    patch = kernel::patch_from_curves(sketch->support.frame, ring, rails, points, error);
  }
  // An empty patch counts as a failure even when the kernel reports none, so an empty body is not
  // added to the document.
  if (error.reports_failure() || patch.empty()) return refuse_patch_failure(error, names, edges != nullptr);
  // A patch made from `edges` records the sheet as its source, while one made from `curves` passes
  // a default BodyNumber. The sheet is only read for its number here; the patch goes in as a
  // separate body.
  return add_built_body(context, {.base_name = "patch",
                                  .built = std::move(patch),
                                  .segments = 64,
                                  .feature = doc::FeatureNumber{document.next_entity_number()},
                                  .source_body = sheet ? doc::BodyNumber{sheet->number} : doc::BodyNumber{}});
}

}  // namespace feature_patch_detail

CommandDef feature_patch() {
  using namespace feature_patch_detail;
  // The schema is built from the same field objects that fill_boundary reads with, so the limits
  // shown to the sender and the fields being read share one definition.
  const PatchArguments& fields = argument_fields<PatchArguments>();
  return {
      .name = "feature.patch",
      .summary =
          "Fill a closed boundary with a NEW surface body (a sheet, one face). The boundary is exactly one of `edges` "
          "(a sheet body's free boundary edges forming one closed loop, with `continuity`/`continuities` saying how "
          "the patch meets each edge's owning face: G0 touch, G1 tangent, G2 curvature) or `curves` (a closed ring of "
          "one sketch's curves, G0 by construction). `points` and `rails` add interior constraints the surface passes "
          "through and contains. The answer is a new body of its own, made beside the boundary's owner, and not sewn "
          "on: feature.stitch joins it.",
      .schema = object_schema({fields.edges, fields.curves, fields.continuity, fields.continuities, fields.points,
                               fields.rails, fields.group}),
      .handler = fill_boundary,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
