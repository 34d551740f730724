// Where views sit, which way they look and which break they are drawn with, walked up their
// parent chains, malformed chains included.
#include <gtest/gtest.h>

#include <string>

#include "drawing/view_chains.hpp"

namespace kelvo::drawing {
namespace {

using doc::ProjectionAngle;
using doc::ProjectionSide;
using doc::View;
using doc::ViewDirection;

// The number of a "vw:<n>" text; 0, which names no view, for the empty text.
std::uint64_t view_number(const std::string& id) { return id.empty() ? 0 : std::stoull(id.substr(3)); }

// A view with no parent is where a walk up the chain ends: it stands at its own x and y and looks
// in its own direction.
View base(std::string id, double x, double y, ViewDirection direction = ViewDirection::front) {
  View view;
  view.number = view_number(id);
  view.x = x;
  view.y = y;
  view.direction = direction;
  return view;
}

View child(std::string id, std::string parent, ProjectionSide side, double offset) {
  View view;
  view.number = view_number(id);
  // The parent is stored as a number and not looked up, so a test can name a view that the sheet
  // lacks or close a loop.
  view.parent = doc::ViewNumber{view_number(parent)};
  view.side = side;
  view.offset = offset;
  view.x = 999;  // a projected view's own place plays no part
  view.y = 999;
  return view;
}

// A detail is built as a projected view first and then given its own place. The side and the
// offset of 40 stay behind on purpose: they must not count while the detail window is set, and the
// loop test uses them once it is cleared.
View detail(std::string id, std::string parent, double x, double y) {
  View view = child(std::move(id), std::move(parent), ProjectionSide::left, 40);
  view.x = x;
  view.y = y;
  view.detail = doc::DetailWindow{0, 0, 5};
  return view;
}

// The side is set to below although the angle decides where an auxiliary view goes, so a walk that
// used the side would be caught.
View auxiliary(std::string id, std::string parent, double angle, double offset) {
  View view = child(std::move(id), std::move(parent), ProjectionSide::below, offset);
  view.auxiliary = doc::AuxiliaryHinge{"fc:1.1", angle};
  return view;
}

TEST(ViewChains, PagePositionsAddTheOffsetsUpToTheViewThatIsPlaced) {
  doc::Sheet sheet;
  sheet.views = {base("vw:1", 100, 150),
                 child("vw:2", "vw:1", ProjectionSide::right, 120),
                 child("vw:3", "vw:2", ProjectionSide::above, 80),
                 detail("vw:4", "vw:1", 250, 60),
                 child("vw:5", "vw:4", ProjectionSide::right, 50),
                 base("vw:6", 100, 100),
                 auxiliary("vw:7", "vw:6", 90, 60),
                 child("vw:8", "vw:99", ProjectionSide::below, 30)};
  const auto at = [&sheet](const char* id, ProjectionAngle projection) {
    return view_page_position(sheet, *sheet.find_view(doc::ViewNumber{view_number(id)}), projection);
  };
  // One link: 100 + 120 = 220 along x, with y unchanged.
  EXPECT_EQ(at("vw:2", ProjectionAngle::third), (Vec2{220, 150}));
  // Two links: 120 to the right and then 80 up from (100, 150).
  EXPECT_EQ(at("vw:3", ProjectionAngle::third), (Vec2{220, 230}));
  // A detail stands where it was put, so the walk ends there and its parent's place does not
  // enter.
  EXPECT_EQ(at("vw:4", ProjectionAngle::third), (Vec2{250, 60}));
  // Starting from the detail at (250, 60), the child lands 50 further right. This holds in first
  // angle too, since the stored side is already the side on the paper.
  EXPECT_EQ(at("vw:5", ProjectionAngle::first), (Vec2{300, 60}));
  // An auxiliary view stores an angle and not a side, so the projection decides which way it goes
  // along it: at 90 degrees and 60 away from y 100 it sits at 160 in third angle and at 40 in
  // first.
  const Vec2 third = at("vw:7", ProjectionAngle::third);
  const Vec2 first = at("vw:7", ProjectionAngle::first);
  EXPECT_NEAR(third.x, 100, 1e-9);
  EXPECT_NEAR(third.y, 160, 1e-9);
  EXPECT_NEAR(first.x, 100, 1e-9);
  EXPECT_NEAR(first.y, 40, 1e-9);
  // A parent the sheet lacks ends the walk at the view that names it.
  EXPECT_EQ(at("vw:8", ProjectionAngle::first), (Vec2{999, 969}));
}

TEST(ViewChains, BasesFoldDownTheChainAndDetailsLookWhereTheirParentsDo) {
  doc::Sheet sheet;
  sheet.views = {base("vw:1", 0, 0),
                 child("vw:2", "vw:1", ProjectionSide::right, 120),
                 child("vw:3", "vw:2", ProjectionSide::above, 80),
                 detail("vw:4", "vw:2", 0, 0),
                 auxiliary("vw:5", "vw:1", 90, 60),
                 child("vw:6", "vw:99", ProjectionSide::right, 10),
                 base("vw:7", 0, 0, ViewDirection::isometric),
                 detail("vw:8", "vw:7", 0, 0)};
  // Index 5 is vw:6, whose parent is not on the sheet. Its own direction then serves as the basis
  // that its side folds from.
  sheet.views[5].direction = ViewDirection::top;
  const auto basis = [&sheet](const char* id) {
    return view_basis_of(sheet, *sheet.find_view(doc::ViewNumber{view_number(id)}), ProjectionAngle::third);
  };
  EXPECT_EQ(standard_direction_of(basis("vw:2")), ViewDirection::right);
  // Right and then above ends up looking down on the part, but turned on the paper. The direction
  // is still recognized, and the turn is told apart from it as 270 degrees.
  EXPECT_EQ(standard_direction_of(basis("vw:3")), ViewDirection::top);
  EXPECT_EQ(rotation_from_standard(basis("vw:3"), ViewDirection::top), 270);
  EXPECT_EQ(basis("vw:4"), basis("vw:2"));
  // Folding the front view about a face that points straight up, at 90 degrees, gives the same as
  // the standard top view.
  EXPECT_EQ(standard_direction_of(basis("vw:5")), ViewDirection::top);
  EXPECT_EQ(basis("vw:6"), projected_view_basis(standard_view_basis(ViewDirection::top), ProjectionSide::right,
                                                ProjectionAngle::third));
  EXPECT_EQ(basis("vw:8"), standard_view_basis(ViewDirection::isometric));
  // The detail's own direction is left at its default; the root's is the one that counts.
  EXPECT_EQ(root_direction(sheet, *sheet.find_view(doc::ViewNumber{8})), ViewDirection::isometric);
  // A view that is itself auxiliary counts, not just one with such an ancestor.
  EXPECT_TRUE(has_auxiliary_lineage(sheet, *sheet.find_view(doc::ViewNumber{5})));
  EXPECT_FALSE(has_auxiliary_lineage(sheet, *sheet.find_view(doc::ViewNumber{3})));
}

TEST(ViewChains, ABreakReachesOnlyChildrenOnTheSidesItShortens) {
  doc::Sheet sheet;
  sheet.views = {base("vw:1", 0, 0),
                 child("vw:2", "vw:1", ProjectionSide::above, 50),
                 child("vw:3", "vw:1", ProjectionSide::right, 50),
                 child("vw:4", "vw:3", ProjectionSide::above, 50),
                 detail("vw:5", "vw:1", 0, 0),
                 child("vw:6", "vw:2", ProjectionSide::below, 50),
                 child("vw:7", "vw:3", ProjectionSide::above, 50)};
  // A false axis means the break runs along x. It shortens widths, which views above and below
  // share with their parent and views left and right do not.
  const doc::ViewBreak along_x{false, 10, 40, 5};
  const doc::ViewBreak own{true, 0, 5, 1};
  sheet.views[0].broken = along_x;
  // Index 6 is vw:7, which hangs in the same place as vw:4 and differs by having a break of its
  // own.
  sheet.views[6].broken = own;
  const auto cut = [&sheet](const char* id) { return effective_view_break(sheet, *sheet.find_view(doc::ViewNumber{view_number(id)})); };
  // The result also names the view the break comes from, here the view itself.
  EXPECT_EQ(cut("vw:1"), (EffectiveBreak{along_x, true, doc::ViewNumber{1}}));
  EXPECT_EQ(cut("vw:2"), (EffectiveBreak{along_x, true, doc::ViewNumber{1}}));
  // The break passes through vw:2 to its child, and the source named is still vw:1 and not the
  // link in between.
  EXPECT_EQ(cut("vw:6"), (EffectiveBreak{along_x, true, doc::ViewNumber{1}}));
  EXPECT_FALSE(cut("vw:3").present);
  // This view sits above its parent and would take a break along x, but vw:3 in between has none
  // to pass on.
  EXPECT_FALSE(cut("vw:4").present);
  // A detail does not take over its parent's break, whatever side it has stored.
  EXPECT_FALSE(cut("vw:5").present);
  // A break of its own is used without asking the parents.
  EXPECT_EQ(cut("vw:7"), (EffectiveBreak{own, true, doc::ViewNumber{7}}));
}

TEST(ViewChains, AParentLoopEndsAfterSixtyFourLinks) {
  // 70 views, each the detail of the next, the last naming the first.
  doc::Sheet sheet;
  // With the sheet at 1, the scale found for a view is the product of the enlargements along its
  // chain and nothing else.
  sheet.scale = 1.0;
  for (int i = 0; i < 70; ++i) {
    // View i + 1 names view i + 2, and for i = 69 the remainder is 0, so the last one names vw:1
    // and closes the loop.
    View view = detail("vw:" + std::to_string(i + 1), "vw:" + std::to_string((i + 1) % 70 + 1), i, 2 * i);
    sheet.views.push_back(view);
  }
  const View& first = sheet.views.front();
  // The view and its first 63 ancestors each double the scale; the 64th ancestor is not examined.
  EXPECT_EQ(view_effective_scale(sheet, first), std::ldexp(1.0, 64));
  // The first view is a detail, so its own place of (0, 0) is the answer and the loop is never
  // entered.
  EXPECT_EQ(view_page_position(sheet, first, ProjectionAngle::first), (Vec2{0, 0}));
  EXPECT_FALSE(effective_view_break(sheet, first).present);
  EXPECT_FALSE(has_auxiliary_lineage(sheet, first));
  // Without their windows the views become plain projected ones, each 40 to the left of its
  // parent, so the walk now has to follow the loop.
  for (View& view : sheet.views) view.detail.reset();
  // Index 64 is the 64th ancestor of the first view. Its place is used although it names a parent
  // too, because the walk stops there: x is 7 - 64 * 40 = -2553 and y stays 8.
  sheet.views[64].x = 7;
  sheet.views[64].y = 8;
  const Vec2 place = view_page_position(sheet, first, ProjectionAngle::first);
  EXPECT_EQ(place, (Vec2{7 - 64 * 40, 8})) << "placed from the 64th ancestor";
  EXPECT_EQ(root_direction(sheet, first), sheet.views[64].direction);
}

TEST(ViewChains, PageDirectionsNameTheLargerComponentTiesHorizontal) {
  const ViewBasis front = standard_view_basis(ViewDirection::front);
  // The other view is given by its normal alone; the names come from measuring that normal against
  // the front view's right and up.
  const auto facing = [](Vec3 normal) { return ViewBasis{{}, {}, normal}; };
  EXPECT_EQ(page_direction_name(front, facing({1, 0, 0})), "right");
  EXPECT_EQ(page_direction_name(front, facing({-1, 0, 0})), "left");
  EXPECT_EQ(page_direction_name(front, facing({0, 0, -1})), "down");
  EXPECT_EQ(page_direction_name(front, facing({0, 0, 1})), "up");
  // Both components are 0.5, and the horizontal one wins the tie.
  EXPECT_EQ(page_direction_name(front, facing({0.5, 0, 0.5})), "right");
  // A normal along the line of sight has no part on the paper. Zero against zero is a tie as well,
  // so the answer is horizontal and, being not negative, "right".
  EXPECT_EQ(page_direction_name(front, facing({0, 1, 0})), "right") << "zero counts as positive";
}

}  // namespace
}  // namespace kelvo::drawing
