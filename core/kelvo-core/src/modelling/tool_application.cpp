/*
 * Joins, cuts or intersects candidate bodies with one tool solid and records the outcome as a
 * single document step. apply_extrude_operation asks which candidates meet the tool and keeps the
 * boolean result that gave the answer; combine_met_body then applies an optional second tool and
 * splits what fell apart. Only when each met body has come through are named replacements built
 * and submitted, so a kernel failure, an empty result or a preview leaves the document's bodies as
 * they were. commit_feature_solid leads in from a freshly built solid, which becomes either a new
 * body or the tool.
 */
#include "modelling/tool_application.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "bus/command/context.hpp"
#include "bus/command/refusals.hpp"
#include "document/body_steps.hpp"
#include "document/document.hpp"
#include "document/naming_builders.hpp"
#include "document/recipe_json.hpp"
#include "feature/hole_facts.hpp"
#include "feature/hole_records.hpp"
#include "kernel/combine.hpp"
#include "kernel/separation.hpp"
#include "modelling/body_edit_support.hpp"
#include "modelling/feature_preview.hpp"
#include "modelling/new_body_reply.hpp"

namespace kelvo::bus {

namespace tool_application_detail {

constexpr MessageTemplate meets_nothing{
    "sweep_operation.meets_nothing",
    "{shape, select, mirror {The mirror image does not meet} emboss {The picture does not meet} pattern {None of the "
    "copies meets} other {The swept solid does not meet}} any of the bodies this {operation, select, join {join} cut "
    "{cut} other {intersect}} is about."};
constexpr MessageTemplate meets_nothing_hint{
    "sweep_operation.meets_nothing.hint",
    "{shape, select, mirror {Mirror across a plane or face the image reaches the bodies from, } pattern {Change the "
    "direction, the spacing, the axis or the path so a copy lands on a body, } other {Move the sketch, lengthen the "
    "extent, }}widen `targets` \u2014 it defaults to every body in the document \u2014 or use operation \"new_body\" to "
    "make a body of its own."};
constexpr Refusal join_meets_bodies{
    ErrorCode::invalid_argument, "sketch.join_meets_bodies_joining",
    "This join meets {count} bodies, and joining them would merge bodies that already existed.",
    "Name one of them in `targets`. Merging two existing bodies into one is a separate operation, and which of the "
    "two keeps its identity is its question rather than this one's."};
constexpr MessageTemplate leaves_nothing{
    "sweep_operation.leaves_nothing",
    "That {operation, select, join {join} cut {cut} other {intersect}} would leave {name} ({id}) with no material at "
    "all."};
constexpr MessageTemplate leaves_nothing_after_cut{
    "sweep_operation.leaves_nothing_after_cut",
    "That {operation, select, join {join} cut {cut} other {intersect}} would leave {name} ({id}) with no material at "
    "all once the cut that goes with it is made."};
constexpr MessageTemplate leaves_nothing_hint{
    "sweep_operation.leaves_nothing.hint",
    "Make the sweep smaller, or use operation \"new_body\" \u2014 a body reduced to nothing is refused rather than "
    "deleted, because deletion is a decision and not an arithmetic outcome."};

constexpr MessageTemplate kernel_could_not_cut{
    "tool_cut.kernel_could_not_cut",
    "The geometry kernel could not cut {name} ({id}) there{threaded, select, yes {: it could not rebuild the body's "
    "faces against the helical faces of the modelled thread it carries} other {}}. The {what, select, thread "
    "{thread's grooves hold} other {cut holds}} far less than the body, so the empty result is the kernel's failure, "
    "not the design's."};
constexpr MessageTemplate kernel_could_not_cut_hint{
    "tool_cut.kernel_could_not_cut.hint",
    "{threaded, select, yes {Make the modelled thread cosmetic (feature.edit it with `modeled` false: drawings show "
    "it the same), or move this {what, select, thread {thread} other {cut}} before that thread in the timeline "
    "with feature.reorder.} other {{what, select, thread {A slightly different pitch} other {A slightly different "
    "size or place}} usually cuts.}}"};

// A cut the kernel failed to make in `body`: where what it takes cannot be all of the body, the
// kernel's failure said as such, else its own refusal.
Outcome refuse_cut_failure(const doc::Document& document, const doc::Body& body, const kernel::KernelError& error) {
  if (error.kind == kernel::KernelError::Kind::material_lost) return refuse_uncut_body(document, body, "cut");
  return refuse_kernel_error(error);
}

// One met body on its way to the document.
struct MetBody {
  // Borrowed from the candidates, so the document must keep its bodies in place until the
  // replacements and the step label have been made.
  const doc::Body* body = nullptr;
  kernel::Solid result;  // the body combined with the tool, as asking whether they meet made it
  kernel::CombineHistory history;
  std::vector<kernel::Solid> pieces;  // two or more when the result fell apart
  // Runs beside `pieces`: lumps[0] is what carries the history of the whole result over to
  // pieces[0].
  std::vector<kernel::LumpOrigins> lumps;
};

Outcome refuse_application(ErrorCode code, const MessageTemplate& message, const MessageTemplate& hint,
                           json args, std::vector<std::string> entities) {
  return Outcome::failure(make_error_with_entities(code, message, hint, std::move(args), std::move(entities)));
}

// Boxes apart by more than this cannot share volume or touch, so the boolean that asks is skipped.
constexpr double kMeetingMargin = 0.01;

// A box with both corners at the origin stands for one that was never measured. Taking it as a
// real point would rule out bodies that do meet the tool.
bool unmeasured_box(const Box& box) { return box.min == Vec3{} && box.max == Vec3{}; }

bool boxes_within_margin(const Box& a, const Box& b) {
  if (unmeasured_box(a) || unmeasured_box(b)) return true;  // no box: let the boolean decide
  // The boxes must come within the margin on all three axes. If one ends at x = 10, another
  // starting at 10.005 is still asked about, while one starting at 10.02 is passed over without a
  // boolean.
  return a.min.x <= b.max.x + kMeetingMargin && b.min.x <= a.max.x + kMeetingMargin &&
         a.min.y <= b.max.y + kMeetingMargin && b.min.y <= a.max.y + kMeetingMargin &&
         a.min.z <= b.max.z + kMeetingMargin && b.min.z <= a.max.z + kMeetingMargin;
}

// Whether the tool meets the body, asked of the boolean the operation needs anyway, which `met`
// then keeps: a union that merges the two, an intersection that leaves material, a cut that took
// some.
bool tool_meets(MetBody& met, const kernel::Solid& tool, std::uint8_t code, kernel::KernelError& error) {
  const kernel::Solid& body = met.body->brep_solid();
  if (!boxes_within_margin(body.bounds(), tool.bounds())) return false;
  met.result = kernel::combine(body, tool, code, error, &met.history);
  // False here looks the same as not meeting, so the caller must read `error` before it trusts the
  // return value.
  if (error.reports_failure()) return false;
  // A union has a result even when the two solids stay apart, so a result that is not empty proves
  // nothing and the joining has to be asked about separately.
  if (code == kernel::combine_fuse) return kernel::fuse_joined(body.shape, tool.shape, met.result.shape);
  if (code == kernel::combine_common) return !met.result.empty();
  // A cut that misses likewise leaves the body whole, so the test compares before and after
  // instead of looking for an empty result.
  return kernel::cut_took_material(body.shape, met.result.shape, met.history);
}

// Names up to two bodies and counts beyond that: "Cut A and B", then "Cut 3 bodies".
std::string combine_label(std::uint8_t code, const std::vector<MetBody>& met) {
  std::string label = code == kernel::combine_fuse ? "Join " : code == kernel::combine_cut ? "Cut " : "Intersect ";
  if (met.size() == 1) return label + met[0].body->name;
  if (met.size() == 2) return label + met[0].body->name + " and " + met[1].body->name;
  return label + std::to_string(met.size()) + " bodies";
}

// The tool's lists, and a second tool's appended after them, as the combined history indexes them.
feature::ToolOriginLists combined_origins(const ToolApplication& application) {
  const kernel::Shape& tool = application.tool.shape;
  // Asks for lists matching the tool's face and edge counts, because the second tool's entries are
  // found by offset. After a first tool with 6 faces, face 0 of the second is entry 6, and a list
  // of another length would shift names onto the wrong faces.
  feature::ToolOriginLists lists = feature::origin_lists_fitting(application.origins, tool.face_count(), tool.edge_count());
  if (application.second_tool) {
    const kernel::Shape& second = application.second_tool->solid.shape;
    feature::ToolOriginLists more =
        feature::origin_lists_fitting(application.second_tool->origins, second.face_count(), second.edge_count());
    lists.faces.insert(lists.faces.end(), std::make_move_iterator(more.faces.begin()),
                       std::make_move_iterator(more.faces.end()));
    lists.edges.insert(lists.edges.end(), std::make_move_iterator(more.edges.begin()),
                       std::make_move_iterator(more.edges.end()));
  }
  return lists;
}

// One met body's result carried on by the second tool and taken apart into lumps; a refusal when the
// kernel fails or nothing is left.
std::optional<Outcome> combine_met_body(const doc::Document& document, MetBody& met,
                                        const ToolApplication& application, std::uint8_t code, const json& words) {
  const doc::Body& body = *met.body;
  // A hint supplied by the caller takes the place of the general one, both here and after the
  // second tool.
  const MessageTemplate& hint = application.leaves_nothing_hint ? *application.leaves_nothing_hint : leaves_nothing_hint;
  // Copied because `words` is shared by the met bodies, while the name and ID belong to this one.
  json args = words;
  args["name"] = body.name;
  args["id"] = body.id;
  kernel::KernelError error;
  // The first tool must leave something by itself; the second is not tried on an empty solid.
  if (met.result.empty()) return refuse_application(ErrorCode::result_invalid, leaves_nothing, hint, args, {body.id});
  if (application.second_tool) {
    kernel::CombineHistory second_history;
    kernel::Solid second =
        kernel::combine(met.result, application.second_tool->solid, application.second_tool->operation, error, &second_history);
    if (error.reports_failure()) return refuse_cut_failure(document, body, error);
    if (second.empty())
      return refuse_application(ErrorCode::result_invalid, leaves_nothing_after_cut, hint, args, {body.id});
    const kernel::Shape& tool = application.tool.shape;
    // The first history leads from the body to the intermediate solid and the second from there to
    // the final one. Folding them gives a single history from the original body, which the naming
    // needs. The first tool's counts are passed because the second tool's faces and edges are
    // numbered after them.
    met.history = naming::compose_combine_histories(met.history, second_history,
                                                    {tool.face_count(), tool.edge_count(), tool.vertex_count()});
    met.result = std::move(second);
  }
  // A plain join is not searched for separate lumps. A cut or an intersection may leave several,
  // and so may a join followed by a second tool that does something else, such as a cut.
  const bool may_split = code != kernel::combine_fuse ||
                         (application.second_tool && application.second_tool->operation != code);
  if (may_split && kernel::holds_several_solids(met.result.shape)) {
    std::vector<kernel::Solid> pieces = kernel::separate_solids(met.result.shape, error, met.lumps);
    if (error.reports_failure()) return refuse_kernel_error(error);
    // With fewer than two pieces the list stays empty, which apply_extrude_operation reads as a
    // result still in one part.
    if (pieces.size() >= 2) met.pieces = std::move(pieces);
  }
  return std::nullopt;
}

}  // namespace tool_application_detail

// Carries the body's face, edge and vertex numbers through the history to the new solid, with the
// seeds supplying names for what the tool brought in. Edge naming also draws on the face IDs and
// face seeds, and vertex naming on the edge IDs and edge seeds, so the seeds must belong to the
// same tool as the history.
doc::BodyReplacement replacement_for(const doc::Body& body, kernel::Solid result, const kernel::CombineHistory& history,
                                     const ToolSeeds& seeds, std::uint64_t feature) {
  doc::BodyReplacement replacement;
  replacement.body_number = body.number;
  replacement.face_step = naming::name_faces(feature, result, history, body.face_numbers, seeds.faces);
  replacement.edge_step =
      naming::name_edges(feature, result, history, body.edge_numbers, seeds.edges, body.face_ids(), seeds.faces);
  replacement.vertex_step =
      naming::name_vertices(feature, result, history, body.vertex_numbers, seeds.vertices, per_edge_id_lists(body), seeds.edges);
  replacement.face_names = result.face_labels;
  // The solid is moved last because the three naming calls and the label copy above still read it.
  replacement.shape = std::make_shared<const kernel::Solid>(std::move(result));
  return replacement;
}

// `what` is matched by the message templates: "thread" selects the wording about grooves, and
// other words read as a cut.
Outcome refuse_uncut_body(const doc::Document& document, const doc::Body& body, std::string_view what) {
  using namespace tool_application_detail;
  // Whether the body already carries modelled thread faces decides both the explanation and the
  // advice, so it is looked up only once the cut has failed.
  const bool threaded = !feature::thread_groove_faces(document, feature::HoleFeatureRecords(document), body).empty();
  return refuse_application(ErrorCode::kernel_op_failed, kernel_could_not_cut, kernel_could_not_cut_hint,
                            {{"name", body.name}, {"id", body.id}, {"threaded", threaded ? "yes" : "no"},
                             {"what", std::string(what)}},
                            {body.id});
}

// Whatever is neither a join nor a cut comes out as an intersection. A new_body operation must
// therefore be dealt with before this is called, as commit_feature_solid does.
std::uint8_t operation_code(BodyOperation operation) {
  if (operation == BodyOperation::join) return kernel::combine_fuse;
  if (operation == BodyOperation::cut) return kernel::combine_cut;
  return kernel::combine_common;
}

// Works in three passes: find the met bodies, finish their geometry, then record them together.
// Refusals on geometry belong to the first two passes, before a feature number is used.
Outcome apply_extrude_operation(Context& context, doc::Document& document, const ToolApplication& application) {
  using namespace tool_application_detail;
  const std::uint8_t code = operation_code(application.operation);
  const json words = {{"operation", operation_word(application.operation)}};

  std::vector<MetBody> met;
  for (const doc::Body* body : application.candidates) {
    // Null entries and bodies without an exact solid are passed over without a refusal. If no
    // other candidate meets the tool, the reply is that the tool meets nothing.
    if (body == nullptr || !body->is_exact_solid()) continue;
    kernel::KernelError error;
    MetBody candidate{body};
    const bool meets = tool_meets(candidate, application.tool, code, error);
    // Tested before `meets`, since a failed boolean also returns false and would pass for a body
    // out of reach. One failure stops the whole operation, even if earlier candidates met the
    // tool.
    if (error.reports_failure()) return refuse_cut_failure(document, *body, error);
    if (meets) met.push_back(std::move(candidate));
  }
  if (met.empty()) {
    json args = words;
    args["shape"] = application.shape_word;
    const MessageTemplate& hint = application.meets_nothing_hint ? *application.meets_nothing_hint : meets_nothing_hint;
    return refuse_application(ErrorCode::nothing_to_meet, meets_nothing, hint, std::move(args), {});
  }
  std::vector<std::string> met_ids;
  // The IDs are copied as text, so the later replies do not read a body that the step has
  // replaced.
  for (const MetBody& m : met) met_ids.push_back(m.body->id);
  // Only a join stops at two bodies. A cut through three bodies goes on and gives three results,
  // each staying with its own body.
  if (code == kernel::combine_fuse && met.size() >= 2) {
    return Outcome::failure(join_meets_bodies, {{"count", met.size()}}, met_ids);
  }
  feature::ToolOriginLists origins = combined_origins(application);
  // Built once for the met bodies, since the same tools went through each of them. Vertices get no
  // seeds.
  const ToolSeeds seeds{std::move(origins.faces), std::move(origins.edges), {}};

  std::optional<Box> whole;
  for (MetBody& m : met) {
    // If the third of three bodies is refused here, the first two have changed only in `met` and
    // not in the document.
    if (std::optional<Outcome> refusal = combine_met_body(document, m, application, code, words)) {
      return std::move(*refusal);
    }
    // Measured while the result is still in place, because the recording loop moves it away.
    widen_box(whole, m.result.bounds());
  }
  const json box = bounding_box_json(whole.value_or(Box{}));
  // A preview has gone through the same booleans and geometric refusals as a real run, and stops
  // before anything is recorded.
  if (preview_requested(context.args)) {
    return Outcome::success({{"preview", true}, {"bodyIds", met_ids}, {"boundingBox", box}});
  }

  // Read before the step is applied because the names made below contain it. The step carries the
  // same number, which ties those names to the feature.
  const std::uint64_t feature = document.next_entity_number();
  doc::StepChanges changes;
  for (MetBody& m : met) {
    if (m.pieces.empty()) {
      changes.replacements.push_back(replacement_for(*m.body, std::move(m.result), m.history, seeds, feature));
      continue;
    }
    // The first piece stays with the existing body, so it needs the body's history narrowed to its
    // own lump. The other pieces become bodies of their own.
    changes.replacements.push_back(replacement_for(*m.body, std::move(m.pieces[0]),
                                                   naming::history_from_combine(m.history, m.lumps[0]), seeds,
                                                   feature));
    for (std::size_t k = 1; k < m.pieces.size(); ++k) {
      // Pieces are numbered from one. Of three, piece 0 keeps the body, and pieces 1 and 2 become
      // new bodies numbered 2 and 3.
      changes.new_bodies.push_back(split_off_body(*m.body, std::move(m.pieces[k]), k + 1, application.shape_word, feature));
    }
  }
  // The label reads names through the borrowed body pointers, so it has to be made before the
  // changes are applied.
  doc::EditStep step = context.step<doc::EditStep>(combine_label(code, met));
  step.feature_number = feature;
  step.args = doc::recorded(context.args);
  step.transform = application.transform;
  // Replacements and split-off bodies go in together, so they form one step. Both `changes` and
  // `step` are moved from and must not be read afterwards.
  const doc::AppliedChanges applied = document.apply_step_changes(std::move(changes), std::move(step));
  if (!applied.ok) {
    return Outcome::failure(combine_record_refused, words, met_ids);
  }

  json body_ids = met_ids;
  // The met bodies come first in the list, followed by the split-off ones in the order the
  // document reports them.
  for (const std::string& id : applied.new_body_ids) body_ids.push_back(id);
  json face_ids = json::object();
  for (const json& id : body_ids) {
    json faces = json::array();
    // Looked up afresh by ID, since the face IDs wanted are those the body has after the step. An
    // ID the document does not find gets an empty list.
    if (const doc::Body* body = document.find(doc::parse_number<doc::BodyNumber>(id.get<std::string>()))) {
      for (const std::vector<std::string>& face : body->face_ids()) {
        // One face may hold several IDs, and they are laid out flat, so the list can be longer
        // than the number of faces.
        for (const std::string& text : face) faces.push_back(text);
      }
    }
    face_ids[id.get<std::string>()] = std::move(faces);
  }
  json result = {{"featureId", doc::format_entity_id(doc::make_entity_id(doc::EntityKind::feature, feature))},
                 {"bodyIds", body_ids},
                 {"faceIds", std::move(face_ids)},
                 {"boundingBox", box}};
  return Outcome::success(std::move(result), {Event{"geometry.changed", {{"bodyIds", body_ids}}}});
}

Outcome commit_feature_solid(Context& context, doc::Document& document, BodyOperation operation,
                             std::vector<const doc::Body*> candidates, kernel::Solid built,
                             const kernel::NamingHistory& record, const std::vector<std::string>& curve_names,
                             const std::string& word, std::uint32_t segments, doc::PlacementNumber placement) {
  // A new body meets nothing, so the candidates, the naming record and the curve names play no
  // part on this path.
  if (operation == BodyOperation::new_body) {
    return add_built_body(context, {.base_name = word,
                                    .built = std::move(built),
                                    .segments = segments,
                                    .feature = doc::FeatureNumber{document.next_entity_number()},
                                    .placement = placement});
  }
  ToolApplication application;
  application.candidates = std::move(candidates);
  application.operation = operation;
  // The cap faces are named from `built` before the next statement moves it into the tool; in the
  // other order the names would come from a moved-from solid.
  application.origins = feature::name_cap_faces(built, &record, curve_names);
  application.tool = std::move(built);
  application.shape_word = word;
  return apply_extrude_operation(context, document, application);
}

}  // namespace kelvo::bus
