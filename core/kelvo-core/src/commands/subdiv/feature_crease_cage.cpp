// feature.crease_cage: sets how sharp named cage edges are, symmetric partners following. Only the
// crease list changes, so every point, face and edge id stays.
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/refusals.hpp"
#include "modelling/primitive_bodies.hpp"
#include "subdiv_commands.hpp"
#include "document/body.hpp"
#include "kelvo/number_text.hpp"
#include "mesh/cage_crease.hpp"

namespace kelvo::bus {
namespace feature_crease_cage_detail {

// The sharpness from which an edge stays sharp at every level.
constexpr double kHardSharpness = 10.0;

// Answers for the first named edge that has a single face beside it, and reports that edge's id,
// not the body's, as the subject.
constexpr Refusal open_rim{ErrorCode::invalid_argument, "subdiv.open_rim_body_cage",
                           "{id} is on the open rim of body {body}'s cage, where the surface is always sharp - there "
                           "is nothing to crease or smooth.",
                           "Crease edges that lie between two cage faces; query.cage lists each edge's faces."};
// {reason} is the mesh code's own explanation, passed on by crease() when mesh::crease_cage_edges
// gives one.
constexpr Refusal crease_refused{ErrorCode::invalid_argument, "feature.crease_cage.refused",
                                 "Body {id}'s edges cannot be creased: {reason}.",
                                 "Nothing was changed. Call query.cage for the edges the cage has now."};

// The hint has two forms. {level} appears in the "yes" form alone, so the value sent with "no" is
// not shown.
constexpr PlainRefusal crease_too_deep{
    ErrorCode::invalid_argument,
    {"A soft crease of sharpness {sharpness} stays sharp for {levels} subdivision levels, and drawing body {id}'s "
     "cage that deep is {quads} quads - past the 250000 a freeform body is drawn with."},
    {"{fits, select, yes {Nothing was changed. Use a sharpness of at most {level}, or 10 for a crease at every "
     "level.} other {Nothing was changed. This cage has too many faces for a soft crease; use 10 for a crease at "
     "every level.}}"}};

// Shared by crease() and the schema below through argument_fields.
struct CreaseCageArguments {
  CageIdsField edges = cage_id_list_field(
      "edges",
      "The cage edges to crease or smooth, e.g. [\"ce:1.4\", \"ce:1.5\"] - all of ONE subdiv body, each between two "
      "cage faces. query.cage lists a body's edges; a click on a freeform body's cage frame selects the edge under "
      "it.");
  // The closing false leaves the field optional, which is why crease() reads it with find and
  // supplies the default itself.
  NumberField sharpness{
      "sharpness",
      [] {
        // The helper is called with bounds 0 and 10, then the upper bound and the default are
        // written from kHardSharpness, so those two schema entries follow the constant. The 10 in
        // the text does not.
        json schema = whole_bounded_number_schema(
            "How sharp each edge becomes. 10, the default, creases the edge for good (the smooth surface folds along "
            "it, as at the edge of a box); 0 smooths it again, removing the crease (an uncrease); a value between is a "
            "SOFT crease, sharp for that many subdivision levels and then rounding off, 1 or 2 giving a tight "
            "fillet-like edge and larger values a crisper one.",
            0, 10);
        schema["maximum"] = kHardSharpness;
        schema["default"] = kHardSharpness;
        return schema;
      }(),
      false};
  SchemaField group = group_field();
};

// The hard case is tested first because a hard sharpness is also above 0. Sharpness 10 on three
// edges gives "Crease 3 edges of ...", 2 on one edge gives "Soft-crease 1 edge of ..." with the
// value in brackets, and 0 gives "Uncrease".
std::string crease_label(double sharpness, std::uint64_t count, const std::string& body) {
  const std::string edges = count == 1 ? std::string("1 edge") : std::to_string(count) + " edges";
  if (sharpness >= kHardSharpness) return "Crease " + edges + " of " + body;
  if (sharpness > 0.0) return "Soft-crease " + edges + " of " + body + " (" + format_fixed4(sharpness) + ")";
  return "Uncrease " + edges + " of " + body;
}

// Reads the edges, adds their symmetric partners, and sets the sharpness on a working cage. It
// then leaves in one of three ways: unchanged, refused as too deep to draw, or recorded.
Outcome crease(Context& context) {
  const CreaseCageArguments& fields = argument_fields<CreaseCageArguments>();
  // Gives the body, the working cage and the edges together, so the separate reading and checking
  // steps of the face commands are not repeated here. The last text is meant for callers who name
  // an exact body.
  CageEdgeSelection selection =
      read_cage_edge_argument(context, "creases the edges of a freeform body's cage",
                              "An exact body's edges are rounded with feature.fillet or cut with feature.chamfer.");
  if (selection.refusal) return std::move(*selection.refusal);
  const doc::Body& body = *selection.body;
  // A reference into selection, so selection has to stay alive and must not be moved from while
  // cage is in use.
  const mesh::WorkingCage& cage = selection.cage;
  // One face beside an edge means it lies on the rim. One such edge refuses the whole call, so the
  // edges named with it are not creased either.
  for (const mesh::NamedCageEdge& edge : selection.selected) {
    if (edge.faces.size() == 1) {
      const std::string id = cage_edge_id(body.number, edge.number);
      return Outcome::failure(open_rim, {{"id", id}, {"body", body.id}}, {id});
    }
  }
  // A missing sharpness means a hard crease.
  const double sharpness = fields.sharpness.find(context.args).value_or(kHardSharpness);
  // Two values are kept from here on. The cage stores infinity for 10, so no number of subdivision
  // levels uses the crease up; 9.5 is stored as 9.5. The reply and the label use the value the
  // caller sent.
  const double stored_sharpness = sharpness >= kHardSharpness ? std::numeric_limits<double>::infinity() : sharpness;

  // Stays empty without a symmetry, and the reply then shows an empty followed list.
  std::vector<std::uint64_t> followed;
  const SymmetrySummary symmetry = cage_symmetry_summary(*body.cage_part());
  if (symmetry.present) {
    // The points are paired first, because an edge's partner is found from where its points go
    // under the symmetry.
    followed = mesh::symmetry_partner_edges(cage, mesh::pair_symmetric_points(cage, symmetry), selection.edges);
  }
  // Named edges and partners get the same sharpness in one call, so a symmetric body is not left
  // creased on one side. The list is not cleared of repeats here; distinct does that for the
  // label.
  std::vector<std::uint64_t> touched = selection.edges;
  touched.insert(touched.end(), followed.begin(), followed.end());
  // Returns a new cage along with the edges whose sharpness really changed, in indices. The checks
  // and the recording below use creased.cage, not cage.
  const mesh::CageEditResult creased = mesh::crease_cage_edges(cage, touched, stored_sharpness);
  if (!creased.reason.empty()) {
    return Outcome::failure(crease_refused, {{"id", body.id}, {"reason", creased.reason.to_message()}}, {body.id});
  }

  // Edge numbers go straight into ids, with no lookup by position.
  const auto ids = [&](const std::vector<std::uint64_t>& list) {
    json named_ids = json::array();
    for (std::uint64_t number : list) named_ids.push_back(cage_edge_id(body.number, number));
    return named_ids;
  };
  // Built before the early return because the unchanged and the recorded outcome both send it. It
  // carries sharpness rather than stored_sharpness, since JSON has no number for infinity.
  json reply{{"edges", ids(selection.edges)},
             {"followed", ids(followed)},
             {"changed", ids(creased.indices)},
             {"sharpness", sharpness}};
  // Every edge already had that sharpness, so nothing joins the timeline.
  if (creased.indices.empty()) return unchanged_cage_edit(body, std::move(reply));
  // Takes the whole cage, so soft creases that were there before this call are measured too. The
  // sharpness in the refusal is therefore the one found in the cage, not a copy of the argument.
  const mesh::SoftCreaseDepth depth = mesh::soft_crease_depth(creased.cage);
  if (depth.too_deep) {
    // "fits" decides which hint is shown. With a largest fitting level of 2 the caller is told to
    // use at most 2; with 0 no soft level is left to offer, so the hint suggests 10 alone.
    return Outcome::failure(crease_too_deep,
                            {{"id", body.id},
                             {"sharpness", format_fixed4(depth.sharpness)},
                             {"levels", format_fixed4(depth.levels)},
                             {"quads", format_fixed4(depth.quads)},
                             {"fits", depth.largest_fitting_level >= 1 ? "yes" : "no"},
                             {"level", std::to_string(depth.largest_fitting_level)}},
                            {body.id});
  }
  // Counts creases over the whole new cage, not just the edges of this call. Rim edges have one
  // face and are left out; a hard crease counts, as infinity is above 0.
  std::uint64_t creased_edges = 0;
  for (const mesh::NamedCageEdge& edge : mesh::named_cage_edges(creased.cage)) {
    if (edge.faces.size() == 2 && edge.sharpness > 0.0) ++creased_edges;
  }
  // Added late on purpose: the unchanged reply has already been sent without it.
  reply["creasedEdges"] = creased_edges;
  // The label counts each edge once. If edges 4 and 5 are named and the partners are 5 and 9,
  // touched holds four entries and distinct three, giving "3 edges". Edges that already had the
  // sharpness are included, so this can exceed the length of changed.
  std::vector<std::uint64_t> distinct = touched;
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  // Nothing before this line alters the document, so the refusals above can truthfully say that
  // nothing was changed.
  return record_cage_edit(context, body, creased.cage, crease_label(sharpness, distinct.size(), body.name),
                          {"subdiv.document_refused_record_crease", "The document refused to record that crease."},
                          std::move(reply));
}

}  // namespace feature_crease_cage_detail

// Ties crease() to its schema; the limits stated in the summary text are prose and must be kept in
// step with the code by hand.
CommandDef feature_crease_cage() {
  using namespace feature_crease_cage_detail;
  // The field objects here are the ones crease() reads from.
  const CreaseCageArguments& fields = argument_fields<CreaseCageArguments>();
  return {
      .name = "feature.crease_cage",
      .summary =
          "Crease or smooth edges of a SUBDIV (freeform) body's control cage. A creased edge stays sharp in the smooth "
          "surface, which folds along it (a hard edge, a seam, a flat-bottomed base), and sharpness 0 smooths a "
          "creased edge again (an uncrease); between 0 and 10 the crease is soft, sharp for that many subdivision "
          "levels and then rounding off. Every other edge keeps its sharpness and no face, point or id moves. On a "
          "body with a symmetry (feature.symmetry_cage) each edge's partners, its mirror image or its copies around "
          "the axis, get the same sharpness, listed under followed. When every named edge already has that sharpness "
          "nothing is recorded and the reply says so (changed is empty). One step, one undo, a timeline feature. "
          "Refused, by name: an id that is not a cage edge, edges of two bodies, a body that is not a subdiv body, an "
          "edge the cage no longer has, an edge on the cage's open rim (always sharp), and a soft crease sharp for "
          "more levels than the cage can be drawn at (the refusal names the largest that fits).",
      .schema = object_schema({fields.edges, fields.sharpness, fields.group}),
      .handler = crease,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      .representations = Representations::subdiv,
  };
}

}  // namespace kelvo::bus
