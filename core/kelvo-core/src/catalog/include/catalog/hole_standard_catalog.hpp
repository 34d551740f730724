#pragma once
// The user's hole-standards.json, laid over the shipped hole standards at start-up.
#include <filesystem>
#include <string>
#include <vector>

#include "base/build_info.hpp"
#include "catalog/catalog_overlay.hpp"
#include "catalog/hole_standard_entries.hpp"
#include "kelvo/json.hpp"

namespace kelvo::catalog {

using HoleStandardsLoad = CatalogLoad<HoleStandardEntry>;

extern const OverlayScheme hole_standards_overlay;

std::filesystem::path hole_standards_overlay_path(const EnvSnapshot& env);
// Never throws, whatever the file holds.
HoleStandardsLoad load_hole_standards(const std::filesystem::path& path);
// The document laid over a fresh copy of the shipped rows; the warnings do not carry the path yet.
HoleStandardsLoad apply_hole_standards_overlay(const json& document);

}  // namespace kelvo::catalog
