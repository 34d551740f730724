/*
 * Turns fabrication numbers into the words and label-value rows of a quote. The small formatters
 * build on fixed_text, and quote_figures assembles their results in display order for either a 3D
 * print or a sheet metal part. quote_priced settles which material a print is priced in, and its
 * result is passed to quote_figures, which adds a row when that differs from the body's own
 * material. The functions keep no state between calls.
 */
#include "print/fabrication_texts.hpp"

#include <cmath>
#include <cstdio>

namespace kelvo::print {

namespace {

// Drops the fraction instead of rounding, so 2.9 gives "2"; infinities and NaN give "0".
std::string integer_text(double value) {
  if (!std::isfinite(value)) return "0";
  return fixed_text(std::trunc(value), 0);
}

// Labels and amounts are paired by position, so the two lists at each call must stay in the same
// order.
void add_money_rows(std::vector<QuoteRow>& rows, const QuoteCost& cost, const char* const (&labels)[4],
                    const double (&amounts)[4]) {
  for (int i = 0; i < 4; ++i) rows.push_back({labels[i], money_text(amounts[i], cost.currency)});
}

}  // namespace

std::string fixed_text(double value, int decimals) {
  char buffer[64];
  const int written = std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  // snprintf returns the length it needed, without the terminator. A result of 64 or more did not
  // fit, as with 1e70 at two decimals, so the text is printed again into a string of the exact
  // size, with one extra place for the terminator that is then removed. A failed call gives an
  // empty string.
  if (written < 0 || written >= static_cast<int>(sizeof buffer)) {
    std::string text(static_cast<std::size_t>(std::max(written, 0)) + 1, '\0');
    std::snprintf(text.data(), text.size(), "%.*f", decimals, value);
    text.pop_back();
    return text;
  }
  return buffer;
}

// Rounds to whole minutes before splitting into hours, so the rest can never read as 60 min: 3590
// seconds is 59.8 minutes, rounds to 60 and gives "about 1 h". 5400 seconds gives "about 1 h 30
// min". Negative, infinite and NaN times count as zero and read "under a minute".
std::string duration_text(double seconds) {
  const double minutes_exact = std::isfinite(seconds) && seconds > 0 ? seconds / 60.0 : 0.0;
  const double minutes = std::round(minutes_exact);
  if (minutes < 1.0) return "under a minute";
  if (minutes < 60.0) return "about " + integer_text(minutes) + " min";
  const double hours = std::floor(minutes / 60.0);
  const double rest = minutes - 60.0 * hours;
  if (rest == 0.0) return "about " + integer_text(hours) + " h";
  return "about " + integer_text(hours) + " h " + integer_text(rest) + " min";
}

std::string direction_text(double x, double y, double z) {
  std::string text = "(" + fixed_text(x, 2) + ", " + fixed_text(y, 2) + ", " + fixed_text(z, 2) + ")";
  // Only a component within 1e-9 of 1 or -1 earns an axis name; a slightly tilted direction keeps
  // its three figures, even if they print as (0.00, 0.00, 1.00).
  const auto along = [](double c) { return std::abs(std::abs(c) - 1.0) <= 1e-9; };
  if (along(z)) text = z > 0 ? "+Z" : "-Z";
  if (along(y)) text = y > 0 ? "+Y" : "-Y";
  if (along(x)) text = x > 0 ? "+X" : "-X";
  return text;
}

std::string money_text(double amount, const std::optional<std::string>& currency) {
  const std::string figure = fixed_text(amount, 2);
  return currency ? *currency + " " + figure : figure;
}

std::string joined_texts(const std::vector<std::string>& texts) {
  std::string joined;
  for (const std::string& text : texts) {
    // The separator depends on the text so far, not on the position, so empty entries at the front
    // leave no stray comma.
    if (!joined.empty()) joined += ", ";
    joined += text;
  }
  return joined;
}

// Fills lines greedily up to 120 bytes, breaking only at spaces. Two words of 70 letters need 141
// with the space, so they take two lines, while a single word over 120 stays whole on its own
// line.
std::vector<std::string> wrap_text(std::string_view text, std::size_t most_lines) {
  constexpr std::size_t line_cap = 120;
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    // Runs of spaces give empty stretches, which are skipped; wrapped text therefore has single
    // spaces.
    if (end > start) words.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (!line.empty() && line.size() + 1 + words[i].size() > line_cap) {
      lines.push_back(std::move(line));
      line.clear();
      // Word i is still waiting here, so text is being cut off and the last line says so. The dots
      // come on top of the 120.
      if (lines.size() == most_lines) {
        lines.back() += "...";
        return lines;
      }
    }
    if (!line.empty()) line += ' ';
    line += words[i];
  }
  if (!line.empty()) {
    if (lines.size() == most_lines) {
      lines.back() += "...";
    } else {
      lines.push_back(std::move(line));
    }
  }
  return lines;
}

