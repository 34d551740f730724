// feature.stitch and feature.unstitch: sheet bodies sewn into the first of them, and a body taken
// apart into one sheet per face. Each keeps the ids of the elements it carries through.
#include <charconv>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "document/document.hpp"
#include "document/naming_builders.hpp"
#include "document/recipe_json.hpp"
#include "kelvo/entity_id.hpp"
#include "kernel/stitch.hpp"
#include "kernel/unstitch.hpp"
#include "modelling/body_edit_support.hpp"
#include "modelling/direct_edit_frame.hpp"
#include "modelling/geometry_arguments.hpp"
#include "modelling/new_body_reply.hpp"
#include "modelling/tool_application.hpp"

namespace kelvo::bus {
namespace feature_stitch_detail {

// Three refusals, where the other commands' tables have two: the last covers solids, so
// resolve_sheet_bodies can turn away every kind of body that is not a sheet in one pass and
// stitch_sheets needs no sheet test of its own.
constexpr SheetListRefusals stitch_refusals{
    {"not_exact.stitch",
     "{id} is a {representation, select, mesh {mesh} subdiv {subdiv} field {field} other {non-exact}} body - it holds "
     "no exact faces or edges. A stitch sews SHEET bodies."},
    {"wire_body.stitch",
     "{id} is a wire body - curves with no faces and no enclosed material. A stitch sews SHEET bodies, and a curve has "
     "no faces to sew."},
    {ErrorCode::invalid_argument, "body_edit.solid_stitch_sews_sheet",
     "{id} is a solid \u2014 a stitch sews SHEET bodies, and this one has enclosed material.",
     "A sheet's tree row carries \"sheet\": true (a surface extrude makes one, and feature.unstitch takes a body apart "
     "into them). To join solids, use feature.combine."}};
// stitch_sheets fills {tolerance} with the value used for the sew, so the caller can see what to
// raise.
constexpr Refusal sheets_apart{
    ErrorCode::nothing_to_meet, "body_edit.stitch_sheets_apart",
    "Not every sheet meets the others within {tolerance} mm \u2014 the stitch would leave separate shells rather than "
    "one body.",
    "Raise `tolerance`, or stitch only sheets that touch \u2014 a stitch that left a body unattached would still have "
    "consumed it, so it is refused whole."};
// Returned when apply_step_changes reports that it did not take the step.
constexpr Refusal stitch_record_refused{
    ErrorCode::kernel_op_failed, "body_edit.document_refused_record_stitch", "The document refused to record that stitch.",
    "Call query.tree and try again \u2014 a body this feature was about is no longer in the document."};

// Only the message is held here. unstitch_body pairs it with the shared wire_body_hint.
constexpr MessageTemplate wire_unstitch{
    "wire_body.unstitch",
    "{id} is a wire body - curves with no faces and no enclosed material. An unstitch splits a body into one sheet "
    "body per face, and a curve has no faces to take apart."};
// Separate from the wire refusal because such a body has geometry, but taking it apart would give
// back the same single sheet.
constexpr Refusal single_face{
    ErrorCode::invalid_argument, "body_edit.already_single_face_nothing",
    "{body} already IS a single face \u2014 there is nothing to take apart.",
    "An unstitch splits a body into one sheet body per face, so it needs a body with at least two. query.tree's rows "
    "list each body's faces."};
// Covers a kernel call that reports no failure yet gives fewer than two pieces, or a number of
// origin records that does not match the pieces.
constexpr Refusal not_taken_apart{ErrorCode::kernel_op_failed, "body_edit.kernel_take_apart",
                                  "The kernel could not take {body} apart.",
                                  "Call query.tessellate to check the body has geometry and try again."};
constexpr Refusal unstitch_record_refused{
    ErrorCode::kernel_op_failed, "body_edit.document_refused_record_unstitch",
    "The document refused to record that unstitch.",
    "Call query.tree and try again \u2014 the body this feature was about is no longer in the document."};

// The order of `bodies` carries meaning: entry 0 is kept and the rest are consumed, so the list
// must not be sorted or regrouped on its way to the kernel.
struct StitchArguments {
  IdListField bodies{"bodies",
                     "The sheet bodies to sew, e.g. [\"bd:1\", \"bd:2\"]. THE ORDER IS LOAD-BEARING: the FIRST body "
                     "named survives - it keeps its ID, name and place - and every other body is consumed into it. "
                     "Every entry must be a sheet (its query.tree row carries \"sheet\": true); a solid is refused, and "
                     "feature.combine is where solids join. No body twice.",
                     "A sheet body's ID, e.g. \"bd:1\".",
                     {.least = 2, .most = 1000, .required = true}};
  // stitch_sheets passes the opposite of this flag to the kernel, whose parameter asks whether a
  // closed result may become a solid.
  BoolField surface{"surface",
                    "Keep the sewn result a SHEET even when it closes. Off by default: a sew whose result has no free "
                    "boundary is promoted to a SOLID, and the sheet key disappears from reply and tree (it is shown "
                    "only while true).",
                    false};
  NumberField tolerance{"tolerance", tolerance_schema(), false};
  SchemaField group{"group", group_schema()};

