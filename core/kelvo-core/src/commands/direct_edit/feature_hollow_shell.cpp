// feature.hollow and feature.shell: a wall of a given thickness on one existing body, sealed round a
// void or opened at named faces; the body is edited in place and keeps its id.
#include <algorithm>
#include <charconv>
#include <string>
#include <utility>
#include <vector>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/session/pending_work.hpp"
#include "bus/command/refusals.hpp"
#include "direct_edit_commands.hpp"
#include "mesh_frame/mesh_frame.hpp"
#include "document/body.hpp"
#include "document/document.hpp"
#include "kelvo/entity_id.hpp"
#include "kernel/hollow.hpp"
#include "kernel/separation.hpp"
#include "kernel/shell.hpp"
#include "modelling/body_edit_support.hpp"
#include "modelling/direct_edit_frame.hpp"
#include "modelling/entity_sentences.hpp"
#include "modelling/feature_preview.hpp"
#include "modelling/geometry_arguments.hpp"
#include "modelling/topology_reference.hpp"

namespace kelvo::bus {
namespace feature_hollow_shell_detail {

// Twice the modelling tolerance: a middle wall puts half of its thickness on each side.
constexpr double kMiddleMinimum = 2e-6;

// {minimum} is filled from minimum_text, so the number shown to the caller follows kMiddleMinimum
// and cannot drift from the test in hollow_body.
constexpr Refusal hollow_middle_too_thin{
    ErrorCode::invalid_argument, "body_edit.hollow_middle_wall_too_thin",
    "A \"middle\" wall is built half in and half out, so `thickness` must be at least twice the modelling tolerance.",
    "Send at least {minimum} mm, or hollow to one side \u2014 `side` \"inward\" and \"outward\" build one wall each "
    "and take the ordinary minimum."};
constexpr MessageTemplate not_exact_hollow{
    "not_exact.hollow",
    "{id} is a {representation, select, mesh {mesh} subdiv {subdiv} field {field} other {non-exact}} body - it holds "
    "no exact faces or edges. A hollow seals a void inside material."};
// Only an exact body gets this. The mesh branch of hollow_body returns earlier and passes the
// spacing on.
constexpr Refusal edge_length_exact{
    ErrorCode::invalid_argument, "body_edit.edgelength_spaces_new_surface",
    "edgeLength spaces the new surface of a MESH body, and {body} is exact geometry - its hollow is exact and has no "
    "spacing.",
    "Leave edgeLength out."};
constexpr MessageTemplate wire_hollow{"wire_body.hollow",
                                      "{id} is a wire body - curves with no faces and no enclosed material. A hollow "
                                      "seals a void inside material, and this body has none."};
constexpr Refusal sheet_hollow{ErrorCode::invalid_argument, "body_edit.sheet_body_faces_enclosed",
                               "{body} is a sheet body \u2014 faces with no enclosed material, so there is no inside "
                               "for a hollow to seal.",
                               "feature.thicken gives a sheet material first, and feature.hollow walls the solid it "
                               "answers."};
// The answer to a result_invalid from the kernel when the body is not made of two or more pieces.
// For several pieces hollow_kernel_refused is used, because there one small piece may be at fault.
constexpr Refusal wall_too_thick{ErrorCode::result_invalid, "body_edit.wall_too_thick_body",
                                 "That wall is too thick for this body \u2014 it would meet itself, and there would be "
                                 "no void left to seal.",
                                 "Use a thinner wall."};
constexpr MessageTemplate wall_too_thin_hint{"body_edit.wall_too_thin.hint", "Use a thicker wall."};
// The remedy select shows the kernel's own advice when its sentence had some, and the fixed "Use a
// thinner wall." when it had none. reason_remedy_args supplies the matching "given" or "none".
constexpr Refusal hollow_kernel_refused{
    ErrorCode::result_invalid, "body_edit.hollow_kernel_refused", "That body could not be hollowed: {reason}",
    "A hollow walls every piece, so the thickness has to fit the smallest one. {remedy, select, given {{remedyText}} "
    "other {Use a thinner wall.}}"};
// Passed into commit_offset_edit for the case where the geometry worked but the document would not
// take it.
constexpr Refusal hollow_record_refused{
    ErrorCode::kernel_op_failed, "body_edit.document_refused_record_hollow",
    "The document refused to record that hollow.",
    "Call query.tree and try again \u2014 the body this feature was about is no longer in the document."};

// Used for entries of `wallThicknesses`; entries of `faces` use not_face_id_hint instead.
constexpr MessageTemplate not_face_hint_modify{
    "id_text.not_face.hint_modify",
    "A face is \"fc:<body>.<face>\", e.g. \"fc:1.4\". query.tree at depth 3 lists the faces of one body."};
constexpr Refusal face_of_other_body{ErrorCode::invalid_argument, "body_edit.face_belongs_shell_already",
                                     "Face {face} belongs to {owner}, and this shell is already hollowing {body}.",
                                     "Send one feature.shell per body \u2014 a shell edits the body it was given."};
// Two wordings in one refusal: one for the same text sent twice, one for two different texts that
// resolve to the same face. NamedFaces keeps the earlier text so that both can be quoted.
constexpr Refusal face_named_twice{
    ErrorCode::invalid_argument, "body_edit.shell_face_named_twice",
    "{same, select, yes {{face} is named twice.} other {{face} and {other} are the same face, named twice.}}",
    "Open a face once \u2014 two openings where there is one face is not something Kelvo guesses between."};
constexpr Refusal opens_every_face{
    ErrorCode::invalid_argument, "body_edit.shell_opens_every_face",
    "Body {body} has {count} faces and this shell opens all of them, so there would be no wall left.",
    "Leave at least one face closed \u2014 that is the face the wall is built from."};
constexpr Refusal shell_middle_too_thin{
    ErrorCode::invalid_argument, "body_edit.shell_middle_wall_too_thin",
    "A \"middle\" wall is built as two half walls, so `thickness` must be at least twice the modelling tolerance.",
    "Send at least {minimum} mm, or shell to one side \u2014 `side` \"inward\" and \"outward\" build one wall each "
    "and take the ordinary minimum."};
constexpr Refusal wall_face_of_other_body{
    ErrorCode::invalid_argument, "body_edit.face_belongs_shell_hollowing",
    "Face {face} belongs to {owner}, and this shell is hollowing {body}.",
    "A wall thickness names a face of the body being shelled \u2014 send one feature.shell per body."};
// Checked by resolved position, so it also catches a face spelled one way in `faces` and another
// way in `wallThicknesses`.
constexpr Refusal wall_on_opened_face{
    ErrorCode::invalid_argument, "body_edit.being_opened_shell_wall",
    "{face} is being opened by this shell, so it has no wall to give a thickness to.",
    "Name a face in `faces` or in `wallThicknesses`, not both \u2014 the faces you open are the ones that stop "
    "existing."};
constexpr Refusal wall_named_twice{
    ErrorCode::invalid_argument, "body_edit.shell_wall_named_twice",
    "{same, select, yes {{face} is given a wall thickness twice.} other {{face} and {other} are the same face, given "
    "a wall thickness twice.}}",
    "Give each face one thickness \u2014 two walls for one face is not something Kelvo guesses between."};
// Carries the kernel's reason and, like its hollow counterpart, falls back to fixed advice when
// the kernel's sentence gives none.
constexpr Refusal shell_kernel_refused{
    ErrorCode::result_invalid, "body_edit.shell_kernel_refused", "That body could not be shelled: {reason}",
    "{remedy, select, given {{remedyText}} other {Use a thinner wall, or open a different face.}}"};
constexpr Refusal shell_record_refused{
    ErrorCode::kernel_op_failed, "body_edit.document_refused_record_shell",
    "The document refused to record that shell.",
    "Call query.tree and try again \u2014 the body this feature was about is no longer in the document."};

using Side = WallSide;

// Shared by hollow and shell so that both accept the same three words. The last value is the
// default: a call without `side` is treated as inward.
ChoiceField<Side> side_field(const char* description) {
  return {"side", description, {{"inward", Side::inward}, {"outward", Side::outward}, {"middle", Side::middle}}, Side::inward};
}

constexpr const char* kThicknessText =
    "Wall thickness in mm, always positive \u2014 which side of the skin it goes on is `side`, not a sign. A thickness "
    "the geometry cannot take is RESULT_INVALID.";

// The arguments of feature.hollow, used for the schema and for reading the call. One set covers
// exact and mesh bodies, so hollow_body has to sort out which fields suit the body it finds.
struct HollowArguments {
  TextField body{"body",
                 "The body to hollow, e.g. \"bd:1\". query.tree lists the bodies this document holds. One body per "
                 "call \u2014 a hollow edits the body it was given.",
                 {.required = true}};
  ChoiceField<Side> side = side_field(
      "Which side of the body's skin the wall goes on. \"inward\" (the default) keeps the outside exactly where it was "
      "and eats the wall out of the material; \"outward\" wraps the body, so the bounds grow by the thickness and the "
      "body's own interior becomes the void; \"middle\" straddles the skin, half the thickness each way, so the "
      "bounds grow by half. A \"middle\" wall must be at least twice the modelling tolerance, because each side gets "
      "half of it. Face IDs follow the skin that did not move: \"inward\" keeps the outer faces' IDs and the void's "
      "faces are new, \"outward\" keeps them on the void (the body's own skin) and the outer faces are new, and "
      "\"middle\" moves both skins so EVERY face is new and a face ID held from before the hollow no longer resolves "
      "- read the reply's faceIds.");
  NumberField thickness{"thickness", positive_length_schema(kThicknessText), true};
  // Optional, and its absence carries meaning: hollow_body tests whether it was sent rather than
  // reading a default, both to refuse it on exact bodies and to let the mesh code choose its own
  // spacing.
  NumberField edge_length{"edgeLength",
                          json{{"type", "number"},
                               {"exclusiveMinimum", 0},
                               {"maximum", 10000000},
                               {"description",
                                "For a MESH body only: how finely the new inside (or grown outside) surface is "
                                "meshed, in mm. Leave it out for half the wall; at most the wall. An exact body's "
                                "hollow is exact and refuses this."}},
                          false};
  SchemaField group{"group", group_schema()};
  FlagField preview = body_preview_field();
};

// The members of one `wallThicknesses` entry.
struct WallMembers {
  IdArgument face{
      "face",
      "A face that KEEPS its wall and is to have a thickness of its own, e.g. \"fc:1.4\". It must be a face of the "
      "same body and must NOT be one of `faces`: a face that is about to be opened has no wall to give a thickness "
      "to."};
  NumberField thickness{"thickness",
                        positive_length_schema("This face's wall thickness in mm, always positive. `side` governs it "
                                               "exactly as it governs the shell's own thickness \u2014 every wall of "
                                               "one shell goes to the same side of the skin."),
                        true};
};

// Describes one list entry as an object with its own two members. ShellArguments uses it as the
// item schema, so nested entries are described by the same fields that later read them.
json wall_item_schema() {
  const WallMembers& members = argument_fields<WallMembers>();
  return object_schema({members.face, members.thickness});
}

// The arguments of feature.shell. There is no body field: the body is taken from the owner of the
// first face, and later faces must agree with it.
struct ShellArguments {
  IdsField<ListField, FaceIds<not_face_id_hint>> faces{
      "faces",
      "The faces the hollow opens through. Each becomes the OPENING: with an inward or outward wall what is left of "
      "it is the rim ring at the mouth, which KEEPS the face's ID (the reply's faceIds still lists it, and "
      "query.measure reports it as a plane of the rim's area); with a middle wall the rim is two rings, one per half, "
      "and the ID is retired. Every other face of the body gets the wall. Every face must belong to one body \u2014 "
      "send one feature.shell per body \u2014 no face twice, and never every face at once, which would ask for a wall "
      "around nothing.",
      json{{"type", "string"},
           {"description",
            "A face to open, e.g. \"fc:1.5\". query.tree at depth 3 lists one body's live face IDs, and "
            "query.tessellate reports them beside the mesh \u2014 a boolean retires the IDs of the faces it "
            "splits, so the list is the answer rather than a range."}},
      {.least = 1, .most = 1000, .required = true}};
  ChoiceField<Side> side = side_field(
      "Which side of the body's skin the wall goes on. \"inward\" (the default, and what \"shell\" means in every CAD "
      "package) keeps the outside exactly where it was and eats the wall out of the material; \"outward\" wraps the "
      "body, so the bounds grow by the thickness and the body's own interior becomes the void; \"middle\" straddles "
      "the skin, half the thickness each way, so the bounds grow by half. A \"middle\" wall must be at least twice the "
      "modelling tolerance, because it is built as two half walls. Face IDs follow the skin that did not move: "
      "\"inward\" keeps the outer faces' IDs and the cavity's faces are new, \"outward\" keeps them on the cavity (the "
      "body's own skin) and the outer faces are new, and \"middle\" moves both skins so EVERY face is new and a face "
      "ID held from before the shell no longer resolves - read the reply's faceIds.");
  NumberField thickness{"thickness", positive_length_schema(kThicknessText), true};
  // The item is an object, but the field still works on face IDs: shell_body takes the `face` text
  // out of each entry and passes that to read_entry, so both lists share one ID check.
  IdsField<ListField, FaceIds<not_face_hint_modify>> walls{
      "wallThicknesses",
      "Per-face wall thicknesses. Every face that keeps a wall gets `thickness` unless it is named here, in "
      "which case it gets its own instead \u2014 a box open at the top with 1 mm walls and a 3 mm floor is "
      "one entry. Omit this entirely for a wall of one thickness, which is what most shells are.",
      wall_item_schema(),
      {.least = 1, .most = 1000}};
  SchemaField group{"group", group_schema()};
  FlagField preview = body_preview_field();
};

// 2e-6 as "%f" writes it.
std::string minimum_text() {
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, kMiddleMinimum, std::chars_format::fixed, 6);
  return std::string(text, written.ptr);
}

// The kernel takes the side as a sign: a 2 mm wall becomes -2 inward and 2 outward. Middle would
// also come out positive and look like outward, so callers must send it to the separate middle
// functions first.
double signed_wall(Side side, double thickness) { return side == Side::inward ? -thickness : thickness; }

// A kernel sentence split into the refusal's {reason} and, when it ends in advice, {remedyText}.
json reason_remedy_args(const std::string& sentence) {
  const ReasonAndRemedy split = split_reason_remedy(sentence);
  return {{"reason", {{"message", split.reason}}},
          {"remedy", split.remedy.empty() ? "none" : "given"},
          {"remedyText", {{"message", split.remedy}}}};
}

// Mesh and exact bodies part ways early. A mesh body is handed over whole to hollow_mesh_body; an
// exact one goes through checks for wire and sheet bodies, then the kernel, then either a preview
// or a commit.
Outcome hollow_body(Context& context) {
  const HollowArguments& fields = argument_fields<HollowArguments>();
  doc::Document& document = *context.document_slot().document;
  const std::string text = fields.body.read(context.args);
  Outcome refusal;
  const doc::Body* body = find_body_operand(document, text, refusal);
  if (!body) return refusal;
  const double thickness = fields.thickness.read(context.args);
  const Side side = fields.side.read(context.args);
  // Placed before the mesh branch so that it holds for both kinds of body. Exactly 2e-6 passes and
  // gives two halves of 1e-6; a thickness of 1e-6 would give halves of 5e-7 and is refused.
  if (side == Side::middle && thickness < kMiddleMinimum) {
    return Outcome::failure(hollow_middle_too_thin, {{"minimum", minimum_text()}}, {text});
  }
  // Has to precede the exact checks below, which would refuse a mesh body for having no exact
  // solid.
  if (body->mesh_triangles()) {
    std::optional<double> edge_length;
    // Left unset when the caller sent nothing, so the mesh code can tell "not given" from a
    // number.
    if (fields.edge_length.present(context.args)) edge_length = fields.edge_length.read(context.args);
    return hollow_mesh_body(context, text, *body, {thickness, side, edge_length});
  }
  const kernel::Solid* solid = body->find_brep_solid();
  // Reached by bodies that are neither mesh nor exact, since the mesh ones have returned above.
  if (!solid) return refuse_not_exact(*body, not_exact_hollow, json::object());
  if (fields.edge_length.present(context.args)) return Outcome::failure(edge_length_exact, {{"body", text}}, {text});
  // Curves without faces are sorted out before the sheet test so that each kind of body gets its
  // own explanation. Past both tests, the solid is neither a wire nor a sheet.
  if (solid->shape.solidity() == kernel::Solidity::no_faces) {
    return invalid_argument_for_entity(text, wire_hollow, wire_body_hint, json::object());
  }
  if (solid->shape.is_sheet()) return Outcome::failure(sheet_hollow, {{"body", text}}, {text});

  kernel::KernelError error;
  kernel::HollowHistory history;
  // The middle variant takes the plain thickness and places both skins itself. The one-sided
  // variant reads the side from the sign, so a 2 mm inward wall is passed as -2.
  const kernel::Solid result = side == Side::middle
                                   ? kernel::hollow_body_middle(*solid, thickness, error, history)
                                   : kernel::hollow_body(*solid, signed_wall(side, thickness), error, history);
  // Handled ahead of the general failures because it is the one case where the advice is a thicker
  // wall, the opposite of the refusals below.
  if (error.kind == kernel::KernelError::Kind::wall_too_thin) {
    return refuse_kernel_error_with(error, ErrorCode::result_invalid, wall_too_thin_hint, {text});
  }
  // The same kernel error is explained in two ways, depending on how many separate pieces the body
  // has. Other kinds of failure fall through to the general refusal.
  if (error.kind == kernel::KernelError::Kind::result_invalid && error.reports_failure()) {
    kernel::KernelError ignored;
    // Only the number of pieces matters, so an error from the separation is dropped. With 0 or 1
    // pieces the body as a whole is called too thin for the wall; from 2 on, the kernel's sentence
    // is passed on, with the note that the smallest piece sets the limit.
    if (kernel::separate_solids_without_origins(solid->shape, ignored).size() < 2) {
      return Outcome::failure(wall_too_thick, json::object(), {text});
    }
    return Outcome::failure(hollow_kernel_refused, reason_remedy_args(error.message), {text});
  }
  if (error.reports_failure()) return refuse_kernel_error(error);
  // Comes after the kernel work and before the commit: a preview meets the same refusals as the
  // real command and reports true bounds, but records nothing.
  if (preview_requested(context.args)) return preview_reply(text, result.bounds());
  return commit_offset_edit(context, document, *body, result, history, "Hollow " + body->name, hollow_record_refused);
}

// Works in stages that depend on each other: the opened faces settle the body, the wall entries
// are then checked against both, and only after that does the kernel run. A preview ends before
// the commit.
Outcome shell_body(Context& context) {
  const ShellArguments& fields = argument_fields<ShellArguments>();
  DocumentSlot& slot = context.document_slot();
  doc::Document& document = *slot.document;
  const doc::Body* body = nullptr;
  std::string body_id;
  // Keeps two parallel lists, the resolved positions for the kernel and the texts as sent for the
  // messages.
  NamedFaces opened;
  for (const json& element : fields.faces.list(context.args)) {
    SentId sent = fields.faces.read_entry(element);
    // Returning here is what makes the dereference of the ID and its owner below valid.
    if (sent.refusal) return std::move(*sent.refusal);
    const std::string& text = sent.text;
    const std::optional<doc::EntityId>& id = sent.id;
    const std::string owner = body_id_of(*id->owner);
    // The first face fixes the body for the whole call. body_id is kept beside the pointer because
    // the refusals and both later stages quote it.
    if (!body) {
      body_id = owner;
      body = document.find(doc::parse_number<doc::BodyNumber>(owner));
      if (!body) return refuse_missing_body(owner, {text, owner});
    } else if (owner != body_id) {
      // Asked first so that a face of a body the document does not have is reported as that, and
      // not as a reason to send another shell.
      if (std::optional<Outcome> refusal = unknown_body_refusal(slot, text, owner)) return std::move(*refusal);
      return Outcome::failure(face_of_other_body, {{"face", text}, {"owner", owner}, {"body", body_id}},
                              {text, owner, body_id});
    }
    std::uint64_t index = 0;
    // Converts the number in the face ID to a position in the current shape. On success index is
    // set and nothing is returned; otherwise the refusal ends the command.
    if (std::optional<Outcome> refusal = resolve_counted_body_face(*body, body_id, text, id->index, index)) {
      return std::move(*refusal);
    }
    // The test must run before add, or each face would be found as a repeat of itself. It goes by
    // position, so differing texts for one face are caught as well.
    if (std::optional<Outcome> refusal = opened.refuse_repeat(index, text, face_named_twice)) {
      return std::move(*refusal);
    }
    opened.add(index, text);
  }
  // No face was named, so there is no body to work on. The hint is the one the `faces` field uses
  // for a malformed entry.
  if (!body) return not_face_refusal("", not_face_id_hint);
  const kernel::Solid& solid = body->brep_solid();
  const std::size_t face_count = solid.shape.face_count();
  // The positions are free of repeats by now, so their count can be compared with the number of
  // faces directly. On a box with 6 faces, opening 5 goes through and opening 6 is refused.
  // Without the earlier repeat check, a face named twice would inflate the count.
  if (opened.indices.size() >= face_count) {
    return Outcome::failure(opens_every_face, {{"body", body_id}, {"count", face_count}}, {body_id});
  }
  const double thickness = fields.thickness.read(context.args);
  const Side side = fields.side.read(context.args);
  // Covers the shell's common thickness, with the same limit as for a hollow: 2e-6 is accepted and
  // anything below it is not.
  if (side == Side::middle && thickness < kMiddleMinimum) {
    return Outcome::failure(shell_middle_too_thin, {{"minimum", minimum_text()}}, {body_id});
  }

  // Two records of the same entries: walled remembers positions and texts to catch repeats, while
  // walls holds the position and thickness pairs the kernel receives.
  NamedFaces walled;
  std::vector<kernel::FaceWall> walls;
  // Without this argument walls stays empty, and the kernel call carries just the common
  // thickness.
  if (fields.walls.present(context.args)) {
    const WallMembers& members = argument_fields<WallMembers>();
    for (const json& entry : fields.walls.list(context.args)) {
      // Pulls the face ID out of the entry object and checks it as a plain list element, so a
      // malformed ID here is refused in the same manner as one in `faces`.
      SentId sent = fields.walls.read_entry(members.face.text(entry));
      if (sent.refusal) return std::move(*sent.refusal);
      const std::string& text = sent.text;
      const std::optional<doc::EntityId>& id = sent.id;
      const std::string owner = body_id_of(*id->owner);
      // The body is settled by now, so unlike in the first loop no entry may choose it; even the
      // first one is compared.
      if (owner != body_id) {
        if (std::optional<Outcome> refusal = unknown_body_refusal(slot, text, owner)) return std::move(*refusal);
        return Outcome::failure(wall_face_of_other_body, {{"face", text}, {"owner", owner}, {"body", body_id}},
                                {text, owner, body_id});
      }
      std::uint64_t index = 0;
      if (std::optional<Outcome> refusal = resolve_counted_body_face(*body, body_id, text, id->index, index)) {
        return std::move(*refusal);
      }
      // opened must be complete before this runs, which is why the two loops cannot be merged. The
      // result is a place in the opened list, used to fetch the text the caller sent there, so the
      // refusal can name both spellings.
      if (const std::optional<std::size_t> open = opened.find(index)) {
        return Outcome::failure(wall_on_opened_face, {{"face", text}}, {text, opened.texts[*open], body_id});
      }
      if (std::optional<Outcome> refusal = walled.refuse_repeat(index, text, wall_named_twice)) {
        return std::move(*refusal);
      }
      const double own = members.thickness.find(entry).value_or(0.0);
      // The sign must agree with the one given to the common thickness below. For an inward shell
      // of 1 mm with a 3 mm floor, the floor's entry holds -3 and the shell passes -1; outward
      // gives 3 and 1. Middle keeps the plain number, as its kernel function expects.
      walls.push_back({index, side == Side::middle ? own : signed_wall(side, own)});
      walled.add(index, text);
    }
  }

  kernel::KernelError error;
  kernel::ElementHistory history;
  // Both variants take the opened positions and the individual walls; they differ in how the side
  // is expressed. shell_faces reads it from the sign, while shell_faces_middle gets the unsigned
  // thickness.
  const kernel::Solid result =
      side == Side::middle
          ? kernel::shell_faces_middle(solid.shape, opened.indices, thickness, walls, error, history)
          : kernel::shell_faces(solid.shape, opened.indices, signed_wall(side, thickness), walls, error, history);
  // Tested before the broader failures so that the caller is told to use a thicker wall instead of
  // a thinner one.
  if (error.kind == kernel::KernelError::Kind::wall_too_thin) {
    return refuse_kernel_error_with(error, ErrorCode::result_invalid, wall_too_thin_hint, {body_id});
  }
  // Unlike hollow_body, this does not count pieces; the kernel's own sentence is quoted for one
  // piece and for several.
  if (error.kind == kernel::KernelError::Kind::result_invalid && error.reports_failure()) {
    return Outcome::failure(shell_kernel_refused, reason_remedy_args(error.message), {body_id});
  }
  if (error.reports_failure()) return refuse_kernel_error(error);
  // The geometry is complete here, so the preview can report the bounds of the finished shell
  // while the document stays unchanged.
  if (preview_requested(context.args)) return preview_reply(body_id, result.bounds());
  // Worked out from the shape before the edit, because the opened positions belong to that shape
  // and mean nothing in the result. A body of three blocks with faces named on two of them leaves
  // one piece solid.
  const std::uint64_t left_solid = kernel::shell_pieces_left_solid(solid.shape, opened.indices);
  // Adds the piece count to the reply as an extra member. A preview returns earlier and does not
  // carry it.
  return commit_offset_edit(context, document, *body, result, history, "Shell " + body->name, shell_record_refused,
                            {{"piecesLeftSolid", left_solid}});
}

}  // namespace feature_hollow_shell_detail

