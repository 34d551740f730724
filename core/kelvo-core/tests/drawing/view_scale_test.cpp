// The scale a drawing view draws at: its own, its parents' with a doubling for each detail view,
// or the sheet's; and the walk up a malformed chain ends.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "drawing/view_scale.hpp"

namespace kelvo::drawing {
namespace {

using doc::Sheet;
using doc::View;

// The number of a "vw:<n>" text; 0, which names no view, for the empty text.
std::uint64_t view_number(const std::string& id) { return id.empty() ? 0 : std::stoull(id.substr(3)); }

View make_view(std::string id, std::string parent = {}, std::optional<double> scale = {}, bool detail = false) {
  View view;
  view.number = view_number(id);
  view.parent = doc::ViewNumber{view_number(parent)};
  view.scale = scale;
  if (detail) view.detail = doc::DetailWindow{0, 0, 5};
  return view;
}

TEST(ViewScale, FollowsTheParentChain) {
  Sheet sheet;
  sheet.scale = 2.0;
  sheet.views = {
      make_view("vw:1"),                      // base
      make_view("vw:2", "", 0.5),             // base with its own scale
      make_view("vw:3", "vw:2"),              // projected
      make_view("vw:4", "vw:3", {}, true),    // detail
      make_view("vw:5", "vw:9"),              // parent not on the sheet
      make_view("vw:6", "vw:4", 3.0, true),   // detail with its own scale
  };
  const auto scale_of = [&sheet](const char* id) {
    return view_effective_scale(sheet, *sheet.find_view(doc::ViewNumber{view_number(id)}));
  };
  EXPECT_EQ(scale_of("vw:1"), 2.0);
  EXPECT_EQ(scale_of("vw:3"), 0.5);
  EXPECT_EQ(scale_of("vw:4"), 1.0);
  EXPECT_EQ(scale_of("vw:5"), 2.0);
  EXPECT_EQ(scale_of("vw:6"), 3.0);
  // The base view follows a later change of the sheet; views with a scale above them do not.
  sheet.scale = 4.0;
  EXPECT_EQ(scale_of("vw:1"), 4.0);
  EXPECT_EQ(scale_of("vw:3"), 0.5);
  EXPECT_EQ(scale_of("vw:4"), 1.0);
  EXPECT_FALSE(sheet.find_view(doc::ViewNumber{10}));
}

TEST(ViewScale, EndsOnLoopsAndLongChains) {
  Sheet sheet;
  sheet.scale = 3.0;
  sheet.views = {make_view("vw:1", "vw:2"), make_view("vw:2", "vw:1")};
  EXPECT_EQ(view_effective_scale(sheet, sheet.views[0]), 3.0);
  // A chain of details: each detail examined doubles the factor, and the walk examines the view
  // and 63 ancestors before it gives up, so 64 doublings at most.
  Sheet chain;
  chain.scale = 1.0;
  for (int i = 1; i <= 100; ++i) {
    chain.views.push_back(make_view("vw:" + std::to_string(i),
                                    i < 100 ? "vw:" + std::to_string(i + 1) : "", {}, true));
  }
  chain.views.back().scale = 1.0;  // beyond reach from vw:1
  EXPECT_EQ(view_effective_scale(chain, chain.views[0]), std::ldexp(1.0, 64));
  EXPECT_EQ(view_effective_scale(chain, chain.views[40]), std::ldexp(1.0, 59));
}

}  // namespace
}  // namespace kelvo::drawing