// Matches the whole name, case included: "pla" is not found.
bool is_filament(std::string_view material) {
  for (const std::string_view filament : {"PLA", "PETG", "ABS", "TPU", "Nylon (PA12)", "Polycarbonate"}) {
    if (material == filament) return true;
  }
  return false;
}

QuotePriced quote_priced(const QuoteBody& body, bool print, double density, bool density_sent) {
  QuotePriced priced{print ? "print" : "sheetMetal", std::nullopt, std::nullopt};
  if (!print) return priced;
  // The body's own material is used only if it is a filament and its density equals the priced one
  // exactly.
  const bool own = body.material && is_filament(*body.material) && body.material_density == density;
  if (own) {
    priced.material = *body.material;
    return priced;
  }
  const std::string density_words = fixed_text(density, 2) + " g/cm\u00b3";
  // PLA is named only when the density was left at its default. A density that was sent is
  // described by its figure, even if it equals the default.
  priced.material = !density_sent && density == default_filament_density ? std::string("PLA")
                                                                          : "a filament of " + density_words;
  // With no material on the body there is nothing to contrast with, so the note stays empty and
  // quote_figures adds no "Priced as" row.
  if (!body.material) return priced;
  priced.note = "Priced as a 3D print in " + *priced.material +
                (*priced.material == "PLA" ? " (" + density_words + ")" : std::string()) + ", not in " +
                *body.material + ", the body's material" +
                (is_filament(*body.material) ? std::string(": the print settings sent another density.")
                                             : std::string(", which a filament printer does not lay."));
  return priced;
}

QuoteFigures quote_figures(const QuoteReads& reads, const QuoteBody& body, const QuotePriced& priced) {
  QuoteFigures figures;
  std::vector<QuoteRow>& rows = figures.rows;
  // An unnamed body shows its id in both places, as in "b1 (b1)".
  rows.push_back({"Body", (body.name.empty() ? body.id : body.name) + " (" + body.id + ")"});
  rows.push_back({"Material", body.material ? *body.material + ", " + fixed_text(body.material_density, 2) + " g/cm\u00b3"
                                            : std::string("None assigned")});
  if (priced.note && priced.material) rows.push_back({"Priced as", "3D print in " + *priced.material});
  if (reads.volume) rows.push_back({"Volume", fixed_text(*reads.volume / 1000.0, 2) + " cm\u00b3"});
  rows.push_back({"Solid mass", reads.mass ? fixed_text(*reads.mass, 1) + " g"
                                           : std::string("Needs a material (doc.set_material)")});
  const std::optional<QuoteCost>& cost = reads.cost;
  if (reads.print) {
    const PrintQuoteRead& estimate = reads.print_read;
    const Vec3& up = estimate.build_direction;
    rows.push_back({"Build direction", direction_text(up.x, up.y, up.z) + " up"});
    rows.push_back({"Layers", fixed_text(estimate.layer_height, 2) + " mm \u00d7 " + integer_text(estimate.layers)});
    rows.push_back({"Walls / infill", integer_text(estimate.walls) + " walls \u00b7 " + fixed_text(estimate.infill, 0) +
                                          " % infill"});
    rows.push_back({"Print time", duration_text(estimate.seconds)});
    rows.push_back({"Filament", fixed_text(estimate.grams, 1) + " g \u00b7 " +
                                    fixed_text(estimate.filament_length / 1000.0, 2) + " m"});
    if (cost) {
      add_money_rows(rows, *cost, {"Filament cost", "Machine time", "Setup", "Total"},
                     {cost->material, cost->machine, cost->setup, cost->total});
    }
  }
  // Serves both routes. For sheet metal it comes ahead of the stock and blank rows, for a print
  // after the filament row.
  if (!cost) rows.push_back({"Cost", "No rates given"});
  if (!reads.print) {
    const SheetQuoteRead& pattern = reads.sheet_read;
    if (body.sheet_thickness) rows.push_back({"Stock", fixed_text(*body.sheet_thickness, 2) + " mm sheet"});
    rows.push_back({"Blank", fixed_text(pattern.width, 1) + " \u00d7 " + fixed_text(pattern.height, 1) + " mm"});
    rows.push_back({"Bends", std::to_string(pattern.bends)});
    rows.push_back({"Cut length", fixed_text(pattern.cut_length / 1000.0, 3) + " m"});
    if (cost) {
      add_money_rows(rows, *cost, {"Bending", "Cutting", "Setup", "Total"},
                     {cost->bending, cost->cutting, cost->setup, cost->total});
    }
  }
  // A print takes this list from its estimate, with or without a cost. Sheet metal has one only
  // with its cost, so without rates a fixed list stands in.
  if (reads.print) {
    figures.not_counted = joined_texts(reads.print_read.not_counted);
  } else if (cost) {
    figures.not_counted = joined_texts(cost->not_counted);
  } else {
    figures.not_counted = "material, finishing, hardware";
  }
  return figures;
}

}  // namespace kelvo::print