// Declares mesh beside exact because hollow_body has a branch for each. The schema list has to
// name each field of HollowArguments that callers should see.
CommandDef feature_hollow() {
  using namespace feature_hollow_shell_detail;
  const HollowArguments& fields = argument_fields<HollowArguments>();
  return {
      .name = "feature.hollow",
      .summary =
          "Hollow one body out completely, leaving a wall of the given thickness and a sealed void with no way in. "
          "Nothing is opened: every face of the body keeps its wall. To hollow a body and open it at a face \u2014 a "
          "cup, a box with a lid off \u2014 use feature.shell, which is this command's other half. The body keeps its "
          "ID, its name and its place in the tree: a hollow edits the body it was given and creates nothing. A MESH "
          "body (a scan, a downloaded or generated model) is hollowed too, all three sides: the new surface is meshed "
          "from its distance to the body's triangles, edgeLength apart (half the wall when left out), an inward "
          "hollow keeps the outside exactly and leaves any part thinner than twice the wall solid, and a scan that is "
          "not closed is refused naming feature.repair_mesh. The void is sealed either way, so a resin or powder "
          "print still needs drain holes.",
      .schema = object_schema(
          {fields.body, fields.side, fields.thickness, fields.edge_length, fields.group, fields.preview}),
      .handler = hollow_body,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      .representations = Representations::exact | Representations::mesh,
      .beside = beside_when_large,
  };
}

