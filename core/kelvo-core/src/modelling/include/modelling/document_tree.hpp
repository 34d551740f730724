#pragma once
// The browser tree of a document: a root, six fixed folders (Origin, Bodies, Sketches,
// Construction, Reference, Placements) and the user's folders, each node a JSON object whose
// `childCount` is always the full count, while `children` are written only as deep as the caller
// asked. Large trees are read in pages: slices of one pre-order walk, wrapped in `partial` stubs
// of their ancestors, which a client merges by id.
#include <cstdint>
#include <optional>
#include <string>

#include "kelvo/json.hpp"
#include "sketch/sketch.hpp"

namespace kelvo::doc {

class Document;
struct Body;
struct Folder;
struct Occurrence;

// Folders and placements nested deeper than this are written without their `children` (their
// `childCount` still says how many they hold): every level costs two levels of JSON, and no JSON
// text the core writes or reads nests deeper than 512.
inline constexpr int kMaxTreeNesting = 200;

// One page of the tree at one depth.
struct TreePage {
  json tree;                  // the root, in full or as a stub; null when no node falls on the page
  std::uint64_t returned = 0;  // nodes carried in full
  std::uint64_t total = 0;     // nodes of the whole tree at that depth
  std::optional<std::uint64_t> next;  // pre-order index of the first node left off
};

// The state of one walk that cuts a page out of a built tree.
struct TreePager {
  std::uint64_t start = 0;
  std::uint64_t limit = 0;
  std::uint64_t visited = 0;
  std::uint64_t emitted = 0;
  std::optional<std::uint64_t> next;

  // The node with the page's part of its subtree; nothing when none of it is on the page.
  std::optional<json> walk(const json& node);
};

// 1 plus the nodes below it through `children`.
std::uint64_t count_tree_nodes(const json& node);

// The browser tree, built afresh: depth 0 or less the root alone, 1 the root's folders, 2 all
// that is filed, 3 faces and sketch curves too. A page is a slice of its pre-order walk.
json document_tree(const Document& document, std::int32_t depth);
TreePage tree_page(const Document& document, std::int32_t depth, std::uint64_t limit, std::uint64_t start);

// The nodes of what a user organises. The depth is the one the whole tree is built at; the
// placement and folder builders descend through what is nested in them.
json body_tree_node(const Document& document, std::int32_t depth, const Body& body);
json sketch_tree_node(const Document& document, std::int32_t depth, const sketch::Sketch& sketch);
json occurrence_tree_node(const Document& document, std::int32_t depth, const Occurrence& occurrence);
json folder_tree_node(const Document& document, std::int32_t depth, const Folder& folder);

// The curve's kind with a capital first letter and its number: Line3, Arc12, Point1.
std::string curve_display_name(const sketch::SketchCurve& curve);

}  // namespace kelvo::doc
