#pragma once
// A field body's node list: the keys of each kind, the checks every list passes (each failure a
// sentence naming the node), its normal form and the stored records a body keeps.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvo/field_definition.hpp"
#include "kelvo/message_record.hpp"
#include "mesh/field.hpp"

namespace kelvo::field {

// What one key of a kind takes.
enum class KeyForm : std::uint8_t {
  point,   // {x, y, z}: three numbers
  number,  // one number
  points,  // [{x, y, z, radius}, ...]: four numbers a point
  inputs,  // [positions of earlier nodes]
};

// What a key falls back to when it is left out; `none` makes it required.
enum class KeyDefault : std::uint8_t { none, zero, origin, same_as_before };

struct NodeKey {
  std::string_view name;
  KeyForm form;
  KeyDefault fallback = KeyDefault::none;
};

struct KindEntry {
  std::string_view type;
  std::vector<NodeKey> keys;  // in the order their numbers are kept
};

// The sixteen kinds in kind order, each with its keys.
const std::vector<KindEntry>& kind_table();
// The kind a type names; nothing for a type that is none.
std::optional<FieldNodeKind> kind_named(std::string_view type);
// The number of numbers a kind carries; 0 for a skeleton, whose count follows its points.
std::size_t expected_number_count(FieldNodeKind kind);

// The widest wall or strut an infill takes, as a share of its cell, and the word messages name the
// share by ("quarter", "eighths", "twentieths"); nothing for a kind that is no infill.
struct InfillCap {
  double share = 0.0;
  std::string_view word;
};
std::optional<InfillCap> infill_cap(FieldNodeKind kind);
// "an" before a type that begins with a, e, i or o, else "a".
std::string_view article_of(std::string_view type);

// One failed check: the node it is about and the sentence that says why.
struct FieldProblem {
  std::uint64_t node = 0;
  std::string message_id;
  std::string message_template;
  MessageArguments message_args;
  std::string message;  // rendered
};

// The first problem of a list, in check order; nothing when the list passes every check.
std::optional<FieldProblem> check_field_nodes(const std::vector<Node>& nodes);

// The checks, then a list that passes them normalised: unit torus axes and halfSpace normals,
// skeleton skins built.
std::optional<FieldProblem> settle_field_nodes(std::vector<Node>& nodes);

std::vector<doc::FieldNodeRecord> to_field_node_records(const std::vector<Node>& nodes);

// A number as the checks quote it: six decimals, then trailing zeros and a bare point dropped.
std::string field_number_text(double value);

}  // namespace kelvo::field
