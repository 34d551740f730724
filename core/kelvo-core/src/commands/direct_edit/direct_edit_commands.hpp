#pragma once
// The commands that edit an existing body in place (delete face, press-pull, fillet, chamfer), and
// what their handlers share.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bus/command/id_field.hpp"
#include "bus/command/outcome.hpp"
#include "kelvo/entity_id.hpp"
#include "kelvo/message_template.hpp"

namespace kelvo::doc {
struct Body;
}
namespace kelvo::kernel {
struct KernelError;
}

namespace kelvo::bus {

class Registry;

void register_direct_edit_commands(Registry& registry);

// A solid face edit's kernel failure: neighbours that cannot close the body (`cannot_stretch`,
// naming the body), nothing left (the kernel's sentence), or the kernel's own refusal.
Outcome refuse_face_edit_failure(const kernel::KernelError& failure, const Refusal& cannot_stretch,
                                 const std::string& name, const std::string& body_id);

// ---- Faces named by their ids ---------------------------------------------------------------------

// An edge named twice among the edges an edit reads, however the two ids were written.
inline constexpr Refusal edge_named_twice{ErrorCode::invalid_argument, "named_twice.edge_resolved",
                                          "{id} resolves to an edge already named in `edges`.", "Name each edge once."};

// INVALID_ARGUMENT doc::not_face_id with the caller's hint, naming no entities.
Outcome not_face_refusal(const std::string& text, const MessageTemplate& hint);
// Faces of a body named by their ids, in the words of the direct edits that share them.
struct EditedFaceIds : OfKind<doc::EntityKind::face> {
  static Outcome malformed(const std::string& text, bool);
};
// Faces of a body named by their ids, a text that is no face id refused with `Hint`.
template <const MessageTemplate& Hint>
struct FaceIds : OfKind<doc::EntityKind::face> {
  static Outcome malformed(const std::string& text, bool) { return not_face_refusal(text, Hint); }
};
// "bd:<number>".
std::string body_id_of(std::uint64_t number);
// The face's current position in the body's exact solid, or the refusal: the reference's own, or
// "body_face.missing" with the body's face count (0 without an exact solid).
std::optional<Outcome> resolve_counted_body_face(const doc::Body& body, const std::string& body_id,
                                                 const std::string& text, std::uint64_t face_number,
                                                 std::uint64_t& index);

// The faces a command names, as named: their positions and texts in request order.
struct NamedFaces {
  std::vector<std::uint64_t> indices;
  std::vector<std::string> texts;

  // The position in the list of a face already named, or none.
  std::optional<std::size_t> find(std::uint64_t index) const;
  // `twice` for a face this list names already, with both texts ({same, face, other}).
  std::optional<Outcome> refuse_repeat(std::uint64_t index, const std::string& text, const Refusal& twice) const;
  void add(std::uint64_t index, const std::string& text);

private:
  std::map<std::uint64_t, std::size_t> positions_;
};

}  // namespace kelvo::bus
