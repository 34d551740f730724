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

// A parent of 0 names no view.
View make_view(std::uint64_t number, std::uint64_t parent = 0, std::optional<double> scale = {}, bool detail = false) {
  View view;
  view.number = number;
  view.parent = doc::ViewNumber{parent};
  view.scale = scale;
  if (detail) view.detail = doc::DetailWindow{0, 0, 5};
  return view;
}

TEST(ViewScale, FollowsTheParentChain) {
  Sheet sheet;
  sheet.scale = 2.0;
  sheet.views = {
      make_view(1),                // base
      make_view(2, 0, 0.5),        // base with its own scale
      make_view(3, 2),             // projected
      make_view(4, 3, {}, true),   // detail
      make_view(5, 9),             // parent not on the sheet
      make_view(6, 4, 3.0, true),  // detail with its own scale
  };
  const auto scale_of = [&sheet](std::uint64_t number) {
    return view_effective_scale(sheet, *sheet.find_view(doc::ViewNumber{number}));
  };
  EXPECT_EQ(scale_of(1), 2.0);
  EXPECT_EQ(scale_of(3), 0.5);
  EXPECT_EQ(scale_of(4), 1.0);
  EXPECT_EQ(scale_of(5), 2.0);
  EXPECT_EQ(scale_of(6), 3.0);
  // The base view follows a later change of the sheet; views with a scale above them do not.
  sheet.scale = 4.0;
  EXPECT_EQ(scale_of(1), 4.0);
  EXPECT_EQ(scale_of(3), 0.5);
  EXPECT_EQ(scale_of(4), 1.0);
  EXPECT_FALSE(sheet.find_view(doc::ViewNumber{10}));
}

TEST(ViewScale, EndsOnLoopsAndLongChains) {
  Sheet sheet;
  sheet.scale = 3.0;
  sheet.views = {make_view(1, 2), make_view(2, 1)};
  EXPECT_EQ(view_effective_scale(sheet, sheet.views[0]), 3.0);
  // A chain of details: each detail examined doubles the factor, and the walk examines the view
  // and 63 ancestors before it gives up, so 64 doublings at most.
  Sheet chain;
  chain.scale = 1.0;
  for (int i = 1; i <= 100; ++i) {
    chain.views.push_back(make_view(i, i < 100 ? i + 1 : 0, {}, true));
  }
  chain.views.back().scale = 1.0;  // beyond reach from the first view
  EXPECT_EQ(view_effective_scale(chain, chain.views[0]), std::ldexp(1.0, 64));
  EXPECT_EQ(view_effective_scale(chain, chain.views[40]), std::ldexp(1.0, 59));
}

}  // namespace
}  // namespace kelvo::drawing
