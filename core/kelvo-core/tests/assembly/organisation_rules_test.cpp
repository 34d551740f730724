// Timeline group runs and the saved pictures that hold what they show.
#include <gtest/gtest.h>

#include "assembly/organisation_rules.hpp"
#include <memory>

#include "document/assembly.hpp"
#include "document/body_creation.hpp"
#include "document/document.hpp"
#include "document/drawing.hpp"
#include "document/drawing_table.hpp"
#include "document/organisation.hpp"
#include "kernel/primitives.hpp"

namespace kelvo::assembly {
namespace {

// Each layout entry pairs a feature number with its group number, where 0 means no group. A group
// is whole when its members stand next to each other. The expected RunBreak holds the group first,
// then the first feature that stands between two of its members.
TEST(TimelineRuns, TheFirstGroupAlongTheLayoutWithAGapIsBroken) {
  struct Case {
    const char* what;
    TimelineLayout layout;
    std::optional<RunBreak> broken;
  };
  // In the third row group 5 holds features 2 and 5 with 3 and 4 between them, so the answer is
  // {5, 3}. In the fourth row both groups are broken, but 7 appears first, at feature 1, so its
  // gap at feature 2 is the one reported.
  const std::vector<Case> cases = {
      {"no groups", {{1, 0}, {2, 0}}, std::nullopt},
      {"whole runs side by side", {{1, 2}, {2, 2}, {3, 1}, {4, 0}}, std::nullopt},
      {"a gap names its first feature", {{1, 0}, {2, 5}, {3, 0}, {4, 7}, {5, 5}}, RunBreak{5, 3}},
      {"groups are tried in the order they first appear", {{1, 7}, {2, 5}, {3, 7}, {4, 5}}, RunBreak{7, 2}},
      {"a gap of another group's member", {{1, 1}, {2, 2}, {3, 1}}, RunBreak{1, 2}},
      {"one member is a run", {{1, 0}, {2, 3}, {3, 0}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(find_broken_run(c.layout), c.broken);
  }
}

// ft:1 to ft:5; tg:1 "Base" over ft:2 and ft:3, tg:2 "Holes" with no members.
struct Timeline {
  doc::Document document{"Timeline", "mm"};

  Timeline() {
    for (std::uint64_t n = 1; n <= 5; ++n) {
      doc::Feature feature;
      feature.number = n;
      feature.command = "body.box";
      // Membership is stored on the feature, apart from the group records put below, which is how
      // tg:2 can exist with no member.
      feature.group_index = n == 2 || n == 3 ? 1 : 0;
      document.features().push_back(feature);
    }
    document.timeline_groups().put(doc::TimelineGroup{1, "Base"});
    document.timeline_groups().put(doc::TimelineGroup{2, "Holes"});
  }
};

TEST(TimelineRuns, MovesThatEmptyAGroupWithMembersAreFound) {
  Timeline t;
  const TimelineLayout layout = timeline_layout(t.document);
  EXPECT_EQ(layout, (TimelineLayout{{1, 0}, {2, 1}, {3, 1}, {4, 0}, {5, 0}}));
  // The span runs from the first to the last named feature in layout order, whatever order they
  // are given in, so 4 and 2 bring in 3 as well.
  EXPECT_EQ(features_spanned(layout, {4, 2}), (std::vector<std::uint64_t>{2, 3, 4}));
  EXPECT_EQ(features_spanned(layout, {5}), (std::vector<std::uint64_t>{5}));
  // Only the named features change group here, not the span between them: 3 stays in group 1.
  EXPECT_EQ(with_features_in(layout, {4, 2}, 9), (TimelineLayout{{1, 0}, {2, 9}, {3, 1}, {4, 9}, {5, 0}}));

  // The members the document has now are compared with the proposed layout. Group 1 holds features
  // 2 and 3, so moving both out empties it, while moving 3 alone leaves 2 behind.
  EXPECT_EQ(emptied_group(t.document, with_features_in(layout, {2, 3}, 0), 0), 1u);
  EXPECT_EQ(emptied_group(t.document, with_features_in(layout, {2, 3}, 2), 2), 1u);
  EXPECT_EQ(emptied_group(t.document, with_features_in(layout, {3}, 0), 0), std::nullopt);
  // tg:2 had no members before, so nothing empties it.
  EXPECT_EQ(emptied_group(t.document, layout, 1), std::nullopt);
}

TEST(PictureHolders, ViewsShowingAStateAreNamedInListOrder) {
  doc::Document document{"Views", "mm"};
  // Both numbers are 1, so only their types tell the two lookups below apart.
  const doc::SectionStateNumber cut{1};
  const doc::ExplodeStateNumber apart{1};
  document.named_views().put(doc::NamedView{.number = 1, .name = "Front cut", .section = cut});
  document.named_views().put(doc::NamedView{.number = 2, .name = "Apart", .explode = apart});
  document.named_views().put(doc::NamedView{.number = 3, .name = "View3", .section = cut, .explode = apart});
  EXPECT_EQ(holders_text(views_showing_state(document, cut)), "nv:1 (Front cut), nv:3 (View3)");
  EXPECT_EQ(holders_text(views_showing_state(document, apart)), "nv:2 (Apart), nv:3 (View3)");
  // A state of the other kind with the same number, and a state no view shows, are held by nothing.
  document.named_views().put(doc::NamedView{.number = 4, .name = "Cut two", .section = doc::SectionStateNumber{2}});
  EXPECT_TRUE(views_showing_state(document, doc::ExplodeStateNumber{2}).empty());
  EXPECT_TRUE(views_showing_state(document, doc::SectionStateNumber{10}).empty());
  // A body the document does not hold is held by nothing.
  EXPECT_TRUE(pictures_showing_body(document, "bd:1").empty());
}

TEST(PictureHolders, ABodyIsHeldByTheStatesThatOffsetItAndTheViewsThatNameIt) {
  doc::Document document{"Pictures", "mm"};
  for (int i = 0; i < 2; ++i) {
    kernel::KernelError error;
    kernel::Solid box = kernel::make_box({0, 0, 0}, 1, 1, 1, error);
    doc::BodyDraft draft;
    draft.shape_text = "box";
    // The labels must be copied before the next statement moves the box into the shared pointer.
    draft.face_names = box.face_labels;
    draft.shape = std::make_shared<const kernel::Solid>(std::move(box));
    draft.feature_number = document.next_entity_number();
    document.create_body(std::move(draft));
  }
  document.explode_states().put(doc::ExplodeState{1, "Explode1", {{doc::BodyNumber{1}, {0, 0, 5}}}});
  document.explode_states().put(doc::ExplodeState{2, "Lid off", {{doc::BodyNumber{2}, {0, 0, 5}}}});
  doc::Drawing drawing;
  drawing.number = 1;
  doc::Sheet sheet;
  sheet.number = 1;
  for (std::uint64_t n = 1; n <= 3; ++n) {
    doc::View view;
    view.number = n;
    view.name = n == 2 ? "Front" : "View" + std::to_string(n);
    // vw:1 draws every body, which holds none of them by name.
    if (n == 2) view.bodies = {doc::BodyNumber{1}, doc::BodyNumber{1}};
    if (n == 3) view.bodies = {doc::BodyNumber{2}};
    sheet.views.push_back(view);
  }
  // The sheet is copied here, so its views must already be in it.
  drawing.sheets.push_back(sheet);
  document.drawings().put(std::move(drawing));

  // vw:2 names body 1 twice yet is listed once, and explode states come before drawing views.
  EXPECT_EQ(holders_text(pictures_showing_body(document, "bd:1")), "ex:1 (Explode1), vw:2 (Front)");
  EXPECT_EQ(holders_text(pictures_showing_body(document, "bd:2")), "ex:2 (Lid off), vw:3 (View3)");
  EXPECT_TRUE(pictures_showing_body(document, "bd:3").empty());
}

}  // namespace
}  // namespace kelvo::assembly
