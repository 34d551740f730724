// feature.combine: joins, cuts or intersects one target body with tool bodies that act as one tool.
// The target survives under its own id; the tools are consumed unless kept.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/session/pending_work.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/refusals.hpp"
#include "direct_edit_commands.hpp"
#include "document/recipe_json.hpp"
#include "mesh_frame/mesh_frame.hpp"
#include "document/body.hpp"
#include "document/document.hpp"
#include "kelvo/entity_id.hpp"
#include "kelvo/mesh_triangles.hpp"
#include "kernel/combine.hpp"
#include "kernel/mass_properties.hpp"
#include "kernel/mesh_measures.hpp"
#include "kernel/separation.hpp"
#include "mesh/mesh_boolean.hpp"
#include "modelling/body_edit_support.hpp"
#include "modelling/direct_edit_frame.hpp"
#include "modelling/new_body_reply.hpp"
#include "modelling/tool_application.hpp"

namespace kelvo::bus {
namespace feature_combine_detail {

// Raised when both names lead to the same record, so the check does not depend on how the ids were
// written.
constexpr Refusal target_also_tool{ErrorCode::invalid_argument, "body_edit.target_also_named_tool",
                                   "The target {target} is also named as a tool.",
                                   "A body cannot be combined with itself \u2014 name only other bodies in `tools`."};
constexpr Refusal tool_named_twice{ErrorCode::invalid_argument, "named_twice.tools", "{id} is named twice in `tools`.",
                                   "Name each tool body once."};
// Serves the target and the tools alike: refuse_exact_operand fills it with whichever operand's
// text it was given.
constexpr MessageTemplate wire_combine{"wire_body.combine",
                                       "{id} is a wire body - curves with no faces and no enclosed material. A "
                                       "combine's join, cut or intersect needs material."};
// Its placeholder is {id} while the target's version below uses {target}, which is why
// refuse_exact_operand is handed the key along with the refusal.
constexpr Refusal sheet_tool{ErrorCode::invalid_argument, "body_edit.sheet_body_material_combine",
                             "{id} is a sheet body \u2014 it has no material for a combine's join, cut or intersect to "
                             "act on.",
                             "feature.stitch is where sheets join, and feature.thicken gives one material first."};
constexpr Refusal sheet_target{ErrorCode::invalid_argument, "body_edit.sheet_body_material_combine_2",
                               "{target} is a sheet body \u2014 it has no material for a combine's join, cut or "
                               "intersect to act on.",
                               "feature.stitch is where sheets join, and feature.thicken gives one material first."};
constexpr MessageTemplate not_exact_combine{
    "not_exact.combine",
    "{id} is a {representation, select, mesh {mesh} subdiv {subdiv} field {field} other {non-exact}} body - it holds "
    "no exact faces or edges. A combine's join, cut or intersect needs material."};
// {found} is sent as "yes" or "no" and chooses between the mesh body's id and the words "another
// operand".
constexpr Refusal mixed_representations{
    ErrorCode::invalid_argument, "combine_representation.mixed",
    "{exact} is exact geometry (representation \"{representation}\") and {found, select, yes {{mesh}} other {another "
    "operand}} is a mesh body; a combine joins, cuts or intersects bodies of ONE representation.",
    "Convert {exact} to a mesh with body.to_mesh and combine the mesh bodies, or convert the mesh body to exact "
    "geometry with body.from_mesh and combine the exact bodies."};
constexpr Refusal mesh_open{ErrorCode::invalid_argument, "body_edit.triangles_close_up_into",
                            "{id}'s triangles do not close up into a solid, so a combine has no inside of it to join, "
                            "cut or intersect.",
                            "Run feature.repair_mesh on {id} first; its reply says closed: true once the surface "
                            "encloses a volume."};
constexpr Refusal fused_tools_empty{ErrorCode::kernel_op_failed, "body_edit.fusing_tool_bodies_produced",
                                    "Fusing the tool bodies produced no material at all.",
                                    "Check each tool has geometry (query.tessellate) and try again."};
// Both routes give this answer: the exact one from the bounding boxes or from the volumes, the
// mesh one from the volumes alone.
constexpr Refusal cut_meets_nothing{
    ErrorCode::nothing_to_meet, "body_edit.tools_meet_cut_would",
    "The tools do not meet {name} ({target}), so this cut would remove nothing.",
    "Move something, or check `tools` \u2014 a cut that removes no material would still consume its tools."};
// Used by both routes when the boolean itself succeeded but returned nothing. The target is kept
// as it was.
constexpr Refusal leaves_nothing{
    ErrorCode::result_invalid, "body_edit.combine_leaves_nothing",
    "That {operation, select, join {join} cut {cut} other {intersect}} would leave {name} ({id}) with no material at "
    "all.",
    "Change the tools or the operation \u2014 a body reduced to nothing is refused rather than deleted, because "
    "deletion is a decision and not an arithmetic outcome."};
// For a mesh boolean that failed and blamed one operand; mesh_failed below is for a failure that
// points at none of them.
constexpr Refusal mesh_unreadable{
    ErrorCode::invalid_argument, "feature.combine.mesh_unreadable", "{id} cannot be combined: {reason}.",
    "feature.repair_mesh mends open rims and facets that face the wrong way; a surface that passes through itself "
    "needs the scan cleaned up where it was made."};
constexpr Refusal mesh_failed{
    ErrorCode::kernel_op_failed, "feature.combine.mesh_failed",
    "That {operation, select, join {join} cut {cut} other {intersect}} of mesh bodies failed: {reason}.",
    "Check each body closes (feature.repair_mesh) and try again; report it if they all do."};

// The values are the kernel's own codes, so combine_exact can cast an Operation straight to the
// code kernel::combine takes. The mesh boolean has separate codes, which combine_meshes picks by
// name; a new operation needs an entry there too.
enum class Operation : std::uint8_t { join = kernel::combine_fuse, cut = kernel::combine_cut, intersect = kernel::combine_common };

// Either operand is refused as missing whatever else its text is, naming the text when it reads as an id.
struct Operand : OfKind<doc::EntityKind::body> {
  static const doc::Body* find(const doc::Document& document,
      std::string_view id) { return document.find(doc::parse_number<doc::BodyNumber>(id)); }
  static Outcome malformed(const std::string& text, bool is_an_id) {
    return refuse_missing_body(text, id_entities(text, is_an_id));
  }
  static Outcome unknown(std::string_view id) { return refuse_missing_body(id, {std::string(id)}); }
};

// Read by several functions through argument_fields, so each can take the value it needs from
// context.args instead of having it passed along.
struct CombineArguments {
  IdField<doc::Body, Operand> target{"target",
                                     "The body that survives, e.g. \"bd:1\". The result wears its name and "
                                     "appearance; every other body in the call is an instrument."};
  // The minimum of one is relied on further down: fuse_tools starts from the first tool without
  // asking whether there is one.
  IdsField<TextListField, Operand> tools{
      "tools",
      "Tool bodies, e.g. [\"bd:2\"]. Several act as ONE tool: a cut removes everything any of them "
      "covers, an intersect keeps the target's material any of them covers. Never the target, and no "
      "body twice.",
      true,
      {.min_items = 1, .max_items = 1000}};
  ChoiceField<Operation> operation{"operation",
                                   "join merges the tools' material into the target, cut removes it, intersect keeps "
                                   "only what the target and the tools share. Required \u2014 a combine has no "
                                   "unmarked case.",
                                   {{"join", Operation::join}, {"cut", Operation::cut}, {"intersect", Operation::intersect}},
                                   std::nullopt,
                                   true};
  BoolField keep_tools{"keepTools",
                       "Leave the tool bodies in the document untouched. Off by default: a combine consumes its tools.",
                       false};
  SchemaField group{"group", group_schema()};
};

// The operands as the checks accepted them.
struct Operands {
  // Target and tools are pointers into the document, good only while its records stay put. Work
  // that finishes later has to look them up again, as combined_meshes does.
  const doc::Body* target = nullptr;
  // The id as the caller wrote it, kept so refusals can repeat it.
  std::string target_text;
  std::vector<const doc::Body*> tools;
  // Set as soon as one operand is a mesh, so it means "take the mesh route", not "all operands are
  // meshes". combine_meshes sorts out the mixed case.
  bool mesh = false;
};

// Having triangles is the test, not the representation's name, so a true answer also means
// mesh_triangles() can be dereferenced.
bool is_mesh(const doc::Body& body) { return body.mesh_triangles() != nullptr; }

// A body of curves only, a sheet, or a body without exact faces: the refusal, else nothing.
std::optional<Outcome> refuse_exact_operand(const doc::Body& body, const Refusal& sheet, const char* sheet_key,
                                            const std::string& text) {
  // The order of the tests matters: a missing solid is answered first because the next two read
  // its shape, and a shape without faces is reported as a wire before the sheet test is asked.
  const kernel::Solid* solid = body.find_brep_solid();
  if (!solid) return refuse_not_exact(body, not_exact_combine, json::object());
  if (solid->shape.solidity() == kernel::Solidity::no_faces) {
    return invalid_argument_for_entity(text, wire_combine, wire_body_hint, json::object());
  }
  if (solid->shape.is_sheet()) return Outcome::failure(sheet, {{sheet_key, text}}, {text});
  return std::nullopt;
}

// Resolves every id and turns away operands that cannot take part, stopping at the first refusal.
// A mesh combine runs it twice, once before the boolean and once when the result comes back, so it
// must only read the document.
std::optional<Outcome> check_operands(const Context& context, Operands& operands) {
  const CombineArguments& fields = argument_fields<CombineArguments>();
  const doc::Document& document = *context.document_slot().document;
  operands.target_text = fields.target.text(context.args);
  const Found<doc::Body> target = fields.target.resolve(document, context.args);
  if (target.refusal) return target.refusal;
  operands.target = target.record;
  const json* tools = fields.tools.find(context.args);
  // With no `tools` in the arguments the loop runs over an empty array. Either way the range is a
  // temporary json that lives until the loop ends, so `element` stays valid in the body.
  for (const json& element : tools ? *tools : json::array()) {
    const std::string text = id_text_of(element);
    const Found<doc::Body> found = fields.tools.resolve_entry(document, text);
    if (found.refusal) return found.refusal;
    const doc::Body* tool = found.record;
    // Records are compared, not texts, so two spellings that resolve to one body still count as
    // the same body.
    if (tool == operands.target) {
      return Outcome::failure(target_also_tool, {{"target", operands.target_text}}, {operands.target_text});
    }
    if (std::find(operands.tools.begin(), operands.tools.end(), tool) != operands.tools.end()) {
      return Outcome::failure(tool_named_twice, {{"id", text}}, {text});
    }
    // A pair with a mesh in it skips the exact checks. With an exact target and tools [solid,
    // mesh], the solid is checked here, the mesh sets the flag, and combine_meshes then refuses
    // the mix.
    if (is_mesh(*operands.target) || is_mesh(*tool)) {
      operands.mesh = true;
    } else if (std::optional<Outcome> refusal = refuse_exact_operand(*tool, sheet_tool, "id", text)) {
      return refusal;
    }
    operands.tools.push_back(tool);
  }
  // The target is checked after the tools, so when a tool and the target are both sheets the tool
  // is the one reported.
  if (operands.mesh) return std::nullopt;
  return refuse_exact_operand(*operands.target, sheet_target, "target", operands.target_text);
}

// Gives the operation as its word, "join", "cut" or "intersect", since the message templates
// select on that word and not on the enum's value.
json operation_args(const CombineArguments& fields, const json& args) {
  return {{"operation", fields.operation.word(fields.operation.read(args))}};
}

// The body a mesh boolean blamed, by its position among the target and the tools.
const doc::Body* operand_at(const Operands& operands, std::int32_t position) {
  // Position 0 is the target and position n is tools[n - 1]. With two tools, 1 and 2 name tools,
  // while 3 or a negative number names nobody and gives null, which the caller reports as a
  // failure of the whole operation.
  if (position == 0) return operands.target;
  if (position > 0 && static_cast<std::size_t>(position) <= operands.tools.size()) return operands.tools[position - 1];
  return nullptr;
}

// Records the step, its tools consumed unless kept, and answers with the bodies as they now stand.
Outcome finish_combine(Context& context, doc::Document& document, const Operands& operands, doc::StepChanges changes,
                       std::uint64_t feature, const Box& box) {
  const CombineArguments& fields = argument_fields<CombineArguments>();
  const Operation operation = fields.operation.read(context.args);
  const doc::Body& target = *operands.target;
  json removed = json::array();
  // Consumed tools are noted twice: by number for the document to remove, and by id for the reply,
  // because the records may be gone once the step is applied.
  if (!fields.keep_tools.read(context.args)) {
    for (const doc::Body* body : operands.tools) {
      changes.removed_bodies.push_back(body->number);
      removed.push_back(body->id);
    }
  }
  // A copy, since the reply is built after the step has replaced the target's record.
  const std::string target_id = target.id;
  const char* verb = operation == Operation::join ? "Join " : operation == Operation::cut ? "Cut " : "Intersect ";
  doc::EditStep step = context.step<doc::EditStep>(verb + target.name);
  step.feature_number = feature;
  step.args = doc::recorded(context.args);
  // The replacement, the split-off pieces and the removals go in as one step. Nothing before this
  // call changes the document.
  const doc::AppliedChanges applied = document.apply_step_changes(std::move(changes), std::move(step));
  if (!applied.ok) {
    return Outcome::failure(combine_record_refused, operation_args(fields, context.args), {operands.target_text});
  }

  // The target's id comes first, followed by the new bodies in the order the document reports
  // them.
  json body_ids = json::array({target_id});
  for (const std::string& id : applied.new_body_ids) body_ids.push_back(id);
  json face_ids = json::object();
  for (const json& id : body_ids) {
    json faces = json::array();
    // Bodies are looked up afresh by id because the step has just changed them and the face ids
    // must be those of the result. A body that is not found keeps an empty list, so every id in
    // bodyIds still has an entry in faceIds.
    if (const doc::Body* body = document.find(doc::parse_number<doc::BodyNumber>(id.get<std::string>()))) {
      for (std::uint64_t i = 0; i < body->face_names.size(); ++i) faces.push_back(body->face_id(i));
    }
    face_ids[id.get<std::string>()] = std::move(faces);
  }
  // Taken as a copy before body_ids and removed are moved into the reply. The event names the
  // consumed tools too, so a listener learns of bodies that went away as well as those that
  // changed.
  json changed = body_ids;
  for (const json& id : removed) changed.push_back(id);
  json reply = {{"featureId", doc::format_entity_id(doc::make_entity_id(doc::EntityKind::feature, feature))},
                {"bodyIds", std::move(body_ids)},
                {"faceIds", std::move(face_ids)},
                {"removedBodyIds", std::move(removed)},
                {"boundingBox", bounding_box_json(box)}};
  return Outcome::success(std::move(reply), {Event{"geometry.changed", {{"bodyIds", std::move(changed)}}}});
}

// The answer of a mesh boolean that ran: the refusal it gives, or the step its pieces make.
Outcome finish_mesh_combine(Context& context, doc::Document& document, const Operands& operands,
                            mesh::MeshBooleanResult result) {
  const CombineArguments& fields = argument_fields<CombineArguments>();
  const Operation operation = fields.operation.read(context.args);
  const doc::Body& target = *operands.target;
  json words = operation_args(fields, context.args);
  // A failure is told apart by failed_input: if it points at an operand, that body is named with
  // the reason; otherwise the refusal speaks of the operation and names the target.
  if (!result.ok) {
    if (const doc::Body* blamed = operand_at(operands, result.failed_input)) {
      return Outcome::failure(mesh_unreadable, {{"id", blamed->id}, {"reason", result.reason.to_message()}},
                              {blamed->id});
    }
    words["reason"] = result.reason.to_message();
    return Outcome::failure(mesh_failed, std::move(words), {operands.target_text});
  }
  // Tested before the cut's volume check, so a target that was cut away entirely is reported as
  // left with nothing.
  if (result.pieces.empty()) {
    words["name"] = target.name;
    words["id"] = operands.target_text;
    return Outcome::failure(leaves_nothing, std::move(words), {operands.target_text});
  }
  // The pieces' volumes are summed and compared with the target's volume before the cut. The
  // tolerance is a billionth of that volume but never below 1e-9: a volume of 1000 allows 1e-6, a
  // volume of 0.5 allows 1e-9. A difference within it counts as nothing removed.
  if (operation == Operation::cut) {
    double kept = 0.0;
    for (const double volume : result.volumes) kept += volume;
    if (std::abs(result.base_volume - kept) <= std::max(result.base_volume, 1.0) * 1e-9) {
      return Outcome::failure(cut_meets_nothing, {{"name", target.name}, {"target", operands.target_text}},
                              {operands.target_text});
    }
  }
  // Taken only after every refusal above, just before the pieces are turned into changes that
  // carry it.
  const std::uint64_t feature = document.next_entity_number();
  Box box;
  // Corefinement made the pieces out of inputs that pass through nothing: neither do they.
  doc::StepChanges changes = mesh_piece_changes(target, std::move(result.pieces), "combine", feature, box,
                                                mesh::SelfIntersection::clean);
  return finish_combine(context, document, operands, std::move(changes), feature, box);
}

// The boolean's result on the command thread, the operands found again as they stand.
Outcome combined_meshes(Context& context, mesh::MeshBooleanResult result, const std::vector<mesh::SelfIntersection>& known) {
  // Other commands may have run during the boolean, so no pointer from the start is reused. The
  // ids are resolved and checked again, and a body that has since gone ends in a refusal instead
  // of a stale record.
  Operands operands;
  if (std::optional<Outcome> refusal = check_operands(context, operands)) return std::move(*refusal);
  doc::Document& document = *context.document_slot().document;
  // Numbers, not pointers, because finish_mesh_combine may replace the target and remove the
  // tools. The order, target first and then the tools, matches `known`.
  std::vector<doc::BodyNumber> numbers{doc::BodyNumber{operands.target->number}};
  for (const doc::Body* tool : operands.tools) numbers.push_back(doc::BodyNumber{tool->number});
  Outcome outcome = finish_mesh_combine(context, document, operands, std::move(result));
  // Kept once the records read above are done with, for keeping may copy them: the target already
  // holds its piece, and kept tools, or every operand of a refusal, keep what the boolean found.
  for (std::size_t k = 0; k < numbers.size() && k < known.size(); ++k) {
    document.keep_mesh_self_intersection(numbers[k], known[k]);
  }
  return outcome;
}

// Mesh bodies combine only with mesh bodies, each closed, through the mesh booleans; the pieces
// stay mesh bodies.
Outcome combine_meshes(Context& context, doc::Document& document, const Operands& operands) {
  // The target sits at position 0 with the tools behind it. `known` is filled in this order, and
  // operand_at and combined_meshes count the same way, so the order must change in all of them or
  // in none.
  std::vector<const doc::Body*> all{operands.target};
  all.insert(all.end(), operands.tools.begin(), operands.tools.end());
  const auto first_mesh = std::find_if(all.begin(), all.end(), [](const doc::Body* body) { return is_mesh(*body); });
  // The first operand without triangles is refused, with the first mesh named beside it. Once this
  // loop has passed, every body has triangles, and the dereferences below depend on that.
  for (const doc::Body* body : all) {
    if (is_mesh(*body)) continue;
    const bool found = first_mesh != all.end();
    return Outcome::failure(mixed_representations,
                            {{"exact", body->id},
                             {"representation", body->representation},
                             {"found", found ? "yes" : "no"},
                             {"mesh", found ? (*first_mesh)->id : std::string()}},
                            {body->id});
  }
  for (const doc::Body* body : all) {
    const mesh::Triangles& triangles = *body->mesh_triangles();
    // Each operand must close up, tools included, because a boolean needs an inside and an outside
    // for all of them. The first open one is named.
    if (!kernel::mesh_is_closed_manifold(triangles.positions, triangles.triangles)) {
      return Outcome::failure(mesh_open, {{"id", body->id}}, {body->id});
    }
  }
  const Operation operation = argument_fields<CombineArguments>().operation.read(context.args);
  std::vector<mesh::Triangles> tools;
  tools.reserve(operands.tools.size());
  // The triangles are copied since the work outlives this call, and the document's own records may
  // change meanwhile.
  for (const doc::Body* tool : operands.tools) tools.push_back(*tool->mesh_triangles());
  const std::int32_t code = operation == Operation::join  ? mesh::mesh_join
                            : operation == Operation::cut ? mesh::mesh_cut
                                                          : mesh::mesh_intersect;
  std::vector<mesh::SelfIntersection> known;
  for (const doc::Body* body : all) known.push_back(body->mesh_self_intersection);
  // Corefining large meshes takes seconds: the boolean works on copies of the triangles while the
  // command thread answers others, and the pieces go in when it is done.
  return compute_beside(context, [target = *operands.target->mesh_triangles(), tools = std::move(tools), code,
                                  known = std::move(known)](std::stop_token stop) mutable -> BesideRest {
    // `known` belongs to the mutable closure, so this call has to finish before the line below
    // copies it for combined_meshes.
    auto result = std::make_shared<mesh::MeshBooleanResult>(mesh::mesh_boolean(target, tools, code, known, stop));
    // The shared pointer lets this closure be copied without copying the pieces. It moves the
    // result out when it runs, so it can deliver its answer only once.
    return [result, known](Context& context) { return combined_meshes(context, std::move(*result), known); };
  });
}

// The tools fused into one, with the ids each element of it carries from the tools' elements.
struct FusedTool {
  // The two members go together: the seeds list source ids for the elements of exactly this solid,
  // so they are always replaced as a pair.
  kernel::Solid solid;
  ToolSeeds seeds;
};

// The state before any fusing, when each face, edge and vertex of a tool traces back to that tool
// alone.
ToolSeeds starting_seeds(const doc::Body& body) { return {body.face_ids(), per_edge_id_lists(body), per_vertex_id_lists(body)}; }

// Fuses from left to right: tools A, B and C become A+B, then that with C. A single tool skips the
// loop and is used as it stands. There must be at least one tool.
std::optional<Outcome> fuse_tools(const Operands& operands, kernel::KernelError& error, FusedTool& fused) {
  fused.solid = operands.tools.front()->brep_solid();
  fused.seeds = starting_seeds(*operands.tools.front());
  for (std::size_t i = 1; i < operands.tools.size(); ++i) {
    const doc::Body& tool = *operands.tools[i];
    // A new history for every round, as it relates the elements of `next` to the two solids fused
    // in that round only.
    kernel::CombineHistory history;
    kernel::Solid next = kernel::combine(fused.solid, tool.brep_solid(), kernel::combine_fuse, error, &history);
    if (error.reports_failure()) return refuse_kernel_error(error);
    if (next.empty()) return Outcome::failure(fused_tools_empty);
    const ToolSeeds own = starting_seeds(tool);
    // Merges while history still describes the old fused solid and this tool. Ids gathered in
    // earlier rounds are carried on through fused.seeds, so after the last round an element can be
    // traced to any of the original tools.
    fused.seeds = {merge_source_id_lists(history.faces, fused.seeds.faces, own.faces),
                   merge_source_id_lists(history.edges, fused.seeds.edges, own.edges),
                   merge_source_id_lists(history.vertices, fused.seeds.vertices, own.vertices)};
    fused.solid = std::move(next);
  }
  return std::nullopt;
}

// Boxes that share no volume: neither can the bodies in them, and no boolean need ask.
bool boxes_apart(const Box& a, const Box& b) {
  // A box with both corners at the origin is taken as not measured. The answer is then false,
  // which sends the question to the boolean instead of ruling out a meeting on no evidence.
  const bool unmeasured = (a.min == Vec3{} && a.max == Vec3{}) || (b.min == Vec3{} && b.max == Vec3{});
  // One axis is enough to separate them, and touching counts as apart: x from 0 to 10 against x
  // from 10 to 20 gives 10 <= 10, since a shared wall holds no volume.
  return !unmeasured && (a.max.x <= b.min.x || b.max.x <= a.min.x || a.max.y <= b.min.y || b.max.y <= a.min.y ||
                         a.max.z <= b.min.z || b.max.z <= a.min.z);
}

// Whether a cut took material away: the volumes before and after differ by more than measuring
// noise. The cut answers the question itself, so no boolean of the two is run just to ask it.
bool removes_material(const kernel::Shape& before, const kernel::Shape& after, kernel::KernelError& error) {
  // A false answer can also mean that measuring failed, so the caller has to look at `error`
  // before believing it. For the threshold, a volume of 1000 needs a change above 1e-6, while
  // anything up to 1 needs more than 1e-9.
  const double was = kernel::mass_properties(before, error).volume;
  if (error.reports_failure()) return false;
  const double is = kernel::mass_properties(after, error).volume;
  return std::abs(was - is) > std::max(was, 1.0) * 1e-9;
}

// Fuses the tools, runs one boolean against the target, rejects results that are empty or change
// nothing, and splits what is left into pieces. The seeds from the fuse and the history from the
// boolean together let the new faces be traced to the bodies they came from.
Outcome combine_exact(Context& context, doc::Document& document, const Operands& operands) {
  const CombineArguments& fields = argument_fields<CombineArguments>();
  const Operation operation = fields.operation.read(context.args);
  const auto code = static_cast<std::uint8_t>(operation);
  const json words = operation_args(fields, context.args);
  const doc::Body& target = *operands.target;
  kernel::KernelError error;

  FusedTool tool;
  if (std::optional<Outcome> refusal = fuse_tools(operands, error, tool)) return std::move(*refusal);
  // Built ahead because two places return it: the quick box test, and the volume test after the
  // boolean.
  const Outcome meets_nothing = Outcome::failure(
      cut_meets_nothing, {{"name", target.name}, {"target", operands.target_text}}, {operands.target_text});
  // Only a cut may stop here. A join of bodies that lie apart is allowed, and an intersect of such
  // bodies goes on to the boolean, where an empty result is answered as leaving nothing.
  if (operation == Operation::cut && boxes_apart(target.brep_solid().bounds(), tool.solid.bounds())) return meets_nothing;
  kernel::CombineHistory history;
  kernel::Solid result = kernel::combine(target.brep_solid(), tool.solid, code, error, &history);
  if (error.reports_failure()) return refuse_kernel_error(error);
  if (result.empty()) {
    json args = words;
    args["name"] = target.name;
    args["id"] = operands.target_text;
    return Outcome::failure(leaves_nothing, std::move(args), {operands.target_text});
  }
  if (operation == Operation::cut) {
    // `error` is read before `removed`, because a failed measurement also returns false and would
    // otherwise pass for a cut that met nothing.
    const bool removed = removes_material(target.brep_solid().shape, result.shape, error);
    if (error.reports_failure()) return refuse_kernel_error(error);
    if (!removed) return meets_nothing;
  }
  std::vector<kernel::Solid> pieces;
  std::vector<kernel::LumpOrigins> lumps;
  // A join is not separated, so two disjoint bodies joined stay one body with two lumps; `pieces`
  // is then empty and the single-result branch below takes it.
  if (operation != Operation::join) {
    pieces = kernel::separate_solids(result.shape, error, lumps);
    if (error.reports_failure()) return refuse_kernel_error(error);
  }

  doc::StepChanges changes;
  const std::uint64_t feature = document.next_entity_number();
  Box box;
  // Covers a join as well as a cut or intersect that left one piece. The whole result is used with
  // its history unchanged.
  if (pieces.size() < 2) {
    // The bounds are read before the result is moved into the replacement.
    box = result.bounds();
    changes.replacements.push_back(replacement_for(target, std::move(result), history, tool.seeds, feature));
  } else {
    box = pieces.front().bounds();
    // The first piece goes on as the target. The history was written for the whole result, so it
    // is taken through lumps.front(), the entry for that same piece.
    changes.replacements.push_back(replacement_for(target, std::move(pieces.front()),
                                                   naming::history_from_combine(history, lumps.front()), tool.seeds,
                                                   feature));
    // Later pieces become new bodies and are numbered from 2: with three pieces, k = 1 and k = 2
    // pass 2 and 3. Each piece's bounds join the reported box before the piece is moved away.
    for (std::size_t k = 1; k < pieces.size(); ++k) {
      box = united_boxes(box, pieces[k].bounds());
      changes.new_bodies.push_back(split_off_body(target, std::move(pieces[k]), k + 1, "combine", feature));
    }
  }
  return finish_combine(context, document, operands, std::move(changes), feature, box);
}

// Checks the operands, then picks a route. The exact one finishes within this call; the mesh one
// hands its boolean to compute_beside and answers later through combined_meshes. Both end in
// finish_combine, so the reply has the same form.
Outcome combine_bodies(Context& context) {
  Operands operands;
  if (std::optional<Outcome> refusal = check_operands(context, operands)) return std::move(*refusal);
  doc::Document& document = *context.document_slot().document;
  if (operands.mesh) return combine_meshes(context, document, operands);
  return combine_exact(context, document, operands);
}

}  // namespace feature_combine_detail

// Exact and mesh are both declared as representations because the handler has a route for each;
// whether the operands of one call agree is settled in combine_meshes.
CommandDef feature_combine() {
  using namespace feature_combine_detail;
  const CombineArguments& fields = argument_fields<CombineArguments>();
  return {
      .name = "feature.combine",
      .summary =
          "Combine existing bodies: join, cut or intersect the target with one or more tool bodies, which act as one "
          "tool. The target keeps its ID, name and appearance \u2014 it is the body that survives \u2014 and the tools "
          "are removed unless keepTools is true. A cut or intersect that leaves the target in disjoint pieces keeps "
          "the target's ID on the largest piece by volume and adds the rest as new bodies; a join never splits, so "
          "joining two disjoint bodies is how they become one. Mesh bodies (a scan made with "
          "body.from_reference_mesh) combine with mesh bodies the same way and stay mesh bodies, provided each one "
          "closes up into a solid (feature.repair_mesh first if not); an exact body and a mesh body cannot be "
          "combined in one call - convert the exact one first with body.to_mesh.",
      .schema = object_schema({fields.target, fields.tools, fields.operation, fields.keep_tools, fields.group}),
      .handler = combine_bodies,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      .representations = Representations::exact | Representations::mesh,
  };
}

}  // namespace kelvo::bus
