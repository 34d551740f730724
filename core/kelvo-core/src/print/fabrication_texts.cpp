#include "print/fabrication_texts.hpp"

#include <cmath>
#include <cstdio>

namespace kelvo::print {

namespace {

// A member's number; a missing or non-numeric one reads 0, so a figure the read left out prints 0.
double number_of(const json& object, std::string_view key) {
  if (!object.is_object()) return 0.0;
  const auto found = object.find(key);
  return found != object.end() && found->is_number() ? found->get<double>() : 0.0;
}

const json& member_of(const json& object, std::string_view key) {
  static const json none;
  if (!object.is_object()) return none;
  const auto found = object.find(key);
  return found == object.end() ? none : *found;
}

std::string integer_text(double value) {
  if (!std::isfinite(value)) return "0";
  return fixed_text(std::trunc(value), 0);
}

void add_money_rows(std::vector<QuoteRow>& rows, const json& cost, const char* const (&labels)[4],
                    const char* const (&keys)[4]) {
  const json& code = member_of(cost, "currency");
  const std::optional<std::string> currency = code.is_string() ? std::optional(code.get<std::string>()) : std::nullopt;
  for (int i = 0; i < 4; ++i) rows.push_back({labels[i], money_text(number_of(cost, keys[i]), currency)});
}

}  // namespace

std::string fixed_text(double value, int decimals) {
  char buffer[64];
  const int written = std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  if (written < 0 || written >= static_cast<int>(sizeof buffer)) {
    std::string text(static_cast<std::size_t>(std::max(written, 0)) + 1, '\0');
    std::snprintf(text.data(), text.size(), "%.*f", decimals, value);
    text.pop_back();
    return text;
  }
  return buffer;
}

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

std::string joined_texts(const json& list) {
  std::string joined;
  if (!list.is_array()) return joined;
  for (const json& item : list) {
    if (!item.is_string()) continue;
    if (!joined.empty()) joined += ", ";
    joined += item.get<std::string>();
  }
  return joined;
}

std::vector<std::string> wrap_text(std::string_view text, std::size_t most_lines) {
  constexpr std::size_t line_cap = 120;
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) words.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (!line.empty() && line.size() + 1 + words[i].size() > line_cap) {
      lines.push_back(std::move(line));
      line.clear();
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

QuoteFigures quote_figures(bool print, const json& estimate, const json& mass, const QuoteBody& body) {
  QuoteFigures figures;
  std::vector<QuoteRow>& rows = figures.rows;
  rows.push_back({"Body", (body.name.empty() ? body.id : body.name) + " (" + body.id + ")"});
  rows.push_back({"Material", body.material ? *body.material + ", " + fixed_text(body.material_density, 2) + " g/cm\u00b3"
                                            : std::string("None assigned")});
  if (const json& volume = member_of(mass, "volume"); volume.is_number()) {
    rows.push_back({"Volume", fixed_text(volume.get<double>() / 1000.0, 2) + " cm\u00b3"});
  }
  const json& solid_mass = member_of(mass, "mass");
  rows.push_back({"Solid mass", solid_mass.is_number() ? fixed_text(solid_mass.get<double>(), 1) + " g"
                                                       : std::string("Needs a material (doc.set_material)")});
  const json& cost = member_of(estimate, "cost");
  if (print) {
    const json& up = member_of(estimate, "buildDirection");
    const json& profile = member_of(estimate, "profile");
    rows.push_back({"Build direction", direction_text(number_of(up, "x"), number_of(up, "y"), number_of(up, "z")) + " up"});
    rows.push_back({"Layers", fixed_text(number_of(profile, "layerHeight"), 2) + " mm \u00d7 " +
                                  integer_text(number_of(estimate, "layers"))});
    rows.push_back({"Walls / infill", integer_text(number_of(profile, "walls")) + " walls \u00b7 " +
                                          fixed_text(number_of(profile, "infill"), 0) + " % infill"});
    rows.push_back({"Print time", duration_text(number_of(estimate, "seconds"))});
    rows.push_back({"Filament", fixed_text(number_of(estimate, "grams"), 1) + " g \u00b7 " +
                                    fixed_text(number_of(estimate, "filamentLength") / 1000.0, 2) + " m"});
    if (cost.is_object()) {
      add_money_rows(rows, cost, {"Filament cost", "Machine time", "Setup", "Total"},
                     {"material", "machine", "setup", "total"});
    }
  }
  if (!cost.is_object()) rows.push_back({"Cost", "No rates given"});
  if (!print) {
    if (body.sheet_thickness) rows.push_back({"Stock", fixed_text(*body.sheet_thickness, 2) + " mm sheet"});
    rows.push_back({"Blank", fixed_text(number_of(estimate, "width"), 1) + " \u00d7 " +
                                 fixed_text(number_of(estimate, "height"), 1) + " mm"});
    const json& bends = member_of(estimate, "bendLines");
    rows.push_back({"Bends", std::to_string(bends.is_array() ? bends.size() : 0)});
    rows.push_back({"Cut length", fixed_text(number_of(estimate, "cutLength") / 1000.0, 3) + " m"});
    if (cost.is_object()) {
      add_money_rows(rows, cost, {"Bending", "Cutting", "Setup", "Total"}, {"bending", "cutting", "setup", "total"});
    }
  }
  if (print) {
    figures.not_counted = joined_texts(member_of(estimate, "notCounted"));
  } else if (cost.is_object()) {
    figures.not_counted = joined_texts(member_of(cost, "notCounted"));
  } else {
    figures.not_counted = "material, finishing, hardware";
  }
  return figures;
}

}  // namespace kelvo::print
