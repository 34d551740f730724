#pragma once
// The words and numbers a fabrication page prints: the quote packet's table of figures, read out of
// the answers of the reads it ran, and the small formatting rules the quote and the booklet share
// (durations, directions, money, wrapped notes). Nothing here draws.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvo/geometry.hpp"


namespace kelvo::print {

// printf "%.*f": fixed point, rounded.
std::string fixed_text(double value, int decimals);

// "under a minute", "about 25 min", "about 2 h", "about 2 h 5 min" (minutes rounded, halves away
// from zero; a negative time counts as none).
std::string duration_text(double seconds);

// "(0.60, 0.00, 0.80)", or "+X" and the like for a direction along an axis.
std::string direction_text(double x, double y, double z);

// The amount with two decimals, after the currency code and a space when there is one.
std::string money_text(double amount, const std::optional<std::string>& currency);

// The texts joined with ", ".
std::string joined_texts(const std::vector<std::string>& texts);

// Words joined into lines of at most 120 characters (a longer word keeps a line of its own); at
// most `most_lines`, the last ending "..." when words were left over.
std::vector<std::string> wrap_text(std::string_view text, std::size_t most_lines);

struct QuoteRow {
  std::string label;
  std::string value;

  bool operator==(const QuoteRow&) const = default;
};

// What the packet knows of the body besides the reads.
struct QuoteBody {
  std::string id;
  std::string name;
  std::optional<std::string> material;
  double material_density = 0.0;  // g/cm3, when there is a material
  std::optional<double> sheet_thickness;  // mm, when the body carries a sheet-metal rule
};

struct QuoteFigures {
  std::vector<QuoteRow> rows;
  std::string not_counted;  // the footer's list, without "Not counted: " and the full stop
};

// The rates a read priced the part at; a figure it left out counts 0.
struct QuoteCost {
  std::optional<std::string> currency;
  double material = 0, machine = 0, setup = 0;  // a print's
  double bending = 0, cutting = 0;              // a sheet-metal part's
  double total = 0;
  std::vector<std::string> not_counted;  // a sheet-metal part's
};

// What a print estimate answered; a figure it left out counts 0.
struct PrintQuoteRead {
  Vec3 build_direction{};
  double layer_height = 0, layers = 0, walls = 0, infill = 0;
  double seconds = 0, grams = 0, filament_length = 0;
  std::vector<std::string> not_counted;
};

// What a flat pattern answered; a figure it left out counts 0.
struct SheetQuoteRead {
  double width = 0, height = 0;
  std::size_t bends = 0;
  double cut_length = 0;
};

// The reads a quote is made of: the print estimate's for a print, the flat pattern's otherwise,
// the cost either priced, and the body's mass record.
struct QuoteReads {
  bool print = false;
  PrintQuoteRead print_read;
  SheetQuoteRead sheet_read;
  std::optional<QuoteCost> cost;
  std::optional<double> volume;  // mm3
  std::optional<double> mass;    // g
};

// Whether a printer lays the material as filament, by its catalogue name: a body in one is priced
// in it, at its own density.
bool is_filament(std::string_view material);

// The density a print estimate assumes without one sent: PLA's.
inline constexpr double default_filament_density = 1.24;

// What a quote priced: the process, the material its figures are for (none for a sheet-metal part,
// whose rates count no material), and, where that is not the body's own, a plain sentence saying so.
struct QuotePriced {
  std::string process;                  // "print" or "sheetMetal"
  std::optional<std::string> material;
  std::optional<std::string> note;
};

// `density` is the one the print estimate used; `density_sent` whether the call gave it.
QuotePriced quote_priced(const QuoteBody& body, bool print, double density, bool density_sent);

// The table rows in the packet's order; a "Priced as" row follows the material when what was
// priced is not the body's material.
QuoteFigures quote_figures(const QuoteReads& reads, const QuoteBody& body, const QuotePriced& priced);

}  // namespace kelvo::print
