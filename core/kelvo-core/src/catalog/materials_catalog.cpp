/*
 * Lays a user's JSON document over a copy of the shipped materials and returns the resulting rows
 * with warnings for the parts it could not use. Each entry goes by name to one of two paths: a
 * known name is merged field by field, an unknown one must bring a usable density to become a new
 * row. Both paths share the density and colour checks, which answer with a reason or an empty
 * text, and values are read only after their check passes. The two paths treat a bad density
 * differently: a merge keeps the old value and goes on, a new row is dropped.
 */
#include "catalog/materials_catalog.hpp"

#include <cmath>

namespace kelvo::catalog {

// The texts are matched to the scheme's members by position, so their order matters. The header's
// extern declaration is what gives this constant linkage outside this file.
const OverlayScheme materials_overlay{"The materials overlay", "every material is the shipped one", "materials",
                                      "name", "KELVO_MATERIALS_FILE", "materials.json"};

namespace {

// Stands in as the ref of a new row that gives none; the next text is for a known row whose
// density was changed.
const char* const material_names_no_ref =
    "Your own materials.json, which names no published source for this density. Add a ref beside it to name your "
    "own.";
const char* const material_replaced_ref =
    "Your own materials.json replaced these numbers, so no published source is claimed for them. Add a ref beside "
    "them to name your own.";

// Reports a bad appearance at <name>.appearance; the colour when it reads.
std::optional<RgbColour> read_appearance_member(const MaterialEntry& row, const json& value, Warnings& warnings) {
  RgbColour colour;
  if (std::string reason = read_rgb_colour(value, colour); !reason.empty()) {
    report_entry(warnings, entry_path(row.name, "appearance"), reason);
    return std::nullopt;
  }
  return colour;
}

// Density is the one member a new material cannot do without. Look and ref are optional, and a
// missing or unusable ref is replaced without a warning.
std::optional<MaterialEntry> read_new_material(const std::string& name, const json& entry, Warnings& warnings) {
  const json* density = find_member(entry, "density");
  if (density == nullptr) {
    report_entry(warnings, name,
                 "it is not a material this build ships and it names no `density`, so there is nothing to weigh it "
                 "at.");
    return std::nullopt;
  }
  if (std::string reason = check_density(*density); !reason.empty()) {
    report_entry(warnings, entry_path(name, "density"), reason);
    return std::nullopt;
  }
  MaterialEntry row{name, density->get<double>(), {}, std::nullopt, EntrySource::user};
  // A bad colour costs the material its look, not its place in the table.
  if (const json* appearance = find_member(entry, "appearance")) {
    row.appearance = read_appearance_member(row, *appearance, warnings);
  }
  row.ref = read_nonempty_text(entry, "ref").value_or(material_names_no_ref);
  return row;
}

// Applies what is good in the entry and returns whether any field now differs. It leaves the row's
// source alone, so the return value is the only sign of a change.
bool merge_material_entry(MaterialEntry& row, const json& entry, Warnings& warnings) {
  bool density_changed = false;
  bool changed = false;
  if (const json* density = find_member(entry, "density")) {
    if (std::string reason = check_density(*density); !reason.empty()) {
      report_entry(warnings, entry_path(row.name, "density"), reason);
    } else if (density->get<double>() != row.density) {
      // Mild steel given 7.9 becomes changed, while 7.85 matches the shipped figure and counts as
      // no change, so its ref survives.
      row.density = density->get<double>();
      density_changed = changed = true;
    }
  }
  if (const json* appearance = find_member(entry, "appearance")) {
    std::optional<RgbColour> colour = read_appearance_member(row, *appearance, warnings);
    // An unreadable colour comes back empty and leaves the existing look in place. A row with no
    // look compares as different from any colour, so it gains one.
    if (colour && row.appearance != colour) {
      row.appearance = colour;
      changed = true;
    }
  }
  // A ref equal to the current one is not a change, but it still counts as given and so is kept
  // even beside a new density.
  std::optional<std::string> ref = read_nonempty_text(entry, "ref");
  if (ref && *ref != row.ref) {
    row.ref = std::move(*ref);
    changed = true;
  } else if (!ref && density_changed) {
    // A new look says nothing about where the density came from, so only a new density loses the ref.
    row.ref = material_replaced_ref;
  }
  return changed;
}

}  // namespace

const std::vector<MaterialEntry>& builtin_materials() {
  static const std::vector<MaterialEntry> rows{
      {"Mild steel", 7.85, "typical low-carbon steel (AISI 1018 class)", RgbColour{0.62, 0.64, 0.67}},
      {"Stainless steel 304", 8.0, "AISI 304 typical", RgbColour{0.75, 0.77, 0.78}},
      {"Aluminium 6061", 2.7, "AA 6061 typical", RgbColour{0.8, 0.82, 0.85}},
      {"Brass", 8.5, "typical 70/30 cartridge brass", RgbColour{0.85, 0.7, 0.35}},
      {"Copper", 8.96, "pure copper, annealed", RgbColour{0.8, 0.5, 0.35}},
      {"Titanium Ti-6Al-4V", 4.43, "Grade 5 typical", RgbColour{0.55, 0.57, 0.6}},
      {"ABS", 1.04, "typical moulding/printing grade", RgbColour{0.9, 0.88, 0.85}},
      {"PLA", 1.24, "typical printing grade", RgbColour{0.95, 0.95, 0.92}},
      {"PETG", 1.27, "typical printing grade", RgbColour{0.85, 0.9, 0.92}},
      {"Nylon (PA12)", 1.01, "PA12 typical", RgbColour{0.93, 0.92, 0.88}},
      {"Polycarbonate", 1.2, "typical moulding grade", RgbColour{0.88, 0.9, 0.92}},
      {"TPU", 1.21, "typical 95A printing grade", RgbColour{0.35, 0.35, 0.37}},
  };
  return rows;
}

// Returns a copy, so overlay edits cannot reach the shared rows.
std::vector<MaterialEntry> shipped_material_catalog() { return builtin_materials(); }

std::filesystem::path materials_overlay_path(const EnvSnapshot& env) { return overlay_path(env, materials_overlay); }

// The load passed in holds the plain shipped rows. The apply function takes only the document and
// starts from its own copy, so nothing is merged into this one.
MaterialsLoad load_materials(const std::filesystem::path& path) {
  return load_catalog_overlay(path, materials_overlay, MaterialsLoad{shipped_material_catalog(), {}},
                              apply_materials_overlay);
}

MaterialsLoad apply_materials_overlay(const json& document) {
  // The callbacks hold references to this local load, so all entries must be applied before it is
  // returned.
  MaterialsLoad load{shipped_material_catalog(), {}};
  const auto apply_entry = [&](const std::string& name, const json& entry) {
    merge_or_add(
        load.entries, name, [](const MaterialEntry& row) -> const std::string& { return row.name; },
        [&](MaterialEntry& row) { return merge_material_entry(row, entry, load.warnings); },
        [&] { return read_new_material(name, entry, load.warnings); });
  };
  apply_overlay_entries(document, materials_overlay, load.warnings, apply_entry);
  return load;
}

std::string check_density(const json& value) { return check_positive_number(value); }

// Reads the parts in the order r, g, b and reports only the first that fails. They are collected
// aside and assigned together at the end, so a failure leaves the caller's colour untouched.
std::string read_rgb_colour(const json& value, RgbColour& colour) {
  if (!value.is_object()) return "it is not an object of r, g and b.";
  double components[3] = {};
  const char* letters[3] = {"r", "g", "b"};
  for (int i = 0; i < 3; ++i) {
    const json* component = find_member(value, letters[i]);
    if (component == nullptr) {
      return "it does not carry all three of r, g and b, and a colour is one quantity written in three parts.";
    }
    if (!component->is_number()) return std::string("its ") + letters[i] + " is not a number.";
    const double fraction = component->get<double>();
    // Both ends are allowed. A value such as 255 is refused, not scaled down.
    if (!std::isfinite(fraction) || fraction < 0.0 || fraction > 1.0) {
      return std::string("its ") + letters[i] + " is outside 0 to 1, which is the only colour spelling on this wire.";
    }
    components[i] = fraction;
  }
  colour = RgbColour{components[0], components[1], components[2]};
  return {};
}

}  // namespace kelvo::catalog
