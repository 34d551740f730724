// What the family's commands share, declared in direct_edit_commands.hpp: the refusals of a face
// edit the kernel could not make, the faces an edit names, each read once.
#include "direct_edit_commands.hpp"

#include "bus/command/refusals.hpp"
#include "document/body.hpp"
#include "document/entity_sentences.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"
#include "modelling/direct_edit_frame.hpp"
#include "modelling/entity_sentences.hpp"
#include "modelling/topology_reference.hpp"

namespace kelvo::bus {

namespace direct_edit_shared_detail {


// Used as the hint when a face edit ends in result_invalid; the message itself stays the kernel's.
constexpr MessageTemplate reduced_to_nothing_hint{
    "modify.reduced_to_nothing.hint",
    "A body reduced to nothing is refused rather than deleted \u2014 deletion is a decision, not an arithmetic "
    "outcome."};

}  // namespace direct_edit_shared_detail

Outcome refuse_face_edit_failure(const kernel::KernelError& failure, const Refusal& cannot_stretch,
                                 const std::string& name, const std::string& body_id) {
  using namespace direct_edit_shared_detail;
  using Kind = kernel::KernelError::Kind;
  // Only this case uses the caller's own wording, filled with the body's name and id.
  if (failure.kind == Kind::faces_cannot_stretch) {
    return Outcome::failure(cannot_stretch, {{"name", name}, {"body", body_id}}, {body_id});
  }
  if (failure.kind == Kind::result_invalid) {
    return refuse_kernel_error_with(failure, ErrorCode::result_invalid, reduced_to_nothing_hint, {body_id});
  }
  return refuse_kernel_error(failure);
}

// The flag is ignored, so the refusal depends on the text alone.
Outcome EditedFaceIds::malformed(const std::string& text, bool) { return refuse_not_face_id(text); }

Outcome not_face_refusal(const std::string& text, const MessageTemplate& hint) {
  return Outcome::failure(
      make_error_with_entities(ErrorCode::invalid_argument, doc::not_face_id, hint, {{"text", text}}, {}));
}

std::string body_id_of(std::uint64_t number) {
  return doc::format_entity_id(doc::make_entity_id(doc::EntityKind::body, number));
}

// Writes the position to index and returns nullopt on success. Callers must check the return value
// before using index.
std::optional<Outcome> resolve_counted_body_face(const doc::Body& body, const std::string& body_id,
                                                 const std::string& text, std::uint64_t face_number,
                                                 std::uint64_t& index) {
  using namespace direct_edit_shared_detail;
  // Filled by the resolver only for the refused outcome; the not_found outcome is worded below
  // with the face count.
  Outcome refusal;
  const ReferenceResolution resolution =
      resolve_topology_reference(body, naming::ElementKind::face, text, body_id, face_number, index, refusal);
  if (resolution == ReferenceResolution::refused) return refusal;
  const kernel::Solid* solid = body.find_brep_solid();
  const std::size_t count = solid ? solid->shape.face_count() : 0;
  // The range test also covers a body without an exact solid: count is then 0, so any index is out
  // of range and the reply says 0 faces.
  if (resolution == ReferenceResolution::not_found || index >= count) {
    return Outcome::failure(
        make_error_with_entities(ErrorCode::unknown_entity, body_face_missing_message, body_face_missing_counted_hint,
                                 {{"body", body_id}, {"face", text}, {"count", count}}, {text, body_id}));
  }
  return std::nullopt;
}

std::optional<std::size_t> NamedFaces::find(std::uint64_t index) const {
  const auto at = positions_.find(index);
  if (at == positions_.end()) return std::nullopt;
  return at->second;
}

// Compares resolved positions, not texts, so two different ids for one face are still caught.
// Meant to be called before add, while the list holds only the earlier faces.
std::optional<Outcome> NamedFaces::refuse_repeat(std::uint64_t index, const std::string& text,
                                                 const Refusal& twice) const {
  const std::optional<std::size_t> earlier = find(index);
  if (!earlier) return std::nullopt;
  const std::string& other = texts[*earlier];
  return Outcome::failure(twice, {{"same", text == other ? "yes" : "no"}, {"face", text}, {"other", other}},
                          {text, other});
}

void NamedFaces::add(std::uint64_t index, const std::string& text) {
  // The position is the list's size before the push, so the first face gets 0 and the second 1.
  // Were a face added twice, emplace would keep the first position. indices and texts must grow
  // together, as refuse_repeat indexes texts with it.
  positions_.emplace(index, indices.size());
  indices.push_back(index);
  texts.push_back(text);
}

}  // namespace kelvo::bus
