/*
 * Checks how a document numbers itself and its entities and how it behaves when copied or moved.
 * Entity and body numbers each follow a mark, which rises as higher numbers are issued or through
 * raise_number_marks. A journal can ask for particular numbers with reserve_numbers;
 * next_entity_number and next_body_number then try these before going on from the mark. The copy
 * and move tests put a filled model through changes or a move and compare snapshots.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include "document/document.hpp"
#include "document/drawing_steps.hpp"
#include "document/recipe_json.hpp"
#include "kelvo/entity_id.hpp"
#include "model_fixture.hpp"

namespace kelvo::doc {
namespace {

// Google Test's ASSERT macros need a void function, so a malformed id is reported with EXPECT, and
// the 0 lets the caller carry on.
std::uint64_t document_number(const Document& document) {
  const auto id = parse_entity_id(document.id());
  EXPECT_TRUE(id && id->kind == EntityKind::document) << document.id();
  return id ? id->index : 0;
}

// The first document is destroyed before the second is made, so a number derived from the
// documents still open would come out wrong here.
TEST(Document, IdsAreConsecutiveEvenAfterTheFirstIsClosed) {
  auto first = std::make_unique<Document>("A", "mm");
  const std::uint64_t n = document_number(*first);
  first.reset();
  const Document second("B", "mm");
  EXPECT_EQ(document_number(second), n + 1);
  EXPECT_EQ(second.id(), "doc:" + std::to_string(n + 1));
}

TEST(Document, IdsMadeOnSeveralThreadsAreDistinctAndConsecutive) {
  constexpr int kThreads = 8, kEach = 200;
  // The outer vector gets its size up front and each thread appends to its own inner one, so the
  // threads need no lock around it.
  std::vector<std::vector<std::uint64_t>> numbers(kThreads);
  {
    // std::jthread joins in its destructor, so the end of this block waits for the threads and the
    // numbers are complete before they are read below.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&numbers, t] {
        for (int i = 0; i < kEach; ++i) numbers[t].push_back(document_number(Document("d", "mm")));
      });
    }
  }
  std::vector<std::uint64_t> all;
  for (const auto& some : numbers) all.insert(all.end(), some.begin(), some.end());
  std::sort(all.begin(), all.end());
  ASSERT_EQ(all.size(), std::size_t{kThreads * kEach});
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
  // Earlier tests may have used up ids, so the first number is not fixed. With 1600 distinct
  // numbers, a span of exactly 1600, say 5 to 1604, leaves no gap.
  EXPECT_EQ(all.back() - all.front() + 1, all.size());
}

TEST(Document, StartsEmpty) {
  const Document document("Bracket", "mm");
  EXPECT_EQ(document.name(), "Bracket");
  EXPECT_EQ(document.units(), "mm");
  EXPECT_EQ(document.revision(), 0u);
  EXPECT_TRUE(document.undo_steps().empty());
  EXPECT_EQ(document.undo_position(), 0u);
  EXPECT_EQ(document.origin_plane_visible(), (std::array<bool, 3>{false, false, false}));
  EXPECT_TRUE(document.bodies().empty() && document.sketches().empty() && document.planes().empty() &&
              document.canvases().empty() && document.components().empty() &&
              document.joints().empty() && document.drawings().empty() &&
              document.features().empty() && document.parameters().empty());
  EXPECT_EQ(document.metadata(), PartMetadata{});
  EXPECT_EQ(metadata_to_json(document.metadata()), json::object());
  EXPECT_EQ(document.mesh_cache().budget, 67108864u);
  EXPECT_TRUE(document.mesh_cache().entries.empty());
  EXPECT_EQ(document.mesh_cache().hits + document.mesh_cache().misses + document.mesh_cache().total, 0u);
}

TEST(Document, EntityNumbersFollowTheMarkAndTheReservation) {
  Document document("d", "mm");
  EXPECT_EQ(document.next_entity_number(), 1u);
  EXPECT_EQ(document.next_entity_number(), 2u);
  EXPECT_EQ(document.next_entity_number(), 3u);

  // mark and reserved are set before the first issue, and expected and mark_after describe its
  // result. following is the second issue, for which no reservation is left, so it is mark_after +
  // 1: 12 gives 13, and 7 gives 8 even when the first issue was 3.
  struct Case {
    std::uint64_t mark, reserved, expected, mark_after, following;
  };
  const Case cases[] = {
      {7, 12, 12, 12, 13},  // above the mark: raises it
      {7, 3, 3, 7, 8},      // below the mark: issued anyway, the mark stays
      {7, 7, 7, 7, 8},      // at the mark: issued again, as the replay asks
      {7, 0, 8, 8, 9},      // nothing reserved
  };
  for (const Case& c : cases) {
    Document d("d", "mm");
    d.raise_number_marks(FeatureNumber{c.mark}, BodyNumber{0});
    d.reserve_numbers(FeatureNumber{c.reserved}, {}, false);
    EXPECT_EQ(d.next_entity_number(), c.expected) << c.reserved;
    EXPECT_EQ(d.feature_number_mark(), c.mark_after) << c.reserved;
    EXPECT_EQ(d.reserved_feature_number(), 0u);
    EXPECT_EQ(d.last_feature_number(), c.expected);
    EXPECT_EQ(d.next_entity_number(), c.following) << c.reserved;
    EXPECT_EQ(d.last_feature_number(), c.following);
    EXPECT_EQ(d.feature_numbers_issued(), 2u);
  }
}

// A journal can ask for a number a feature of the document still holds; issuing it would give two
// entities one id.
TEST(Document, AReservedNumberAFeatureHoldsIsNotIssuedAgain) {
  Document d("d", "mm");
  d.raise_number_marks(FeatureNumber{7}, BodyNumber{0});
  d.features().push_back(testing::make_feature(3));
  d.reserve_numbers(FeatureNumber{3}, {}, false);
  // Declining uses up the reservation and falls back to the mark, 7 + 1 = 8. It counts as one
  // issue, not two.
  EXPECT_EQ(d.next_entity_number(), 8u);
  EXPECT_EQ(d.declined_reserved_numbers(), std::vector<std::uint64_t>{3});
  EXPECT_EQ(d.last_feature_number(), 8u);
  EXPECT_EQ(d.feature_numbers_issued(), 1u);
  // A number no feature holds is still issued as the journal asks, even below the mark.
  d.reserve_numbers(FeatureNumber{5}, {}, false);
  EXPECT_EQ(d.next_entity_number(), 5u);
  EXPECT_EQ(d.feature_number_mark(), 8u);
  EXPECT_EQ(d.declined_reserved_numbers().size(), 1u);
}

TEST(Document, BodyNumbersTakeReservedNumbersThenContinueFromTheMark) {
  Document document("d", "mm");
  EXPECT_EQ(document.next_body_number(), 1u);
  EXPECT_EQ(document.next_body_number(), 2u);
  // This moves the mark from 2 to 5 without issuing 3, 4 or 5, so the 4 reserved below is still
  // free to hand out.
  document.raise_number_marks(FeatureNumber{0}, BodyNumber{5});
  // 0 and an issued number are dropped; 7 is taken and raises the mark.
  document.reserve_numbers(FeatureNumber{0}, {0, 2, 7, 4}, false);
  EXPECT_EQ(document.next_body_number(), 7u);
  EXPECT_EQ(document.body_number_mark(), 7u);
  EXPECT_EQ(document.reserved_body_numbers(), (std::vector<std::uint64_t>{4}));
  // A reserved number below the mark is used unchanged and leaves the mark.
  EXPECT_EQ(document.next_body_number(), 4u);
  EXPECT_EQ(document.body_number_mark(), 7u);
  EXPECT_EQ(document.next_body_number(), 8u);
  // Reserved numbers that were all issued before are skipped without being issued twice.
  document.reserve_numbers(FeatureNumber{0}, {7, 7, 0}, false);
  EXPECT_EQ(document.next_body_number(), 9u);
  EXPECT_TRUE(document.reserved_body_numbers().empty());
  // The list keeps the order of issue, so 4 stands after 7. The mark alone could not tell a free
  // number below it from one already used.
  EXPECT_EQ(document.issued_body_numbers(), (std::vector<std::uint64_t>{1, 2, 7, 4, 8, 9}));
}

TEST(Document, RaisingMarksNeverLowersThem) {
  Document document("d", "mm");
  document.raise_number_marks(FeatureNumber{10}, BodyNumber{4});
  document.raise_number_marks(FeatureNumber{3}, BodyNumber{9});
  EXPECT_EQ(document.feature_number_mark(), 10u);
  EXPECT_EQ(document.body_number_mark(), 9u);
  EXPECT_EQ(document.next_entity_number(), 11u);
  EXPECT_EQ(document.next_body_number(), 10u);
}

// A command that fails half-way is undone by putting back a copy taken before it ran: the copy
// must not move with the original, and must bring everything back when assigned over it.
TEST(Document, ACopyStaysAsItWasWhateverTheOriginalGoesThrough) {
  Document d = testing::make_model();
  const StepOptions options{"test.step", "", "cl:1", ""};
  add_sheet(d, DrawingNumber{1}, {"", 297, 210, 1}, options);
  const Document copy = d;
  const testing::ModelSnapshot before = testing::snapshot(copy);
  const std::uint64_t revision = copy.revision();

  // The changes below run through bodies, views, sheets, names, deletion, parameters and
  // materials, because storage shared with the copy in one of them would show up there. The bare
  // number request matters too, as it moves the mark without going through a step.
  BodyDraft box;
  box.shape_text = "box";
  box.command = "body.box";
  d.create_body(std::move(box));
  set_view(d, ViewNumber{1}, {std::nullopt, std::nullopt, 40.0, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}, options);
  remove_sheet(d, SheetNumber{2}, options);
  d.rename("cp:3", "Shaft", options);
  d.delete_entities({"bd:1", "sk:2"}, options);
  d.set_parameters({}, ParameterStep{"param.set", "", "cl:1", "", "", ""});
  d.set_material({{"bd:3", std::nullopt}}, options);
  d.next_entity_number();
  d.undo_step();

  EXPECT_EQ(testing::differences(testing::snapshot(copy), before), "");
  EXPECT_EQ(copy.revision(), revision);
  EXPECT_EQ(copy.undo_steps().size(), 1u);
  EXPECT_EQ(copy.feature_number_mark(), 4u);
  EXPECT_EQ(doc::id_of(*find_sheet(copy, "sh:2")), "sh:2");

  d = copy;
  EXPECT_EQ(testing::differences(testing::snapshot(d), before), "");
  EXPECT_EQ(d.revision(), revision);
  // sh:2 was removed from d above, so finding its drawing shows that the assignment brought the
  // drawings back as well. The body mark returns to 5 in the same way, although the box had taken
  // a number.
  EXPECT_EQ(doc::id_of(*find_drawing_of_sheet(d, "sh:2")), "dw:1");
  EXPECT_EQ(d.body_number_mark(), 5u);
}

TEST(Document, AMoveTakesEveryDomainsRecordsAndLeavesADocumentThatStillAnswers) {
  Document d = testing::make_model();
  const testing::ModelSnapshot before = testing::snapshot(d);
  Document moved = std::move(d);
  EXPECT_EQ(testing::differences(testing::snapshot(moved), before), "");
  EXPECT_NE(moved.find(doc::ComponentNumber{3}), nullptr);
  // NOLINTBEGIN(bugprone-use-after-move): what is left must be safe to read and to assign to.
  EXPECT_TRUE(d.components().empty());
  EXPECT_TRUE(d.drawings().empty());
  EXPECT_TRUE(d.folders().empty());
  EXPECT_EQ(d.find(doc::PlacementNumber{1}), nullptr);
  // Assigning into the emptied document has to give a full one again, and this second move has to
  // leave its source just as readable.
  d = std::move(moved);
  EXPECT_EQ(testing::differences(testing::snapshot(d), before), "");
  EXPECT_TRUE(moved.joints().empty());
  // NOLINTEND(bugprone-use-after-move)
}

}  // namespace
}  // namespace kelvo::doc
