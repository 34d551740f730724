#pragma once
// The materials' overlay file, laid over the shipped materials at start-up.
#include <filesystem>
#include <string>
#include <vector>

#include "base/build_info.hpp"
#include "catalog/catalog_overlay.hpp"
#include "catalog/material_entries.hpp"
#include "kelvo/json.hpp"

namespace kelvo::catalog {

using MaterialsLoad = CatalogLoad<MaterialEntry>;

extern const OverlayScheme materials_overlay;

std::filesystem::path materials_overlay_path(const EnvSnapshot& env);
MaterialsLoad load_materials(const std::filesystem::path& path);
MaterialsLoad apply_materials_overlay(const json& document);

// Both give an empty text when the value is acceptable, else the reason for the entry report.
std::string check_density(const json& value);
// Fills `colour` only when the value reads.
std::string read_rgb_colour(const json& value, RgbColour& colour);

}  // namespace kelvo::catalog