  // Starts from the shared positive-length schema and adds a default to it. The value 0.01 is
  // stated only here, as the field is optional and the read in stitch_sheets names no fallback.
  static json tolerance_schema() {
    json schema = positive_length_schema(
        "Sewing tolerance in mm - gaps up to this are closed. Sheets born of one sketch's chains share exact edges, "
        "so the default joins them; raise it to close the seams an imported file arrives with.");
    schema["default"] = 0.01;
    return schema;
  }
};

// One body per call and no other options, since the result is fixed: one sheet for each face.
struct UnstitchArguments {
  TextField body{"body",
                 "The body to take apart, e.g. \"bd:1\". query.tree lists this document's bodies. One body per call; "
                 "it must have at least two faces.",
                 {.required = true}};
  SchemaField group{"group", group_schema()};
};

// The tolerance as the refusal shows it: six decimals.
std::string six_decimals(double value) {
  // to_chars writes no terminating zero, so the string is cut at written.ptr. It also ignores the
  // locale, so the decimal mark is a point everywhere: 0.01 becomes "0.010000".
  char text[64];
  const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
  return std::string(text, written.ptr);
}

// Each element of `body` of one kind as a list holding its id alone, appended to `lists`.
void append_own_ids(const doc::Body& body, naming::ElementKind kind, std::vector<std::vector<std::string>>& lists) {
  // The ids are moved out of the list that element_ids returns, leaving the body untouched. A body
  // with faces fc:3 and fc:4 adds the two entries {"fc:3"} and {"fc:4"}, one list per element, in
  // the body's own order.
  for (std::string& id : naming::element_ids(body, kind)) lists.push_back({std::move(id)});
}

// Sews every later body onto the first, then records one step that replaces the first body and
// removes the others. The order inside matters: ids, labels, bounds and seeds are collected before
// the step is applied, and the reply is built from the document afterwards.
Outcome stitch_sheets(Context& context) {
  const StitchArguments& fields = argument_fields<StitchArguments>();
  doc::Document& document = *context.document_slot().document;
  std::vector<const doc::Body*> bodies;
  if (std::optional<Outcome> refusal =
          resolve_sheet_bodies(document, fields.bodies.read(context.args), stitch_refusals, bodies)) {
    return std::move(*refusal);
  }
  const double tolerance = fields.tolerance.read(context.args);
  // A reference to the stored body, to be used only until the step is applied.
  const doc::Body& survivor = *bodies.front();
  std::vector<kernel::Shape> others;
  // Starts at 1 because the survivor is passed separately. The order of this list fixes how the
  // history numbers the consumed elements.
  for (std::size_t i = 1; i < bodies.size(); ++i) others.push_back(bodies[i]->brep_solid().shape);
  kernel::KernelError error;
  kernel::CombineHistory history;
  // The flag is inverted: the default surface=false passes true, which allows a closed sew to
  // become a solid, and surface=true passes false and keeps a sheet.
  kernel::Solid result = kernel::stitch_with_history(survivor.brep_solid().shape, others, tolerance,
                                                     !fields.surface.read(context.args), error, history);
  // This one kind of failure is read as sheets that do not all meet, and is answered with the
  // tolerance. Any other failure falls through to the generic kernel refusal below.
  if (error.kind == kernel::KernelError::Kind::result_invalid && error.reports_failure()) {
    return Outcome::failure(sheets_apart, {{"tolerance", six_decimals(tolerance)}});
  }
  if (error.reports_failure()) return refuse_kernel_error(error);

  // The consumed bodies' elements, numbered on across them in order as the history numbers them.
  ToolSeeds seeds;
  doc::StepChanges changes;
  json removed = json::array();
  // Must visit the bodies in the same order as the loop that filled `others`, or ids would be
  // credited to the wrong elements. If the second body has 2 faces and the third has 3,
  // seeds.faces holds the second body's at 0 and 1 and the third's at 2 to 4.
  for (std::size_t i = 1; i < bodies.size(); ++i) {
    append_own_ids(*bodies[i], naming::ElementKind::face, seeds.faces);
    append_own_ids(*bodies[i], naming::ElementKind::edge, seeds.edges);
    append_own_ids(*bodies[i], naming::ElementKind::vertex, seeds.vertices);
    changes.removed_bodies.push_back(bodies[i]->number);
    removed.push_back(bodies[i]->id);
  }
  // Copied out because applying the step replaces the body that `survivor` refers to. Everything
  // after the commit uses this copy.
  const std::string survivor_id = survivor.id;
  // Measured now because the solid is moved into the replacement two lines further on.
  const Box box = result.bounds();
  // The same number goes into the replacement, the step and the reply's featureId, so that all
  // three name one feature.
  const std::uint64_t feature = document.next_entity_number();
  changes.replacements.push_back(replacement_for(survivor, std::move(result), history, seeds, feature));
  // The label reads the survivor's name, so the step has to be put together before the changes are
  // applied.
  doc::EditStep step = context.step<doc::EditStep>("Stitch " + survivor.name);
  step.feature_number = feature;
  step.args = doc::recorded(context.args);
  // Removal of the consumed bodies and replacement of the survivor go in together as one step, so
  // a single result tells whether the stitch was recorded.
  if (!document.apply_step_changes(std::move(changes), std::move(step)).ok) {
    return Outcome::failure(stitch_record_refused, json::object(), {survivor_id});
  }
  // Looked up again by id, since the body in the document is now the sewn one. If the lookup finds
  // nothing, the reply still goes out, with an empty faceIds list and no sheet key.
  const doc::Body* now = document.find(doc::parse_number<doc::BodyNumber>(survivor_id));
  json faces = json::array();
  if (now) {
    for (std::uint64_t i = 0; i < now->face_names.size(); ++i) faces.push_back(now->face_id(i));
  }
  json reply = {{"featureId", doc::format_entity_id(doc::make_entity_id(doc::EntityKind::feature, feature))},
                {"bodyId", survivor_id},
                {"faceIds", std::move(faces)},
                {"removedBodyIds", removed},
                {"boundingBox", bounding_box_json(box)}};
  // The key appears only while the result is a sheet. It is asked of the stored shape and not of
  // the `surface` argument, because an open sew stays a sheet even when a solid was allowed.
  if (now && now->brep_solid().shape.is_sheet()) reply["sheet"] = true;
  // The event names consumed bodies as well as the survivor, so that a listener also learns of
  // those that have gone: stitching bd:1, bd:2 and bd:3 lists all three.
  json changed = json::array({survivor_id});
  for (const json& id : removed) changed.push_back(id);
  return Outcome::success(std::move(reply), {Event{"geometry.changed", {{"bodyIds", std::move(changed)}}}});
}

// The first piece's elements traced each to the body's element it was copied from, where the body
// holds that element.
kernel::CombineHistory traced_history(const kernel::LumpOrigins& origins, const kernel::Shape& body) {
  // An entry is added even when its source lies outside the body, because position in the list
  // identifies the piece's element. With 6 elements held, sources 4 and 9 give one entry that
  // points at 4 and one that is empty; skipping the second would shift all entries after it.
  const auto trace = [](const std::vector<std::uint64_t>& sources, std::size_t held,
                        std::vector<kernel::CombineOrigins>& into) {
    for (std::uint64_t source : sources) {
      kernel::CombineOrigins entry;
      if (source < held) entry.first.push_back(source);
      into.push_back(std::move(entry));
    }
  };
  kernel::CombineHistory history;
  trace(origins.faces, body.face_count(), history.faces);
  trace(origins.edges, body.edge_count(), history.edges);
  trace(origins.vertices, body.vertex_count(), history.vertices);
  // These lists run parallel to the edge and vertex lists, so they are given the same lengths.
  // Their entries stay empty because the piece's elements are traced as copies, not as products of
  // other elements.
  history.edges_from_faces.resize(history.edges.size());
  history.vertices_from_edges.resize(history.vertices.size());
  return history;
}

// The first piece takes over the body and its id, and the others become new bodies in the same
// step. The piece order from the kernel therefore decides which face keeps the identity.
Outcome unstitch_body(Context& context) {
  const UnstitchArguments& fields = argument_fields<UnstitchArguments>();
  doc::Document& document = *context.document_slot().document;
  const std::string text = fields.body.read(context.args);
  Outcome refusal;
  const doc::Body* body = find_body_operand(document, text, refusal);
  if (!body) return refusal;
  // Having no face names is the test for a wire here. It comes before brep_solid is called, so the
  // kernel is not asked to take apart a body with no faces.
  if (body->face_names.empty()) return invalid_argument_for_entity(text, wire_unstitch, wire_body_hint, json::object());
  if (body->face_names.size() == 1) return Outcome::failure(single_face, {{"body", text}}, {text});
  const kernel::Shape& shape = body->brep_solid().shape;
  kernel::KernelError error;
  // Filled in parallel with the pieces: origins[k] tells which elements of the body piece k was
  // copied from.
  std::vector<kernel::LumpOrigins> origins;
  std::vector<kernel::Solid> pieces = kernel::unstitch(shape, error, origins);
  if (error.reports_failure()) return refuse_kernel_error(error);
  // Guards the code below, which takes the front of both lists and treats them as matching. It
  // also ensures that at least one new body comes out of the step.
  if (pieces.size() < 2 || origins.size() != pieces.size()) {
    return Outcome::failure(not_taken_apart, {{"body", text}}, {text});
  }

  // Spans all pieces and is measured before they are moved away. The loop runs at least twice,
  // which is why the box can be dereferenced without a check at the end.
  std::optional<Box> box;
  for (const kernel::Solid& piece : pieces) widen_box(box, piece.bounds());
  const std::uint64_t feature = document.next_entity_number();
  doc::StepChanges changes;
  // Replacing the body, rather than adding a new one, is what keeps its id. The origins are traced
  // against the old shape while it is still stored, and the seeds are empty because no other body
  // is consumed.
  changes.replacements.push_back(
      replacement_for(*body, std::move(pieces.front()), traced_history(origins.front(), shape), {}, feature));
  // Piece 0 is already placed, so new bodies start at piece 1 and are numbered k + 1. A box with
  // six faces keeps one piece as the original body and adds five, numbered 2 to 6.
  for (std::size_t k = 1; k < pieces.size(); ++k) {
    changes.new_bodies.push_back(split_off_body(*body, std::move(pieces[k]), k + 1, "unstitch", feature));
  }
  doc::EditStep step = context.step<doc::EditStep>("Unstitch " + body->name);
  step.feature_number = feature;
  step.args = doc::recorded(context.args);
  // The ids of the new bodies are known only from what this returns, so the reply has to wait for
  // it.
  const doc::AppliedChanges applied = document.apply_step_changes(std::move(changes), std::move(step));
  if (!applied.ok) return Outcome::failure(unstitch_record_refused, json::object(), {text});
  // The original id goes first, followed by the new ids in the order the document reports them.
  std::vector<std::string> ids{text};
  ids.insert(ids.end(), applied.new_body_ids.begin(), applied.new_body_ids.end());
  Outcome reply = added_bodies_reply(document, ids, feature);
  // Added to the finished reply so that the box covers all the pieces together.
  reply.result["boundingBox"] = bounding_box_json(*box);
  return reply;
}

}  // namespace feature_stitch_detail

// Recorded, so a stitch enters the history as one step. Mesh bodies are not declared as accepted
// here, in keeping with stitch_refusals.
CommandDef feature_stitch() {
  using namespace feature_stitch_detail;
  const StitchArguments& fields = argument_fields<StitchArguments>();
  return {
      .name = "feature.stitch",
      .summary =
          "Sew two or more SHEET bodies (surfaces with no enclosed material) into ONE body. The FIRST body "
          "named survives with its ID and name; the rest are consumed and named in removedBodyIds. Gaps up to "
          "`tolerance` are closed. A result that closes into a shell with no free boundary is promoted to a SOLID "
          "automatically - the sheet flag simply disappears, exactly as feature.thicken's does - unless `surface: "
          "true` keeps it a sheet. A stitch that would leave separate shells is refused whole rather than consuming "
          "bodies it could not attach. Solids are refused: feature.combine is where solids join, and feature.unstitch "
          "is the inverse door.",
      .schema = object_schema({fields.bodies, fields.surface, fields.tolerance, fields.group}),
      .handler = stitch_sheets,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

// Shares the detail namespace with feature.stitch but not its sheet-only rule: the handler tests
// the number of faces and does not ask whether the body is a sheet or a solid.
CommandDef feature_unstitch() {
  using namespace feature_stitch_detail;
  const UnstitchArguments& fields = argument_fields<UnstitchArguments>();
  return {
      .name = "feature.unstitch",
      .summary =
          "Take a body apart into one SHEET body per face - the inverse of feature.stitch. Works on sheet bodies and "
          "solids alike; a solid becomes its boundary faces, each a sheet body of its own. The face with the largest "
          "area keeps the body's ID and name, and the rest are new bodies named for it. Stitching the pieces back "
          "together restores the body - a closed set promotes back to a solid. A body that is already a single face "
          "is refused.",
      .schema = object_schema({fields.body, fields.group}),
      .handler = unstitch_body,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
