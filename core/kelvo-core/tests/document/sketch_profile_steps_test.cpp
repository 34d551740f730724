#include <gtest/gtest.h>

#include <vector>

#include "document/document.hpp"
#include "sketch/profiles.hpp"

namespace kelvo::doc {
namespace {

void add_unit_square(sketch::Sketch& sketch, double x) {
  sketch.add_line(x, 0, x + 1, 0, false);
  sketch.add_line(x + 1, 0, x + 1, 1, false);
  sketch.add_line(x + 1, 1, x, 1, false);
  sketch.add_line(x, 1, x, 0, false);
}

std::vector<std::uint64_t> profile_numbers(const Document& d) {
  std::vector<std::uint64_t> numbers;
  for (const sketch::Profile& p : sketch::sketch_profiles(
      *d.find(doc::SketchNumber{1})).profiles) numbers.push_back(p.number);
  return numbers;
}

// The numbers a client was shown are the ones that stay: every step that stores a sketch records
// its loops, a broken loop leaves the others their numbers, and undo brings the old loop back
// under its old number.
TEST(SketchProfileSteps, NumbersStayWithTheirLoopsThroughEditsAndUndo) {
  Document d("Doc", "mm");
  SketchDraft draft;
  draft.fill = [](sketch::Sketch& sketch) {
    add_unit_square(sketch, 0);
    add_unit_square(sketch, 5);
  };
  ASSERT_EQ(d.add_sketch(draft), 1u);
  EXPECT_EQ(d.find(doc::SketchNumber{1})->next_profile_number, 2u) << "a filled sketch's loops are numbered at once";

  sketch::Sketch edited = *d.copy_sketch(doc::SketchNumber{1});
  std::vector<std::uint64_t> removed;
  edited.delete_curves({1}, removed);
  ASSERT_TRUE(d.edit_sketch(edited, SketchEditStep{}));
  EXPECT_EQ(profile_numbers(d), (std::vector<std::uint64_t>{1}));

  edited = *d.copy_sketch(doc::SketchNumber{1});
  edited.add_line(1, 0, 1, 1, false);  // closes the first square with a new curve: a new region
  ASSERT_TRUE(d.edit_sketch(edited, SketchEditStep{}));
  EXPECT_EQ(profile_numbers(d), (std::vector<std::uint64_t>{2, 1}));
  EXPECT_EQ(d.find(doc::SketchNumber{1})->next_profile_number, 3u);

  ASSERT_TRUE(d.undo_step());
  ASSERT_TRUE(d.undo_step());
  EXPECT_EQ(profile_numbers(d), (std::vector<std::uint64_t>{0, 1}));
}

}  // namespace
}  // namespace kelvo::doc
