#pragma once
// What the recipe writers of components share: a placement's subtree walked parent first, and the
// numbers a replaying document gives the components a recipe's steps create there.
//
// A recipe places a repeated part again by its component id in the document that replays it, and
// that document numbers its components in the order the steps create them. An insert makes the
// child's component and then every component nested in it; placing an assembly again makes its
// nested components anew. Counting only the distinct direct children names the wrong component as
// soon as an earlier child is itself an assembly.
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace kelvo::doc {
class Document;
struct Occurrence;
}  // namespace kelvo::doc

namespace kelvo::assembly {

// One placement of a subtree: its record, its parent's position (0 for the top one itself, whose
// own entry has none), its children's positions and its depth below the top.
struct SubtreeEntry {
  const doc::Occurrence* occurrence = nullptr;
  std::size_t parent = 0;
  std::vector<std::size_t> children;
  std::size_t depth = 0;
};

// The placement `top` first, then every nested one, a parent always before its children and
// siblings in document order. The document's own order does not promise that: a sub-assembly made
// from placements already there is filed after them. Empty when there is no such placement.
std::vector<SubtreeEntry> subtree_entries(const doc::Document& document, std::uint64_t top);

// The steps of one recipe, in order, as they number components in the replaying document.
class RecipeNumbering {
public:
  struct Step {
    bool first = true;        // an insert of the part; otherwise a placement of it again
    std::uint64_t number = 0;  // the part's component number in the replaying document
  };

  // The next child, a placement of `component` whose own recipe creates `nested` components when
  // replayed. A component met before keeps the number and the nested count of its first meeting.
  Step next(std::uint64_t component, std::uint64_t nested);
  // How many components the steps so far create.
  std::uint64_t made() const { return made_; }

private:
  struct Met {
    std::uint64_t number;
    std::uint64_t nested;
  };
  std::unordered_map<std::uint64_t, Met> met_;  // by component in the writing document
  std::uint64_t made_ = 0;
};

// For each of `placements`, how many components replaying a recipe written for it makes in a fresh
// document: what the steps for its nested placements create, counted as RecipeNumbering does. A
// number that names no placement counts 0. One pass over the document's placements serves them all.
std::vector<std::uint64_t> components_created(const doc::Document& document,
                                              const std::vector<std::uint64_t>& placements);

}  // namespace kelvo::assembly
