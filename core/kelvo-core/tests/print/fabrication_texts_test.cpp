// The words a fabrication page prints: times said in minutes and
// hours, build directions, money, notes wrapped to three lines, and the quote's table of figures as
// it reads them from the answers of its reads.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "print/fabrication_texts.hpp"

namespace kelvo::print {
namespace {

// Checks the strings of a fabrication page, from single formatters up to a whole quote. QuoteReads
// holds what the reads returned and QuoteBody describes the part; quote_priced decides which
// material the price is for, and quote_figures turns all three into ordered rows and a line of
// what is not counted. Several tests share the reading from print_estimate. Rows are compared by
// position, so adding or moving one changes the indices used here.
TEST(FabricationTexts, DurationsInRoundedMinutes) {
  struct Case {
    double seconds;
    const char* text;
  } cases[] = {{29, "under a minute"},  {30, "about 1 min"},   {59.4, "about 1 min"},     {-20, "under a minute"},
               {3570, "about 1 h"},    {7200, "about 2 h"},   {7500, "about 2 h 5 min"}, {1530, "about 26 min"},
               {std::numeric_limits<double>::quiet_NaN(), "under a minute"}};
  // Rounding to whole minutes happens before hours are split off: 3570 s is 59.5 min, becomes 60
  // and reads as 1 h, not 60 min. Halves go up, so 30 s is already a minute and 1530 s is 26.
  // Negative and NaN times fall into the lowest text.
  for (const Case& c : cases) EXPECT_EQ(duration_text(c.seconds), c.text) << c.seconds;
}

TEST(FabricationTexts, DirectionsMoneyAndLists) {
  EXPECT_EQ(direction_text(0, 0, 1), "+Z");
  EXPECT_EQ(direction_text(1, 0, 0), "+X");
  EXPECT_EQ(direction_text(0, -1, 0), "-Y");
  // A direction off the axes is written as its components, to two decimals.
  EXPECT_EQ(direction_text(0.6, 0, 0.8), "(0.60, 0.00, 0.80)");
  EXPECT_EQ(money_text(12.5, std::string("EUR")), "EUR 12.50");
  // Without a currency the amount stands alone.
  EXPECT_EQ(money_text(3.14159, std::nullopt), "3.14");
  EXPECT_EQ(joined_texts({"a", "b"}), "a, b");
  EXPECT_EQ(joined_texts({}), "");
  EXPECT_EQ(fixed_text(2.675, 0), "3");
}

TEST(FabricationTexts, NotesWrapToThreeLinesOfAHundredAndTwenty) {
  std::string note;
  for (int i = 0; i < 80; ++i) note += "word ";  // 400 characters
  const std::vector<std::string> lines = wrap_text(note, 3);
  ASSERT_EQ(lines.size(), 3u);
  // Twenty-four words take 24 × 5 = 120 characters less the trailing space; one more would need
  // 124.
  EXPECT_EQ(lines[0].size(), 119u);  // 24 words
  // Three lines hold 72 of the 80 words, so the last one is marked as cut.
  EXPECT_TRUE(lines[2].ends_with("word...")) << lines[2];
  EXPECT_EQ(wrap_text("  two   words ", 3), (std::vector<std::string>{"two words"}));
  EXPECT_TRUE(wrap_text("", 3).empty());
  const std::string long_word(130, 'x');
  // A word longer than a line is kept whole on its own line, not split.
  EXPECT_EQ(wrap_text("a " + long_word + " b", 3), (std::vector<std::string>{"a", long_word, "b"}));
  // Exactly three full lines leave nothing over, so none ends in "...".
  std::string full;
  for (int i = 0; i < 72; ++i) full += "word ";
  const std::vector<std::string> three = wrap_text(full, 3);
  ASSERT_EQ(three.size(), 3u);
  EXPECT_FALSE(three[2].ends_with("...")) << three[2];
}

QuoteReads print_estimate() {
  QuoteReads reads;
  reads.print = true;
  reads.print_read = {{0, 0, 1}, 0.2, 50, 2, 15, 1530, 1.234, 412.6,
                      {"travel", "retraction", "layer changes", "supports", "brim or skirt"}};
  return reads;
}

TEST(FabricationTexts, APrintQuotesItsEstimateRowByRow) {
  // The name is empty, so the id takes its place and appears twice in the first row.
  const QuoteBody body{"bd:1", "", std::string("PLA"), 1.24, std::nullopt};
  QuoteReads weighed = print_estimate();
  // In cubic millimetres; the row shows 1.00 cm³.
  weighed.volume = 1000.0;
  weighed.mass = 1.24;
  const QuoteFigures unpriced = quote_figures(weighed, body, {});
  EXPECT_EQ(unpriced.rows, (std::vector<QuoteRow>{{"Body", "bd:1 (bd:1)"},
                                                  {"Material", "PLA, 1.24 g/cm\u00b3"},
                                                  {"Volume", "1.00 cm\u00b3"},
                                                  {"Solid mass", "1.2 g"},
                                                  {"Build direction", "+Z up"},
                                                  {"Layers", "0.20 mm \u00d7 50"},
                                                  {"Walls / infill", "2 walls \u00b7 15 % infill"},
                                                  {"Print time", "about 26 min"},
                                                  {"Filament", "1.2 g \u00b7 0.41 m"},
                                                  {"Cost", "No rates given"}}));
  EXPECT_EQ(unpriced.not_counted, "travel, retraction, layer changes, supports, brim or skirt");

  QuoteReads priced = print_estimate();
  priced.cost = QuoteCost{.currency = "EUR", .material = 0.05, .machine = 1.5, .setup = 2, .total = 3.55};
  const QuoteFigures figures = quote_figures(priced, QuoteBody{"bd:1", "Lid", std::nullopt, 0, {}}, {});
  // Compared with the ten rows above, Volume is gone because it was not read, and the single Cost
  // row gives way to filament, machine, setup and total: 10 - 1 - 1 + 4 = 12.
  ASSERT_EQ(figures.rows.size(), 12u);
  EXPECT_EQ(figures.rows[0], (QuoteRow{"Body", "Lid (bd:1)"}));
  EXPECT_EQ(figures.rows[1], (QuoteRow{"Material", "None assigned"}));
  EXPECT_EQ(figures.rows[2], (QuoteRow{"Solid mass", "Needs a material (doc.set_material)"}));
  EXPECT_EQ(figures.rows[8], (QuoteRow{"Filament cost", "EUR 0.05"}));
  EXPECT_EQ(figures.rows[11], (QuoteRow{"Total", "EUR 3.55"}));
}

// A print is priced in the body's filament; any other body is priced in PLA or the density sent,
// and the quote says so where that is not the body's material.
TEST(FabricationTexts, WhatAQuotePricedAndWhenItIsNotTheBodysMaterial) {
  struct Case {
    const char* name;
    std::optional<std::string> material;
    double body_density, density;
    // True when the density came with the request. It changes both the name of what is priced and
    // the reason given in the note.
    bool sent;
    std::optional<std::string> priced;
    std::optional<std::string> note;
  };
  const Case cases[] = {
      {"PETG at its own density", "PETG", 1.27, 1.27, false, "PETG", std::nullopt},
      {"no material", std::nullopt, 0, 1.24, false, "PLA", std::nullopt},
      {"aluminium", "Aluminium 6061", 2.7, 1.24, false, "PLA",
       "Priced as a 3D print in PLA (1.24 g/cm\u00b3), not in Aluminium 6061, the body's material, which a filament "
       "printer does not lay."},
      {"aluminium, a density sent", "Aluminium 6061", 2.7, 1.04, true, "a filament of 1.04 g/cm\u00b3",
       "Priced as a 3D print in a filament of 1.04 g/cm\u00b3, not in Aluminium 6061, the body's material, which a "
       "filament printer does not lay."},
      {"PETG, another density sent", "PETG", 1.27, 1.24, true, "a filament of 1.24 g/cm\u00b3",
       "Priced as a 3D print in a filament of 1.24 g/cm\u00b3, not in PETG, the body's material: the print settings "
       "sent another density."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QuoteBody body{"bd:1", "Lid", c.material, c.body_density, std::nullopt};
    // A note appears only when the body has a material and the price is for something else. A body
    // without one is priced in PLA with no note, and PETG at its own density matches.
    const QuotePriced priced = quote_priced(body, true, c.density, c.sent);
    EXPECT_EQ(priced.process, "print");
    EXPECT_EQ(priced.material, c.priced);
    EXPECT_EQ(priced.note, c.note);
    const std::vector<QuoteRow> rows = quote_figures(print_estimate(), body, priced).rows;
    // The extra row sits right after Material and must be there exactly when there is a note. The
    // size is tested first so that the index is valid.
    const bool row = rows.size() > 2 && rows[2].label == "Priced as";
    EXPECT_EQ(row, c.note.has_value());
    if (row) EXPECT_EQ(rows[2].value, "3D print in " + *c.priced);
  }
  // With the print flag false the process is sheet metal, and neither a filament nor a note
  // applies, although the body has a material.
  const QuotePriced sheet = quote_priced({"bd:2", "", std::string("Mild steel"), 7.85, 1.5}, false, 0, false);
  EXPECT_EQ(sheet.process, "sheetMetal");
  EXPECT_FALSE(sheet.material || sheet.note);
}

TEST(FabricationTexts, ASheetMetalPartQuotesItsBlank) {
  QuoteReads pattern;
  // Lengths are in millimetres: 120.04 shows as 120.0, and the cut of 512.3456 as 0.512 m.
  pattern.sheet_read = {120.04, 80, 2, 512.3456};
  const QuoteBody body{"bd:3", "Bracket", std::nullopt, 0, 1.5};
  const QuoteFigures unpriced = quote_figures(pattern, body, {});
  EXPECT_EQ(unpriced.rows, (std::vector<QuoteRow>{{"Body", "Bracket (bd:3)"},
                                                  {"Material", "None assigned"},
                                                  {"Solid mass", "Needs a material (doc.set_material)"},
                                                  {"Cost", "No rates given"},
                                                  {"Stock", "1.50 mm sheet"},
                                                  {"Blank", "120.0 \u00d7 80.0 mm"},
                                                  {"Bends", "2"},
                                                  {"Cut length", "0.512 m"}}));
  EXPECT_EQ(unpriced.not_counted, "material, finishing, hardware");

  QuoteReads priced = pattern;
  // Without a currency the total is a bare 6.00. The cost's own not_counted list replaces the
  // default one, so hardware drops out.
  priced.cost = QuoteCost{.setup = 3, .bending = 1, .cutting = 2, .total = 6, .not_counted = {"material", "finishing"}};
  const QuoteFigures figures = quote_figures(priced, body, {});
  EXPECT_EQ(figures.rows.back(), (QuoteRow{"Total", "6.00"}));
  // Once priced, the Cost row disappears and the sums move to the end, so Stock goes up from index
  // 4 to 3.
  EXPECT_EQ(figures.rows[3], (QuoteRow{"Stock", "1.50 mm sheet"}));
  EXPECT_EQ(figures.not_counted, "material, finishing");
}

}  // namespace
}  // namespace kelvo::print