// Sets no representations, unlike feature.hollow, as shell_body works on the exact solid alone.
// beside_when_large is shared by both commands, so a change to it affects the two together.
CommandDef feature_shell() {
  using namespace feature_hollow_shell_detail;
  const ShellArguments& fields = argument_fields<ShellArguments>();
  return {
      .name = "feature.shell",
      .summary =
          "Hollow one body out to a wall of the given thickness, opening it at the named faces. The faces you name "
          "are the ones OPENED \u2014 each becomes the mouth, and what is left of it, the rim ring, keeps its face ID "
          "unless the wall is a middle one \u2014 and every other face of the body acquires the wall. The body keeps "
          "its ID, its name and its place in the tree: a shell edits the body it was given and creates nothing. One "
          "face can keep a wall of its own thickness \u2014 a box open at the top with 1 mm walls and a 3 mm floor is "
          "one wallThicknesses entry. If the body is in several separate pieces \u2014 which is what a pattern of a "
          "solid makes \u2014 the faces you name decide which pieces are shelled, and any piece you named no face of "
          "is left exactly as it was; the reply's piecesLeftSolid says how many that was, and it is 0 for an "
          "ordinary connected body.",
      .schema = object_schema(
          {fields.faces, fields.side, fields.thickness, fields.walls, fields.group, fields.preview}),
      .handler = shell_body,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      .beside = beside_when_large,
  };
}

}  // namespace kelvo::bus
