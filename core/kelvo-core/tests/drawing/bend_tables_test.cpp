// The rows of a bend chart from a blank's bend lines, and the words of a bend callout.
#include <gtest/gtest.h>

#include "drawing_frame/bend_tables.hpp"

namespace kelvo::drawing {
namespace {

TEST(BendRows, EachBendLineIsOneRowInTheBlanksOrder) {
  const json lines = json::array({{{"start", {{"x", 0}, {"y", 0}}},
                                   {"end", {{"x", 0}, {"y", 100}}},
                                   {"angle", 90},
                                   {"radius", 1.5},
                                   {"allowance", 2.356194},
                                   {"direction", "up"},
                                   {"innerFace", "fc:1.7"},
                                   {"outerFace", "fc:1.8"}},
                                  {{"direction", "down"}, {"angle", 44.99951}, {"end", {{"x", 4}}}},
                                  json::object()});
  const json rows = bend_table_rows(lines);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (json{{"tag", "1"},
                           {"innerFace", "fc:1.7"},
                           {"outerFace", "fc:1.8"},
                           {"direction", "up"},
                           {"angle", 90.0},
                           {"radius", 1.5},
                           {"allowance", 2.356194},
                           {"landing", {{"x", 0.0}, {"y", 50.0}}},
                           {"cells", {"1", "UP", "90\u00b0", "1.5", "2.356"}}}));
  EXPECT_EQ(rows[1]["cells"], (json{"2", "DOWN", "45\u00b0", "0", "0"}));
  EXPECT_EQ(rows[1]["landing"], (json{{"x", 2.0}, {"y", 0.0}})) << "a missing end reads as 0";
  EXPECT_EQ(rows[2]["direction"], nullptr);
  EXPECT_EQ(rows[2]["innerFace"], nullptr);
  EXPECT_EQ(rows[2]["cells"][1], "DOWN");
  EXPECT_EQ(bend_table_rows(json::array({3}))[0]["cells"], (json{"1", "DOWN", "0\u00b0", "0", "0"}))
      << "a line that is no object reads as one with no keys";

  doc::View view;
  view.bendTables = {doc::BendTable{1}, doc::BendTable{3}};
  const json tables = view_bend_tables_json(view, rows, false);
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(tables[1], (json{{"id", "bn:3"}, {"dangling", false}, {"rows", rows}}));
  EXPECT_EQ(view_bend_tables_json(doc::View{}, rows, true), json::array());
}

TEST(BendRows, NumbersPrintToThousandthsAndCalloutsReadFoldAngleRadius) {
  const std::pair<double, const char*> numbers[] = {
      {90, "90"}, {-2, "-2"}, {1.5, "1.5"}, {0.1234, "0.123"}, {2.3455, "2.346"}, {0.0004, "0"}, {-0.0004, "0"},
      {1e20, "1e+20"}};
  for (const auto& [value, text] : numbers) EXPECT_EQ(format_thousandths(value), text) << value;
  EXPECT_EQ(bend_callout_text({{"direction", "up"}, {"angle", 90}, {"radius", 1.5}}), "UP 90\u00b0 R1.5");
  EXPECT_EQ(bend_callout_text({{"direction", "down"}, {"angle", 135}, {"radius", 0.8}}), "DOWN 135\u00b0 R0.8");
  EXPECT_EQ(bend_callout_text(json::object()), "DOWN 0\u00b0 R0");
  EXPECT_EQ(bend_callout_text({{"direction", "Up"}, {"angle", 44.99951}}), "DOWN 45\u00b0 R0");
}

}  // namespace
}  // namespace kelvo::drawing
