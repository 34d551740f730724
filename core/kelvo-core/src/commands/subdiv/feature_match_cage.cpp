// feature.match_cage: lays a run of a freeform body's open rim along body edges or sketch curves, so
// the limit surface's edge passes through the target at every rim point. Only positions change.
#include <algorithm>

#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/refusals.hpp"
#include "modelling/primitive_bodies.hpp"
#include "subdiv_commands.hpp"
#include "document/body.hpp"
#include "document/document.hpp"
#include "mesh/cage_match.hpp"
#include "mesh/cage_move.hpp"
#include "modelling/path_spine.hpp"

namespace kelvo::bus {
namespace feature_match_cage_detail {

// The fallback of refuse_run: used when the run's status is not one of those with a message of its
// own, with {reason} taken from the run.
constexpr MessageTemplate cage_unreadable{"feature.match_cage.cage_unreadable", "Body {id}'s cage cannot be read: {reason}."};
constexpr MessageTemplate cage_unreadable_hint{"feature.match_cage.cage_unreadable.hint",
                                               "Nothing was changed. Undo the step that made the cage this way."};
// The fallback of refuse_match, for a match that failed without a more specific status. {reason}
// comes from match_rim.
constexpr Refusal rim_unmatched{ErrorCode::invalid_argument, "feature.match_cage.rim_unmatched",
                                "Body {id}'s rim cannot be matched: {reason}.",
                                "Nothing was changed. Call query.cage for the cage as it is."};
constexpr Refusal symmetry_unfollowed{
    ErrorCode::invalid_argument, "feature.match_cage.symmetry_unfollowed",
    "Body {id}'s symmetry cannot follow the match: {reason}.",
    "Nothing was changed. Remove the symmetry (feature.symmetry_cage with type none) to match one side alone."};

// The target is sampled this finely, in mm, so its polyline stands for the curve itself.
constexpr double kTargetPitch = 0.001;

// This and edge_past_names both answer the status edge_unknown. This one is for a number that was
// once given to an edge, the other for a number the cage has never reached.
constexpr PlainRefusal edge_taken_apart{
    ErrorCode::unknown_entity,
    {"{edge} is no longer an edge of body {body}'s cage - an edit took it apart, and its number is never reused."},
    {"Call query.cage for the edges the cage has now."}};
constexpr PlainRefusal edge_past_names{
    ErrorCode::unknown_entity,
    {"Body {body}'s cage has {count} edge names, so {edge} is not one of them."},
    {"query.cage lists its edges - an edge's number is its place in the cage's list of edge names, counted from 0."}};
constexpr PlainRefusal edge_between_faces{
    ErrorCode::invalid_argument,
    {"{edge} runs between two faces of body {body}'s cage; feature.match_cage matches the cage's OPEN RIM - the edges "
     "with one face."},
    {"Name edges of the rim (query.cage lists each edge's faces, and a rim edge has one), or open the cage there "
     "first by deleting the faces beyond it with feature.delete_cage."}};
// {runs} is the number of separate pieces find_rim_run counted. The entities sent with it are all
// the named edges, since no single one is at fault.
constexpr PlainRefusal several_runs{
    ErrorCode::invalid_argument,
    {"The named edges are {runs} separate runs of body {body}'s rim; feature.match_cage matches one run to one "
     "target."},
    {"Match each run in a call of its own, with the same group to undo them together - or name the edges between "
     "them too, so they join into one."}};
// Names the point where the crease meets the rim, not the creased edge, because the match reports
// a point.
constexpr PlainRefusal crease_on_rim{
    ErrorCode::invalid_argument,
    {"A soft crease meets the rim at {point}, so the rim's curve there changes its rule level by level and has no "
     "one shape to match."},
    {"Crease that edge fully (sharpness 10) or smooth it (sharpness 0) with feature.crease_cage, then match the "
     "rim."}};
constexpr PlainRefusal not_cage_edge{
    ErrorCode::invalid_argument,
    {"\"{text}\" is not a cage edge ID."},
    {"A cage edge is \"ce:<body>.<n>\", e.g. \"ce:1.4\" - name the edges of the rim to match. query.cage lists a "
     "freeform body's edges, and a click on its cage frame selects one; the curve to match them to goes in "
     "`target`."}};
constexpr PlainRefusal edges_of_two_bodies{
    ErrorCode::invalid_argument,
    {"{first} and {second} are edges of two different bodies."},
    {"feature.match_cage matches the rim of one body at a time - send each body's edges in a call of its own, with "
     "the same group to undo them together."}};
// The hint depends on the representation text: exactly "brep" gets the advice to use the body as
// the target, and every other value gets the mesh wording.
constexpr PlainRefusal not_subdiv{
    ErrorCode::invalid_argument,
    {"Body {id} is not a subdiv body (representation \"{representation}\"); feature.match_cage matches the rim of a "
     "freeform body's cage."},
    {"{representation, select, brep {An exact body's edges are what a freeform rim is matched TO - name them in "
     "`target`.} other {A mesh body has triangles and no cage; body.from_mesh makes it exact.}}"}};

// Ties the list field to cage edge ids and gives it the refusal for an entry that is not one.
// id_entities receives is_an_id, so text that is an id of another kind can be told apart from text
// that is no id at all.
struct MatchedEdge : OfKind<doc::EntityKind::cage_edge> {
  static Outcome malformed(const std::string& text, bool is_an_id) {
    return Outcome::failure(not_cage_edge, {{"text", text}}, id_entities(text, is_an_id));
  }
};

struct MatchCageArguments {
  // The schema asks for at least one entry, which match relies on: with an empty list there would
  // be no first edge to take the body from.
  IdsField<TextListField, MatchedEdge> edges{
      "edges",
      "The run of the cage's OPEN RIM to match: cage edges (ce:<body>.<n>) of ONE subdiv body, each "
      "with one face, that join end to end into one run - part of the rim, or a whole rim loop (round "
      "a hole, or round a sheet's edge). query.cage lists each edge's faces; a click on a freeform "
      "body's cage frame selects one.",
      true,
      {.min_items = 1, .max_items = 4096}};
  // A plain schema field, so it states only the shape of the list. Whether the ids exist, are of
  // the right kinds and join smoothly is left to sample_path_spine, which match calls with the raw
  // value.
  SchemaField target{
      "target",
      {{"type", "array"},
       {"minItems", 1},
       {"maxItems", 1000},
       {"items",
        {{"type", "string"},
         {"description", "Sketch curve or body edge entity ID, e.g. \"cu:2.0\" or \"eg:1.3\"."}}},
       {"description",
        "The curve the rim is matched to: body edges (eg:) of one body, or curves (cu:) of one sketch, joining end to "
        "end into one SMOOTH run - a hard corner is refused (match each smooth piece in a call of its own). A whole "
        "rim loop needs a target that closes (a circular edge, a loop of curves); a run of the rim with two ends "
        "needs one with two ends."}},
      true};
  SchemaField group = group_field();
};

Outcome plain(ErrorCode code, std::string message, std::string hint, std::vector<std::string> entities) {
  return refusal_with_entities(code, std::move(message), std::move(hint), std::move(entities));
}

// The run's refusal: statuses that name an edge name it, the others the body or the edges sent.
Outcome refuse_run(const mesh::RimRun& run, const mesh::WorkingCage& cage, const doc::Body& body,
                   const std::vector<std::string>& named) {
  // run.edge is read only for the two statuses that concern a single edge. For the rest the id
  // stays empty and is not used.
  const std::string edge_id =
      run.status == mesh::RimRunStatus::edge_unknown || run.status == mesh::RimRunStatus::edge_between_faces
          ? cage_edge_id(body.number, run.edge)
          : "";
  // The first two cases break out to the general refusal at the end. match calls this only when
  // the status is not found, so in practice that return serves cage_unreadable.
  switch (run.status) {
    case mesh::RimRunStatus::found:
    case mesh::RimRunStatus::cage_unreadable: break;
    case mesh::RimRunStatus::edge_unknown:
      // edge_names keeps a place for every number given out, including edges since taken apart.
      // With 12 names, an unknown edge 7 was once real and gets edge_taken_apart, while edge 12 is
      // one past the last and gets edge_past_names.
      if (run.edge < cage.edge_names.size()) {
        return Outcome::failure(edge_taken_apart, {{"edge", edge_id}, {"body", body.id}}, {edge_id});
      }
      return Outcome::failure(edge_past_names,
                              {{"body", body.id}, {"count", std::to_string(cage.edge_names.size())}, {"edge", edge_id}},
                              {edge_id});
    case mesh::RimRunStatus::edge_between_faces:
      return Outcome::failure(edge_between_faces, {{"edge", edge_id}, {"body", body.id}}, {edge_id});
    case mesh::RimRunStatus::several_runs:
      return Outcome::failure(several_runs, {{"runs", std::to_string(run.runs)}, {"body", body.id}}, named);
  }
  // Built through make_error_with_entities because the message and its hint are two separate
  // templates here, not one Refusal.
  return Outcome::failure(make_error_with_entities(ErrorCode::invalid_argument, cage_unreadable, cage_unreadable_hint,
                                                   {{"id", body.id}, {"reason", run.reason.to_message()}}, {body.id}));
}

// Keeps the order of the list it is given, so the run's points come out in the order find_rim_run
// put them. refuse_match also converts the result to strings for its entities.
json point_ids(const doc::Body& body, const std::vector<std::uint64_t>& list) {
  json ids = json::array();
  for (std::uint64_t point : list) ids.push_back(cage_point_id(body.number, point));
  return ids;
}

// Shared by two callers: match, when the sampled target has fewer than two points, and
// refuse_match, when match_rim itself finds no length. Both therefore give the same wording.
Outcome refuse_no_length(const std::vector<std::string>& target_ids) {
  return plain(ErrorCode::invalid_argument, "The target has no length, so there is nothing to match the rim to.",
               "Name the edges or sketch curves the rim should follow.", target_ids);
}

// The match's refusal: a crease names its point, a run without length the run's points, the others
// the target or the body.
Outcome refuse_match(const mesh::RimMatch& matched, const mesh::RimRun& run, const doc::Body& body,
                     const std::vector<std::string>& target_ids) {
  // There is no default case; matched and failed break out to rim_unmatched below. A new status
  // without a case would end there too, so it needs a reason worth showing.
  switch (matched.status) {
    case mesh::RimMatchStatus::matched:
    case mesh::RimMatchStatus::failed: break;
    case mesh::RimMatchStatus::soft_crease: {
      const std::string point = cage_point_id(body.number, matched.point);
      return Outcome::failure(crease_on_rim, {{"point", point}}, {point});
    }
    // This case and the next are mirror images: a run with two ends needs a target with two ends,
    // and a loop needs one that closes. Both name the target as the entity, although the hint also
    // offers a change of rim.
    case mesh::RimMatchStatus::run_to_closed_target:
      return plain(ErrorCode::invalid_argument,
                   "The named rim is a run with two ends and the target closes on itself; a run's two ends cannot "
                   "both follow a loop.",
                   "Name the whole rim loop - every edge round the hole, or round the sheet's edge - or a target with "
                   "two ends.",
                   target_ids);
    case mesh::RimMatchStatus::loop_to_open_target:
      return plain(ErrorCode::invalid_argument,
                   "The named rim is a whole loop and the target has two ends; a loop cannot follow a run that does "
                   "not close.",
                   "Name a target that closes - a circular edge, or a loop of edges or curves - or only part of the "
                   "rim.",
                   target_ids);
    case mesh::RimMatchStatus::target_without_length: return refuse_no_length(target_ids);
    // The trouble lies with the rim this time, so the entities are the run's own points rather
    // than the target.
    case mesh::RimMatchStatus::run_without_length:
      return plain(ErrorCode::invalid_argument,
                   "Every point of the named rim sits at one place, so the rim has no length to share out along the "
                   "target.",
                   "Move the rim's points apart first (feature.move_cage).",
                   point_ids(body, run.points).get<std::vector<std::string>>());
    // {reason} is the text match_rim gives for the symmetry, and the body is the entity because
    // the symmetry belongs to its whole cage.
    case mesh::RimMatchStatus::symmetry_unfollowed:
      return Outcome::failure(symmetry_unfollowed, {{"id", body.id}, {"reason", matched.reason.to_message()}},
                              {body.id});
  }
  return Outcome::failure(rim_unmatched, {{"id", body.id}, {"reason", matched.reason.to_message()}}, {body.id});
}

// Reads all the edges first, then finds the body, the run, the target and the match in turn, so
// the earliest of these to fail is the one reported. The document is changed only by
// record_cage_edit near the end; until then the result lives in matched.cage.
Outcome match(Context& context) {
  const MatchCageArguments& fields = argument_fields<MatchCageArguments>();
  const json& args = context.args;
  std::vector<std::uint64_t> numbers;
  std::vector<std::string> named;
  std::string first;
  std::uint64_t body_number = 0;
  // The result of find is dereferenced without a test, which depends on `edges` being a required
  // field.
  for (const json& item : *fields.edges.find(args)) {
    SentId sent = fields.edges.read_entry(item);
    // A bad entry ends the command at once, so later entries are not examined. sent.id is
    // dereferenced below and must not be reached after a refusal.
    if (sent.refusal) return std::move(*sent.refusal);
    const std::string& text = sent.text;
    const std::optional<doc::EntityId>& id = sent.id;
    // An empty numbers list marks the first entry, which sets the body for the rest. That is why
    // push_back comes after this test. For ["ce:1.4", "ce:2.0"] the first entry sets body 1, and
    // the second is refused with both ids named.
    if (numbers.empty()) {
      first = text;
      body_number = id->owner.value_or(0);
    } else if (id->owner.value_or(0) != body_number) {
      return Outcome::failure(edges_of_two_bodies, {{"first", first}, {"second", text}}, {first, text});
    }
    // numbers keeps repeats while named drops them: ["ce:1.4", "ce:1.4"] gives numbers {4, 4} but
    // one name. named is what the reply and the refusals show, in the order the edges were first
    // sent.
    numbers.push_back(id->index);
    if (std::find(named.begin(), named.end(), text) == named.end()) named.push_back(text);
  }
  const doc::Document& document = *context.document_slot().document;
  // Only the body number is known from the edge ids, so the body is looked up once, after the loop
  // has shown that they all agree on it.
  const doc::Body* found = document.find(doc::BodyNumber{body_number});
  if (!found) {
    // There is no body to ask for its id, so the id is rebuilt from the number in order to name it
    // in the refusal.
    return refuse_unknown_cage_body(doc::format_entity_id(doc::make_entity_id(doc::EntityKind::body, body_number)), first);
  }
  const doc::Body& body = *found;
  const doc::Cage* stored = body.cage_part();
  // Both halves are needed: the representation decides whether the command applies, and the cage
  // pointer is dereferenced from here on.
  if (body.representation != "subdiv" || !stored) {
    return Outcome::failure(not_subdiv, {{"id", body.id}, {"representation", body.representation}}, {body.id});
  }

  const mesh::WorkingCage cage = mesh::cage_from_body(*stored);
  // The rim is settled before the target is sampled, so a bad run is reported first and the fine
  // sampling is not spent on a request that cannot succeed.
  const mesh::RimRun run = mesh::find_rim_run(cage, numbers);
  if (run.status != mesh::RimRunStatus::found) return refuse_run(run, cage, body, named);

  PathSpine target;
  // Fills target on success and returns a refusal otherwise, so target may be used only past this
  // block. The words passed in make its messages speak of a target being matched to a rim.
  if (std::optional<Outcome> refusal = sample_path_spine(document, *fields.target.find(args),
                                                         {"Target", "target", "match"}, "rim", kTargetPitch, target)) {
    return std::move(*refusal);
  }
  const std::vector<std::string> target_ids = chain_member_ids(target.chain);
  // A single sample spans no distance. Catching that here means match_rim is handed at least two
  // points.
  if (target.samples.size() < 2) return refuse_no_length(target_ids);
  mesh::RimMatch matched =
      mesh::match_rim(cage, cage_symmetry_summary(*stored), run, target.samples, target.closed);
  if (matched.status != mesh::RimMatchStatus::matched) return refuse_match(matched, run, body, target_ids);

  // "points" is the whole run, "moved" the points that changed place, and "followed" the symmetry
  // partners. For a run of 8 points with 3 out of place, "points" has 8 entries and "moved" has 3.
  // "target" is sent back just as it was received.
  json reply{{"bodyId", body.id},
             {"edges", named},
             {"target", *fields.target.find(args)},
             {"points", point_ids(body, run.points)},
             {"closed", run.closed},
             {"deviation", matched.deviation},
             {"featureId", nullptr},
             {"moved", point_ids(body, matched.moved)},
             {"followed", point_ids(body, matched.followed)}};
  // Every rim point already sat where the match puts it, so nothing joins the timeline.
  if (matched.moved.empty() && matched.followed.empty()) return unchanged_cage_edit(body, std::move(reply));
  // The label counts the whole run, not the points that moved, so a run of 8 with only 3 moved
  // still reads "Match 8 rim points of ...". reply is moved from here, so nothing may read it
  // afterwards.
  Outcome recorded = record_cage_edit(
      context, body, matched.cage, "Match " + std::to_string(run.points.size()) + " rim points of " + body.name,
      {"subdiv.document_refused_record_match", "The document refused to record that match."}, std::move(reply));
  // A match moves points only, so the reply leaves the edge count out.
  if (recorded.ok) recorded.result.erase("cageEdges");
  return recorded;
}

}  // namespace feature_match_cage_detail

CommandDef feature_match_cage() {
  using namespace feature_match_cage_detail;
  // The handler reads its arguments through this same struct, which keeps the names offered in
  // .schema and those read by match identical.
  const MatchCageArguments& fields = argument_fields<MatchCageArguments>();
  return {
      .name = "feature.match_cage",
      .summary =
          "Match a run of a SUBDIV (freeform) body's open rim to a curve - so a freeform sheet or the edge of a hole "
          "meets an exact body's edge or follows a sketch: the named rim points move so that the smooth surface's "
          "edge passes through the target at every one of them, keeping the spacing they had along the rim, and the "
          "reply's deviation says how far the surface's edge strays from the target between them (more rim points - "
          "an edge loop across the rim - tighten it). Only the rim's points move, so the surface's slope where it "
          "meets the target is whatever its next row of points makes it. A whole rim loop matches a target that "
          "closes (a circular edge), and a run with two ends matches one with two ends, end to end, whichever way "
          "around is nearer. When the body has a symmetry each matched point's partners off the rim follow it, "
          "listed under followed. Every id stays, and a match that moves nothing records nothing. One step, one "
          "undo, a timeline feature. Refused, by name: an id that is not a cage edge, edges of two bodies or that "
          "are not one run, an edge between two faces (only the open rim is matched), a soft crease meeting the "
          "rim, a target with a hard corner or no length, and an open run asked to follow a closed target or the "
          "reverse.",
      .schema = object_schema({fields.edges, fields.target, fields.group}),
      .handler = match,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      .representations = Representations::subdiv,
  };
}

}  // namespace kelvo::bus
