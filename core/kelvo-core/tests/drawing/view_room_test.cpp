// The one search that puts what is placed by default on a sheet: on a small sheet with a few
// boxes standing on it, it keeps the preferred place when that is clear and on the page, takes the
// nearest clear place otherwise (giving up the room it would like kept before its own, and keeping
// clear of room held free for what is not there yet), keeps a sent coordinate, and with no clear
// place left stays put and names what it lands over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drawing/view_room.hpp"

namespace kelvo::drawing {
namespace {

// A 100 x 60 page with a block in its middle and a strip along its top.
const std::vector<TakenRoom> kTaken{{{40, 20, 60, 40}, {{doc::EntityKind::drawing_view, 1}, "View1"}},
                                     {{0, 50, 100, 60}, {{doc::EntityKind::title_block, 1}, "title block"}}};
const PaperBox kPage{0, 0, 100, 60};

TEST(PlaceSearch, FindsTheNearestClearPlaceOrSaysWhatItCovers) {
  struct Case {
    const char* what;
    PlaceSearch search;
    std::vector<TakenRoom> taken;
    Vec2 at;
    std::vector<std::string> overlaps;
    bool clear = true;  // where it lands, nothing is covered
  };
  const PaperBox ten{0, 0, 10, 10};
  const Case cases[] = {
      {"an empty sheet keeps the preferred place", {{ten}, {11.3, 3.1}, {}, {}, kPage}, {}, {11.3, 3.1}, {}},
      {"but not off the page", {{ten}, {95, 55}, {}, {}, kPage}, {}, {90, 50}, {}},
      // Room kept free for what is not there yet is kept clear of, and not named once nothing else is left.
      {"room kept free is no item standing, and is kept clear of", {{ten}, {45, 5}, {}, {}, kPage},
       {{{40, 0, 60, 20}, {}}}, {30, 5}, {}},
      {"nor is it named where it is covered", {{{0, 0, 100, 60}}, {0, 0}, {}, {}, kPage}, {{{40, 0, 60, 20}, {}}},
       {0, 0}, {}, false},
      {"moved at all, the place nearest the one sought", {{ten}, {40, 21}, {}, {}, kPage, {}, Vec2{75, 10}}, kTaken,
       {75, 10}, {}},
      {"a clear preferred place is kept off the grid", {{ten}, {11.3, 3.1}, {}, {}, kPage}, kTaken, {11.3, 3.1}, {}},
      // The nearest grid place clear of the block touches its left edge.
      {"the nearest clear grid place", {{ten}, {40, 21}, {}, {}, kPage}, kTaken, {30, 20}, {}},
      {"a sent x stays while y is searched", {{ten}, {45, 30}, 45.0, {}, kPage}, kTaken, {45, 40}, {}},
      {"the page's edges are kept", {{ten}, {95, 5}, {}, {}, kPage}, kTaken, {90, 5}, {}},
      // Room kept above it: over the block at (45, 5), clear beside it, the first of two as near in grid order.
      {"the room it would like is kept where it can be", {{ten, {0, 15, 10, 25}}, {45, 5}, {}, {}, kPage}, kTaken,
       {30, 5}, {}},
      {"and given up where it cannot", {{ten, {0, 0, 200, 10}}, {45, 5}, {}, {}, kPage}, kTaken, {45, 5}, {}},
      {"no room anywhere: it stays and names what it covers, in the sheet's order",
       {{{0, 0, 60, 45}}, {20, 10}, {}, {}, kPage}, kTaken, {20, 10}, {"vw:1", "tb:1"}},
      // Off the block's edge, the nearest grid line left of it clears it by 2.1.
      {"the grid runs through the point it is given", {{ten}, {40, 21}, {}, {}, kPage, {0.4, 0.7}}, kTaken,
       {27.9, 20.7}, {}},
      {"a sent y with no clear x along it", {{{0, 0, 45, 30}}, {50, 15}, {}, 15.0, kPage}, kTaken, {50, 15}, {"vw:1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FoundPlace found = find_place(c.search, c.taken);
    EXPECT_NEAR(found.at.x, c.at.x, 1e-9);
    EXPECT_NEAR(found.at.y, c.at.y, 1e-9);
    std::vector<std::string> ids;
    for (const SheetItem& item : found.overlaps) ids.push_back(item.id());
    EXPECT_EQ(ids, c.overlaps);
    if (c.overlaps.empty() && c.clear) {
      EXPECT_TRUE(clear_of(c.search.footprint.front().moved(found.at.x, found.at.y), c.taken));
    }
  }
}

}  // namespace
}  // namespace kelvo::drawing
