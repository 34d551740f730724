/*
 * Converts entity ids between EntityId values and text of the form prefix:index or, for
 * sub-entities, prefix:owner.index. The kPrefixes table decides the prefix, the name, the owner
 * kind and which of the two forms a kind takes. Parsing reports bad text with an empty result,
 * while the make functions throw std::invalid_argument on a wrong kind or an index above the
 * limit.
 */
#include "kelvo/entity_id.hpp"

#include <charconv>
#include <stdexcept>

namespace kelvo::doc {
namespace {

const EntityKindRow& row_of(EntityKind kind) {
  for (const EntityKindRow& row : kPrefixes) {
    if (row.kind == kind) return row;
  }
  // A kind that is not in the table falls back to the first row, so callers get a valid reference
  // as long as the table is not empty.
  return kPrefixes.front();
}

const EntityKindRow* row_of_prefix(std::string_view prefix) {
  for (const EntityKindRow& row : kPrefixes) {
    if (row.prefix == prefix) return &row;
  }
  return nullptr;
}

// "0", or digits without a leading zero, never above kMaxEntityIndex. The bound is checked
// before each digit is added, so an endless run of digits cannot overflow.
std::optional<std::uint64_t> parse_index(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // Refusing leading zeros leaves one spelling for each number, so "07" and "7" cannot both name
  // the same entity.
  if (text.size() > 1 && text.front() == '0') return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Same as asking whether value * 10 + digit would pass the limit, but without computing it.
    // Were the limit 25, then after a 2 the digit 5 gives (25 - 5) / 10 = 2 and passes, while 6
    // gives 19 / 10 = 1 and is refused.
    if (value > (kMaxEntityIndex - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

void append_decimal(std::string& out, std::uint64_t value) {
  // The largest 64-bit value has 20 digits, so to_chars cannot run out of room and its error code
  // needs no check.
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

}  // namespace

std::optional<EntityId> EntityId::owner_id() const {
  if (!owner) return std::nullopt;
  // make_entity_id throws for sub-entity kinds, so an owner kind in the table has to be a
  // top-level one.
  return make_entity_id(entity_owner_kind(kind), *owner);
}

std::optional<EntityId> parse_entity_id(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const EntityKindRow* row = row_of_prefix(text.substr(0, colon));
  if (row == nullptr) return std::nullopt;
  const std::string_view rest = text.substr(colon + 1);
  if (!row->sub_entity) {
    const auto index = parse_index(rest);
    if (!index) return std::nullopt;
    return EntityId{row->kind, std::nullopt, *index};
  }
  // The split is at the first dot: "3.7" gives owner 3 and index 7, while "3.7.1" leaves "7.1",
  // which parse_index refuses.
  const std::size_t dot = rest.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const auto owner = parse_index(rest.substr(0, dot));
  const auto index = parse_index(rest.substr(dot + 1));
  if (!owner || !index) return std::nullopt;
  return EntityId{row->kind, *owner, *index};
}

// Zero stands for every failure, including an id of another kind, so a feature whose index is 0
// cannot be told from bad text.
std::uint64_t parse_feature_id(std::string_view text) {
  const std::optional<EntityId> id = parse_entity_id(text);
  return id && id->kind == EntityKind::feature && !id->owner ? id->index : 0;
}

std::string format_entity_id(const EntityId& id) {
  std::string text(row_of(id.kind).prefix);
  text += ':';
  // The owner's presence picks the form here, not the table, so an EntityId filled in by hand must
  // already agree with its kind.
  if (id.owner) {
    append_decimal(text, *id.owner);
    text += '.';
  }
  append_decimal(text, id.index);
  return text;
}

EntityId make_entity_id(EntityKind kind, std::uint64_t index) {
  const EntityKindRow& row = row_of(kind);
  if (row.sub_entity) {
    throw std::invalid_argument(std::string(row.name) +
                                " is a sub-entity and needs an owner index");
  }
  check_entity_index(index, "index");
  return EntityId{kind, std::nullopt, index};
}

EntityId make_sub_entity_id(EntityKind kind, std::uint64_t owner, std::uint64_t index) {
  const EntityKindRow& row = row_of(kind);
  if (!row.sub_entity) throw std::invalid_argument(std::string(row.name) + " is not a sub-entity");
  check_entity_index(owner, "owner index");
  check_entity_index(index, "index");
  return EntityId{kind, owner, index};
}

void check_entity_index(std::uint64_t value, std::string_view label) {
  if (value <= kMaxEntityIndex) return;
  std::string message(label);
  message += ' ';
  append_decimal(message, value);
  message += " is above the maximum entity index ";
  append_decimal(message, kMaxEntityIndex);
  throw std::invalid_argument(message);
}

std::string_view entity_kind_name(EntityKind kind) { return row_of(kind).name; }

EntityKind entity_owner_kind(EntityKind kind) { return row_of(kind).owner_kind; }

// Goes by the first letter and knows only lower-case vowels: "edge" gives "an edge", or "An edge"
// when capitalised. An empty word gets the article "a".
std::string with_article(std::string_view word, bool capitalised) {
  const bool vowel = !word.empty() && std::string_view("aeiou").find(word.front()) !=
                                          std::string_view::npos;
  std::string text = vowel ? (capitalised ? "An " : "an ") : (capitalised ? "A " : "a ");
  text += word;
  return text;
}

}  // namespace kelvo::doc
