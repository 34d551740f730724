#pragma once
// The frame of the commands that edit an existing body in place: finding the body from the faces
// named (or the one sheet named), refusing bodies of the wrong kind in the command's own words, and
// committing the kernel's result as one undo step that keeps the ids of the faces, edges and
// vertices that survive the edit, with one reply shape and one event.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bus/command/outcome.hpp"
#include "kelvo/json.hpp"
#include "kelvo/message_template.hpp"

namespace kelvo::doc {
class Document;
struct Body;
}  // namespace kelvo::doc
namespace kelvo::kernel {
class Solid;
struct CombineHistory;
struct OffsetHistory;
}  // namespace kelvo::kernel

namespace kelvo::bus {

struct Context;

// A command's sentences for a body that holds no exact faces (a mesh, a cage, a field) and for a
// body of curves only.
struct RepresentationRefusals {
  MessageTemplate not_exact;
  MessageTemplate wire_body;
};

// The hint of every edit's refusal of a body of curves only.
inline constexpr MessageTemplate wire_body_hint{
    "wire_body_hint.sweep",
    "A wire body is a path to sweep along: draw a closed profile on a plane through the curve's start, then "
    "feature.sweep with {id}'s edge as the path. query.edges lists that edge."};
// The hint of the refusals of a sheet body where material is to be cut: the joints' and the slices'.
inline constexpr MessageTemplate sheet_body_hint{"dowel_join.sheet_body.hint", "feature.thicken gives a sheet material first."};

// The solid body whose faces an edit names, and those faces' positions in its exact shape, in the
// order named, each once.
struct FaceEditOperand {
  const doc::Body* body = nullptr;
  std::string body_id;
  std::vector<std::uint64_t> face_indices;
};

// Resolves `faces` (face id texts of one exact solid). The refusal when one fails; the first met
// ends the walk. `noun_phrase` names the edit with its article ("a press-pull").
std::optional<Outcome> resolve_solid_faces_operand(const Context& context, const json& faces,
                                                   std::string_view noun_phrase,
                                                   const RepresentationRefusals& refusals, FaceEditOperand& operand);

// The sheet body `id_text` names, or null with the refusal written; `verb_phrase` names the act
// ("a flip"). A body without exact geometry (a mesh, a cage, a field) is refused as not exact, not
// as a body of curves.
const doc::Body* find_sheet_operand(const doc::Document& document, std::string_view id_text, std::string_view verb_phrase,
                                    const RepresentationRefusals& refusals, Outcome& refusal);

// The body `text` names, or null with the refusal written: "id_text.not_body" for a text that names
// no body (its entity the text when it parsed to another kind), "entity.unknown_body" for one the
// document does not hold.
const doc::Body* find_body_operand(const doc::Document& document, const std::string& text, Outcome& refusal);
// "\"{text}\" is not a face ID.", with no entities.
Outcome refuse_not_face_id(const std::string& text);
// The face `text` (stable number `number`) names on `body` as its position in the exact shape, or
// the refusal: the reference's own, or "body_face.missing".
std::optional<Outcome> resolve_body_face(const doc::Body& body, const std::string& body_id, const std::string& text,
                                         std::uint64_t number, std::uint64_t& index);
// "{id} resolves to a face already named in `faces`."
Outcome refuse_face_named_twice(const std::string& text);

// The refusals of a list of sheet bodies (a stitch's, a fill's) besides an unknown or repeated id.
struct SheetListRefusals {
  MessageTemplate not_exact;
  MessageTemplate wire_body;
  Refusal solid;  // arguments {id}, the id its entity
};
// The bodies `texts` name, in order, each once, each an exact sheet; the first refusal met ends
// the walk.
std::optional<Outcome> resolve_sheet_bodies(const doc::Document& document, const std::vector<std::string>& texts,
                                            const SheetListRefusals& refusals, std::vector<const doc::Body*>& bodies);

struct SolidEditCommit {
  std::string shape_word;  // what bodies split off by the edit are made by: "press_pull"
  std::string label;       // of the undo step
  // When given (a face split), the reply also lists the body's edges that are not among these.
  const std::vector<std::string>* prior_edge_ids = nullptr;
  // When given (a split), the answer to a result that stays in one piece.
  const Outcome* one_piece = nullptr;
  // When given, the command's own sentence for a step the document does not take.
  const Refusal* document_refused = nullptr;
  // The result is a sheet (a trim's): its pieces are faces joined across shared edges, and the
  // reply says `sheet` while the body still is one.
  bool sheet = false;
};

// The body's exact shape when it has faces; else null with the refusal written, in the command's
// words: a body without exact geometry (a mesh, a cage, a field), or one of curves only.
const kernel::Solid* exact_faces_of(const doc::Body& body, const RepresentationRefusals& refusals, Outcome& refusal);

// The result of a solid face edit into the document: its lumps largest first, the first keeping the
// body, each further one a new body named after it. A `preview` answers the box of every lump and
// changes nothing; otherwise one undo step, its reply {featureId, bodyIds, faceIds, boundingBox}
// and one "geometry.changed" event.
Outcome commit_solid_edit(Context& context, doc::Document& document, const FaceEditOperand& operand,
                          const kernel::Solid& result, const kernel::CombineHistory& history,
                          const SolidEditCommit& commit);

// The result of a sheet edit in place of the body, named through the kernel's history unchanged:
// {featureId, bodyId, faceIds, boundingBox, sheet while it is one} and one "geometry.changed" event.
// `document_refused`, when given, is the command's own sentence for a step the document does not
// take; with `prior_edge_ids` the reply also lists the body's edges that are not among these.
Outcome commit_sheet_edit(Context& context, doc::Document& document, const doc::Body& body, const kernel::Solid& result,
                          const kernel::CombineHistory& history, std::string label,
                          const Refusal* document_refused = nullptr,
                          const std::vector<std::string>* prior_edge_ids = nullptr);

// A wall built on the body (a hollow, a shell, a thickening) in place of it, its elements named
// through the offset's history: the skin that did not move keeps its ids. One undo step under
// `label`; the reply {featureId, bodyId, faceIds, boundingBox} plus `extra`'s members, and one
// "geometry.changed" event. `document_refused` is the command's sentence for a step the document
// does not take.
Outcome commit_offset_edit(Context& context, doc::Document& document, const doc::Body& body,
                           const kernel::Solid& result, const kernel::OffsetHistory& history, std::string label,
                           const Refusal& document_refused, json extra = json::object());

}  // namespace kelvo::bus
