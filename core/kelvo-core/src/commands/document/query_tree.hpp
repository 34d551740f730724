#pragma once
// query.tree's page cursors. The core keeps no paging state: a cursor carries everything a page
// sequence needs and names the document and model revision it was cut from, so a cursor that a
// change has made stale is refused instead of answering a page that would skip or repeat nodes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bus/command/outcome.hpp"
#include "kelvo/json.hpp"

namespace kelvo::bus {

// The most nodes one page of the tree carries.
inline constexpr std::uint64_t kTreePageSize = 200;

// Where a tree page sequence continues; on the wire as base64url of
// {"v":1,"d":...,"r":...,"p":...,"l":...,"i":...}, in that member order.
struct TreeCursor {
  std::string document_id;     // d
  std::uint64_t revision = 0;  // r: the model revision it was issued at
  std::uint64_t depth = 0;     // p
  std::uint64_t limit = 0;     // l: the page size
  std::uint64_t index = 0;     // i: the pre-order index the next page starts at

  bool operator==(const TreeCursor&) const = default;
};

std::string encode_tree_cursor(const TreeCursor& cursor);
// Nothing when the text is not a cursor this core could have issued, including a well-formed one
// whose depth or page size no page sequence can have.
std::optional<TreeCursor> decode_tree_cursor(std::string_view text);
Outcome refuse_tree_cursor(const MessageTemplate& message, json args);

}  // namespace kelvo::bus
