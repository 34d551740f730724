/*
 * Turns a face, edge or vertex of a body into a reference key, and finds the element a key belongs
 * to. ReferenceWalk expands an element's recorded name into a canonical text, in which origins and
 * seeds it can resolve are replaced by their own keys, and hashes that text behind the name's
 * prefix. Within one walk, `memo_` holds finished keys and `in_progress_` the open ones, so shared
 * elements are worked out once and loops end. The search for a key recomputes the keys of likely
 * records and compares them. parse_face_key stands apart and only splits a name.
 */
#include "document/reference_keys.hpp"

#include <charconv>

#include "document/document.hpp"
#include "kernel/geometry_digest.hpp"

namespace kelvo::doc {

namespace {

// Used in place of the key of an element that is still being expanded, so a name that leads back
// to itself still gets a finite text.
constexpr std::string_view kCycle = "<cycle>";

bool is_element_kind(EntityKind kind) {
  return kind == EntityKind::face || kind == EntityKind::edge || kind == EntityKind::vertex;
}

std::optional<std::uint64_t> decimal(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be one number: "12" gives 12, while "12a", an empty text or a value too
  // large for 64 bits gives none.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

const Body* body_numbered(const Document& document, std::uint64_t number) {
  return document.bodies().find(number);
}

// Where an item of a name ends: at the first of `stops` from `from`, never past `limit`.
std::size_t item_end(std::string_view name, std::size_t from, std::string_view stops, std::size_t limit) {
  const std::size_t end = name.find_first_of(stops, from);
  return end == std::string_view::npos || end > limit ? limit : end;
}

}  // namespace

// Null for a kind that is not an element; callers that use the result unchecked must have tested
// the kind first.
const BodyElementTable* element_table(const Body& body, EntityKind kind) {
  switch (kind) {
    case EntityKind::face: return &body.face_table;
    case EntityKind::edge: return &body.edge_table;
    case EntityKind::vertex: return &body.vertex_table;
    default: return nullptr;
  }
}

std::string fnv1a_hex(std::string_view bytes) { return hex16(fnv1a64(bytes)); }

// ---- The walk ----------------------------------------------------------------------------------
// Names point at names to any depth (an edge split again and again, a seed on a body made from
// another), so the walk keeps its own stack instead of recursing.

// One piece of a canonical text: literal text, or the key of another element.
struct Piece {
  std::string text;
  const Body* body = nullptr;  // set for a key
  EntityKind kind = EntityKind::face;
  std::uint64_t number = 0;
};

// One element being expanded: `pieces` is what its name breaks into, `next` the first piece not
// yet added to `canonical`.
struct ReferenceWalk::Frame {
  Node node;
  std::string prefix;  // head "/" letter
  std::string canonical;
  std::vector<Piece> pieces;
  std::size_t next = 0;
};

// Answers without expanding anything: an empty key for an element that does not exist, the
// finished key, or the cycle mark. None means the element exists and needs a frame of its own.
std::optional<std::string> ReferenceWalk::settled_key(const Body& body, EntityKind kind,
                                                      std::uint64_t number) const {
  const BodyElementTable* table = element_table(body, kind);
  if (table == nullptr || number >= table->entries.size()) return std::string();
  const Node node{number, kind, body.number};
  if (const auto memo = memo_.find(node); memo != memo_.end()) return memo->second;
  if (in_progress_.count(node) != 0) return std::string(kCycle);
  return std::nullopt;
}

ReferenceWalk::Frame ReferenceWalk::open_frame(const Body& body, EntityKind kind, std::uint64_t number) {
  Frame frame;
  frame.node = Node{number, kind, body.number};
  // Marked before its pieces are looked at, so any path back to this element meets the cycle mark
  // instead of opening it again.
  in_progress_.insert(frame.node);
  const ElementRecord& record = element_table(body, kind)->entries[number];
  const std::string_view name = record.name;
  // Literal text joins the literal before it, so a name that points at nothing is one piece.
  const auto literal = [&](std::string_view text) {
    if (frame.pieces.empty() || frame.pieces.back().body != nullptr) frame.pieces.emplace_back();
    frame.pieces.back().text += text;
  };
  const auto key = [&](const Body& owner, EntityKind item_kind, std::uint64_t item) {
    frame.pieces.push_back(Piece{std::string(), &owner, item_kind, item});
  };

  // With numbered origins, "ab/e@3,5[x]#0" has prefix "ab/e" and, if x is no element id, the
  // canonical text "ab/e@{K3},{K5},[x,]#0", where K3 and K5 are the keys of elements 3 and 5 of
  // the same body and kind.
  const std::size_t slash = name.find('/');
  std::size_t at = name.size();
  // Without a slash the name is not taken apart: its text is "/?#" followed by whatever comes
  // after its last '#'.
  if (slash == std::string_view::npos) {
    frame.prefix = "/?";
  } else {
    frame.prefix = std::string(name.substr(0, slash)) + '/' + (slash + 1 < name.size() ? name[slash + 1] : '?');
    at = std::min(slash + 2, name.size());
  }
  const std::size_t hash = name.rfind('#');
  // Origins and seeds are read only up to the last '#'; what follows is copied as it is, even if
  // it holds commas or brackets.
  const std::size_t end = hash == std::string_view::npos ? name.size() : hash;
  frame.canonical = frame.prefix;

  if (at < end && name[at] == '@' && !record.origins.empty()) {
    // The name digests its origins; the record holds them, and they key as if spelled out.
    literal("@");
    for (std::uint64_t origin : record.origins) {
      literal("{");
      key(body, kind, origin);
      literal("},");
    }
    // Skips the digest itself, up to the seeds or the end of the name.
    at = item_end(name, at, "[", end);
  } else if (at < end && name[at] == '@') {
    literal("@");
    ++at;
    while (at < end && name[at] != '[') {
      const std::size_t stop = item_end(name, at, ",[", end);
      literal("{");
      // An item that is no number leaves an empty pair of braces, so the other items keep their
      // places.
      if (const auto item = decimal(name.substr(at, stop - at))) key(body, kind, *item);
      literal("},");
      at = stop;
      if (at < end && name[at] == ',') ++at;
    }
  }
  if (at < end && name[at] == '[') {
    literal("[");
    ++at;
    while (at < end && name[at] != ']') {
      const std::size_t stop = item_end(name, at, ",]", end);
      const std::string_view item = name.substr(at, stop - at);
      const std::optional<EntityId> id = parse_entity_id(item);
      // A seed becomes a key only if it names an element of a body the document holds; any other
      // seed stays as its own text.
      const Body* owner = id && id->owner && is_element_kind(id->kind) ? body_numbered(document_, *id->owner) : nullptr;
      if (owner != nullptr) {
        literal("{");
        key(*owner, id->kind, id->index);
        literal("}");
      } else {
        literal(item);
      }
      literal(",");
      at = stop;
      if (at < end && name[at] == ',') ++at;
    }
    literal("]");
  }
  literal("#");
  if (hash != std::string_view::npos) literal(name.substr(hash + 1));
  return frame;
}

// Works depth first: the top frame adds its pieces until it meets an element without a key, which
// is then opened above it.
std::string ReferenceWalk::key_of(const Body& body, EntityKind kind, std::uint64_t number) {
  if (std::optional<std::string> settled = settled_key(body, kind, number)) return *settled;
  std::vector<Frame> stack;
  stack.push_back(open_frame(body, kind, number));
  for (;;) {
    Frame& top = stack.back();
    if (top.next < top.pieces.size()) {
      const Piece& piece = top.pieces[top.next];
      if (piece.body == nullptr) {
        top.canonical += piece.text;
        ++top.next;
      } else if (std::optional<std::string> settled = settled_key(*piece.body, piece.kind, piece.number)) {
        top.canonical += *settled;
        ++top.next;
      } else {
        // Built in full before the push, since `top` and `piece` refer into the stack and may
        // dangle once it grows.
        Frame inner = open_frame(*piece.body, piece.kind, piece.number);
        stack.push_back(std::move(inner));
      }
      continue;
    }
    std::string key = top.prefix + ':' + fnv1a_hex(top.canonical);
    memo_[top.node] = key;
    in_progress_.erase(top.node);
    stack.pop_back();
    if (stack.empty()) return key;
    // The frame below was waiting on this key, so it is added there and that piece is passed.
    stack.back().canonical += key;
    ++stack.back().next;
  }
}

// ---- Document ------------------------------------------------------------------------------------

std::optional<std::string> Document::reference_key_of(std::string_view text) const {
  const std::optional<EntityId> id = parse_entity_id(text);
  if (!id || !id->owner || !is_element_kind(id->kind)) return std::nullopt;
  const Body* body = body_numbered(*this, *id->owner);
  if (body == nullptr) return std::nullopt;
  ReferenceWalk walk(*this);
  std::string key = walk.key_of(*body, id->kind, id->index);
  // An empty key means the body has no element with that index.
  if (key.empty()) return std::nullopt;
  return key;
}

std::optional<std::string> Document::element_of_reference_key(EntityKind kind, std::uint64_t body_number,
                                                               std::string_view key) const {
  if (!is_element_kind(kind) || body_number > kMaxEntityIndex) return std::nullopt;
  const Body* body = body_numbered(*this, body_number);
  if (body == nullptr) return std::nullopt;
  const std::size_t colon = key.rfind(':');
  const std::string_view prefix = colon == std::string_view::npos ? key : key.substr(0, colon);
  const BodyElementTable& table = *element_table(*body, kind);
  // One walk serves the whole search, so keys found for one record are reused for the next.
  ReferenceWalk walk(*this);
  std::optional<std::uint64_t> retired;
  const std::uint64_t count = std::min<std::uint64_t>(table.next_number, table.entries.size());
  for (std::uint64_t number = 0; number < count; ++number) {
    const std::string& name = table.entries[number].name;
    // Only records named by the key's feature and kind can match; the rest cost nothing.
    const std::size_t slash = name.find('/');
    if (slash == std::string::npos || name.size() < slash + 2 || prefix.size() != slash + 2 ||
        name.compare(0, slash + 2, prefix) != 0) {
      continue;
    }
    if (walk.key_of(*body, kind, number) != key) continue;
    // A live element is returned at once. A retired one is only remembered, and the last match is
    // used if no live one turns up.
    if (table.entries[number].live) return format_entity_id(make_sub_entity_id(kind, body_number, number));
    retired = number;
  }
  if (!retired) return std::nullopt;
  return format_entity_id(make_sub_entity_id(kind, body_number, *retired));
}

// ---- Durable names ---------------------------------------------------------------------------------

FaceKeyParts parse_face_key(std::string_view name) {
  // "ab/f[1,,2]" gives head "ab" and seeds "1" and "2". Without a closed bracket the head stands
  // alone, and without text before a slash both stay empty.
  FaceKeyParts parts;
  const std::size_t slash = name.find('/');
  if (name.empty() || slash == std::string_view::npos || slash == 0) return parts;
  parts.head = std::string(name.substr(0, slash));
  const std::size_t open = name.find('[', slash);
  if (open == std::string_view::npos) return parts;
  const std::size_t close = name.find(']', open);
  if (close == std::string_view::npos) return parts;
  std::string_view inside = name.substr(open + 1, close - open - 1);
  while (!inside.empty()) {
    const std::size_t comma = inside.find(',');
    const std::string_view piece = inside.substr(0, comma);
    if (!piece.empty()) parts.seeds.emplace_back(piece);
    // Must come before remove_prefix: npos + 1 wraps to 0, which would remove nothing and repeat
    // the last seed forever.
    if (comma == std::string_view::npos) break;
    inside.remove_prefix(comma + 1);
  }
  return parts;
}

}  // namespace kelvo::doc
