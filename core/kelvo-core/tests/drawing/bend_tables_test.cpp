// The rows of a bend chart from a blank's bends, as the chart prints them and the reply spells
// them, and the words of a bend callout.
#include <gtest/gtest.h>

#include <utility>

#include "drawing/sheet_tables.hpp"
#include "drawing/view_rows.hpp"
#include "drawing_frame/view_geometry_json.hpp"

namespace kelvo::drawing {
namespace {

// Feeds hand-made blank bends to the chart, JSON and callout functions and compares the exact text
// and numbers that come back. The bends need no document or body: the rows come straight from the
// bend list, the JSON from the rows, and the callout from a single bend. Cells and callouts both
// carry rounded numbers, so the second test pins the rounding on its own.
TEST(BendRows, EachBendIsOneRowInTheBlanksOrder) {
  // 44.99951 is the rounding probe: to three decimals it is 45.000, and the trailing zeros are
  // dropped, so the cell reads 45°.
  const std::vector<BlankBend> bends{{"fc:1.7", "fc:1.8", {0, 0}, {0, 100}, 90, 1.5, 2.356194, true},
                                     {"fc:1.9", "fc:1.10", {0, 0}, {4, 0}, 44.99951, 0, 0, false}};
  const std::vector<BendRow> rows = bend_table_rows(bends);
  ASSERT_EQ(rows.size(), 2u);
  // The landing is the midpoint of the bend line: (0, 0) to (0, 100) gives (0, 50).
  EXPECT_EQ(rows[0], (BendRow{"1", bends[0], {0, 50}, {"1", "UP", "90\u00b0", "1.5", "2.356"}}));
  EXPECT_EQ(rows[1].cells, (std::vector<std::string>{"2", "DOWN", "45\u00b0", "0", "0"}));
  EXPECT_EQ(rows[1].landing, (Vec2{2, 0}));
  // The JSON keeps the raw numbers beside the printed cells: allowance stays 2.356194 while its
  // cell reads 2.356.
  EXPECT_EQ(bend_rows_json({rows[0]}), (json{{{"tag", "1"},
                                              {"innerFace", "fc:1.7"},
                                              {"outerFace", "fc:1.8"},
                                              {"direction", "up"},
                                              {"angle", 90.0},
                                              {"radius", 1.5},
                                              {"allowance", 2.356194},
                                              {"landing", {{"x", 0.0}, {"y", 50.0}}},
                                              {"cells", {"1", "UP", "90\u00b0", "1.5", "2.356"}}}}));
  EXPECT_TRUE(bend_table_rows({}).empty());
}

TEST(BendRows, NumbersPrintToThousandthsAndCalloutsReadFoldAngleRadius) {
  // -0.0004 must print 0, with no minus sign left on a rounded zero; 1e20 goes over to exponent
  // form.
  const std::pair<double, const char*> numbers[] = {
      {90, "90"}, {-2, "-2"}, {1.5, "1.5"}, {0.1234, "0.123"}, {2.3455, "2.346"}, {0.0004, "0"}, {-0.0004, "0"},
      {1e20, "1e+20"}};
  for (const auto& [value, text] : numbers) EXPECT_EQ(format_thousandths(value), text) << value;
  const auto bend = [](double angle, double radius, bool up) { return BlankBend{"", "", {}, {}, angle, radius, 0, up}; };
  EXPECT_EQ(bend_callout_text(bend(90, 1.5, true)), "UP 90\u00b0 R1.5");
  EXPECT_EQ(bend_callout_text(bend(135, 0.8, false)), "DOWN 135\u00b0 R0.8");
  // A zero radius is still stated, as R0.
  EXPECT_EQ(bend_callout_text(bend(44.99951, 0, false)), "DOWN 45\u00b0 R0");
}

}  // namespace
}  // namespace kelvo::drawing
