#pragma once
// Reference keys: "ft:5/f:a30331a0f8db7e69" names an element by the feature that named it, its
// kind letter and a 64-bit FNV-1a hash of its canonical text, in which every number the durable
// name points at is replaced by that element's own key. Keys are saved in documents, journals and
// recipes, so the canonical text and the hash are a file-format contract.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "kelvo/entity_id.hpp"

namespace kelvo::doc {

class Document;
struct Body;

struct BodyElementTable;

// The body's table of a face, edge or vertex kind; null for any other kind.
const BodyElementTable* element_table(const Body& body, EntityKind kind);

// The 64-bit FNV-1a hash of the bytes, as sixteen lower-case hexadecimal digits.
std::string fnv1a_hex(std::string_view bytes);

// One computation of one or more keys: finished keys are remembered, and a name that points back
// at an element whose key is being computed reads "<cycle>" there instead of recursing.
class ReferenceWalk {
public:
  explicit ReferenceWalk(const Document& document) : document_(document) {}

  // Empty when the body has no record of that number (or the kind is not face, edge or vertex).
  std::string key_of(const Body& body, EntityKind kind, std::uint64_t number);

private:
  using Node = std::tuple<std::uint64_t, EntityKind, std::uint64_t>;  // number, kind, body number
  struct Frame;

  // A key that needs no computation: none for a missing record, the memo, or "<cycle>".
  std::optional<std::string> settled_key(const Body& body, EntityKind kind, std::uint64_t number) const;
  Frame open_frame(const Body& body, EntityKind kind, std::uint64_t number);

  const Document& document_;
  std::map<Node, std::string> memo_;
  std::set<Node> in_progress_;
};

// What a durable name says it was made by and from: the text before its first "/", and the
// non-empty items between the first "[" after it and the next "]".
struct FaceKeyParts {
  std::string head;
  std::vector<std::string> seeds;

  bool operator==(const FaceKeyParts&) const = default;
};
FaceKeyParts parse_face_key(std::string_view name);

}  // namespace kelvo::doc
