/*
 * Checks the read-only queries on placements, the lookup of entities by number, and the two ends
 * of the undo cursor. Most tests write a small list of placements straight into a Document, so the
 * parent links in question, loops included, can be read on the spot. No state is shared between
 * tests, but inside one each edit builds on those before it, so the order of the blocks matters.
 */
#include <gtest/gtest.h>

#include "model_fixture.hpp"

namespace kelvo::doc {
namespace {

using namespace kelvo::doc::testing;

// Parent 0 stands for the top level, so placed(4, 1, 3) is placement 4 of component 1 inside
// placement 3.
Occurrence placed(std::uint64_t number, std::uint64_t component, std::uint64_t parent) {
  Occurrence occurrence = make_occurrence(number, component);
  occurrence.parent = PlacementNumber{parent};
  return occurrence;
}

using Numbers = std::vector<std::uint64_t>;

TEST(OccurrenceSubtree, FindsPlacementsWhateverOrderTheyAreListedIn) {
  Document d("Doc", "mm");
  // W, Y, Z, X: Y and Z in W, X in Z.
  replace_records(d.occurrences(), {placed(1, 1, 0), placed(2, 1, 1), placed(3, 1, 1), placed(4, 1, 3)});
  EXPECT_EQ(d.occurrence_subtree(1), (Numbers{1, 2, 3, 4}));
  EXPECT_EQ(d.occurrence_subtree(3), (Numbers{3, 4}));
  EXPECT_EQ(d.occurrence_subtree(4), (Numbers{4}));
  EXPECT_EQ(d.occurrence_subtree(0), Numbers{});
  EXPECT_EQ(d.occurrence_subtree(9), Numbers{});

  // Nested bottom-up, three deep: each placement is listed before the one it was put into.
  replace_records(d.occurrences(),
                  {placed(1, 1, 2), placed(2, 1, 3), placed(3, 1, 4), placed(4, 1, 0), placed(5, 2, 0)});
  Body deepest = make_body(1, "Deepest");
  deepest.occurrence = 1;
  Body top = make_body(3, "Top");
  top.occurrence = 4;
  replace_records(d.bodies(), {deepest, make_body(2, "Loose"), top});
  // The placement asked for comes first and the rest follow in list order, not by depth: 4 is
  // listed behind 1, 2 and 3, yet leads the result.
  EXPECT_EQ(d.occurrence_subtree(4), (Numbers{4, 1, 2, 3}));
  EXPECT_EQ(d.occurrence_subtree_bodies(4), (Numbers{1, 3}));
  // A placement made only of nested placements still finds their bodies.
  EXPECT_EQ(d.occurrence_subtree_bodies(3), (Numbers{1}));
  EXPECT_EQ(d.occurrence_subtree_bodies(5), Numbers{});

  // A loop of parents ends where it closes.
  replace_records(d.occurrences(), {placed(1, 1, 2), placed(2, 1, 1)});
  EXPECT_EQ(d.occurrence_subtree(1), (Numbers{1, 2}));
}

TEST(OccurrenceQueries, GroundingOrdinalsGroupsAndPairs) {
  Document d("Doc", "mm");
  Occurrence grounded = placed(1, 1, 0);
  grounded.grounded = true;
  replace_records(d.occurrences(), {grounded, placed(2, 2, 0), placed(3, 1, 0), placed(4, 1, 1), placed(5, 1, 4)});
  EXPECT_EQ(d.grounded_ancestor(1), &d.occurrences()[0]);
  // The climb begins at the placement itself and goes 5 -> 4 -> 1, where it meets the grounded
  // one.
  EXPECT_EQ(d.grounded_ancestor(5), &d.occurrences()[0]);
  EXPECT_EQ(d.grounded_ancestor(3), nullptr);
  EXPECT_EQ(d.grounded_ancestor(0), nullptr);
  EXPECT_EQ(d.grounded_ancestor(9), nullptr);
  EXPECT_EQ(d.occurrence_ordinal(d.occurrences()[2]), 2u);  // the second of component 1 at the top
  EXPECT_EQ(d.occurrence_ordinal(d.occurrences()[1]), 1u);
  // Ordinals count from 1 among placements of one component under one parent, so 0 is free to mean
  // that placement 8 is not in the document.
  EXPECT_EQ(d.occurrence_ordinal(placed(8, 1, 0)), 0u);

  // A placement without a rigid group counts as a group of its own.
  EXPECT_EQ(d.rigid_group_of(3), Numbers{3});
  for (std::uint64_t member : {2, 5}) d.occurrences().edit(member, [](Occurrence& o) { o.rigid_group = RigidGroupNumber{7}; });
  EXPECT_EQ(d.rigid_group_of(5), (Numbers{2, 5}));
  EXPECT_EQ(d.rigid_group_of(0), Numbers{});

  // The grounded flag has to go too, or the climb would stop at 1 and never run round the loop.
  d.occurrences().edit(1, [](Occurrence& o) {
    o.parent = PlacementNumber{5};  // 1 -> 5 -> 4 -> 1
    o.grounded = false;
  });
  EXPECT_EQ(d.grounded_ancestor(4), nullptr);

  d.ignored_interference_pairs() = {{3, 7}};
  EXPECT_TRUE(d.interference_pair_ignored(7, 3));
  EXPECT_TRUE(d.interference_pair_ignored(3, 7));
  EXPECT_FALSE(d.interference_pair_ignored(3, 8));
}

TEST(OccurrenceQueries, LookupsCompareWholeIdTexts) {
  Document d = make_model();
  EXPECT_EQ(d.find(doc::ComponentNumber{3})->name, "Axle3");
  EXPECT_EQ(d.find(doc::PlacementNumber{5})->component.value, 3u);
  EXPECT_EQ(d.find(doc::RigidGroupNumber{2})->name, "Group2");
  d.explode_states().put(make_record<ExplodeState>(EntityKind::explode_state, 1, "Exploded"));
  EXPECT_EQ(d.find(doc::ExplodeStateNumber{1})->name, "Exploded1");
  for (const char* miss : {"cp:03", "cp:2", "oc:5 "}) {
    // Each text is tried as both kinds, so a wrong prefix must miss just as a leading zero or a
    // trailing space does.
    EXPECT_EQ(d.find(doc::parse_number<doc::ComponentNumber>(miss)), nullptr) << miss;
    EXPECT_EQ(d.find(doc::parse_number<doc::PlacementNumber>(miss)), nullptr) << miss;
  }
}

TEST(HistoryCursor, NextRedoAndLastDone) {
  Document d("Doc", "mm");
  EXPECT_EQ(d.last_done_step(), nullptr);
  EXPECT_EQ(d.next_redo_step(), nullptr);
  d.add_section_state("", {}, {0, 0, 1});  // not an undo step
  EXPECT_EQ(d.last_done_step(), nullptr);
  d.create_folder("", 0, StepOptions{"doc.create_folder", "", "cl:1", ""});
  EXPECT_EQ(d.last_done_step(), &d.undo_steps()[0]);
  EXPECT_EQ(d.next_redo_step(), nullptr);
  d.undo_step();
  EXPECT_EQ(d.last_done_step(), nullptr);
  // Undo moves the cursor but keeps the step in the list, so the same element is now the one to
  // redo.
  EXPECT_EQ(d.next_redo_step(), &d.undo_steps()[0]);
}

}  // namespace
}  // namespace kelvo::doc
