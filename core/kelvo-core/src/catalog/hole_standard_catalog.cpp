/*
 * Copies the shipped hole tables into catalog records that an overlay can change, and ties those
 * records to their overlay file and the function that applies it.
 */
#include "catalog/hole_standard_catalog.hpp"

namespace kelvo::catalog {

const OverlayScheme hole_standards_overlay{"The hole standards overlay", "every fastener size is the shipped one",
                                           "standards", "id", "KELVO_HOLE_STANDARDS_FILE", "hole-standards.json"};

// Builds a fresh catalog at each call, so changes made to one result do not reach the shipped
// tables or another caller.
std::vector<HoleStandardEntry> shipped_hole_standard_catalog() {
  std::vector<HoleStandardEntry> catalog;
  for (const HoleStandard& standard : shipped_hole_standards()) {
    // The four empty braces are the size, insert, pilot and bearing lists, filled below; a list
    // for which the standard has no rows stays empty.
    HoleStandardEntry entry{standard.id, standard.label, standard.version, standard.kind, {}, {}, {}, {}};
    for (const FastenerSizeRow& row : standard.sizes) {
      // Threads start empty because each row must first be converted to a ThreadEntry.
      FastenerSize size{row.id, row.label, row.nominalDiameter, row.clearance, row.counterbore, row.countersink,
                        {},     EntrySource::built_in,            row.hardware};
      for (const ThreadRow& thread : row.threads) size.threads.push_back(ThreadEntry{thread});
      entry.sizes.push_back(std::move(size));
    }
    for (const InsertRow& row : standard.inserts) entry.inserts.push_back(InsertSize{row});
    for (const PilotRow& row : standard.pilots) entry.pilots.push_back(PilotSize{row});
    for (const BearingRow& row : standard.bearings) entry.bearings.push_back(BearingSize{row});
    catalog.push_back(std::move(entry));
  }
  return catalog;
}

std::filesystem::path hole_standards_overlay_path(const EnvSnapshot& env) {
  return overlay_path(env, hole_standards_overlay);
}

HoleStandardsLoad load_hole_standards(const std::filesystem::path& path) {
  return load_catalog_overlay(path, hole_standards_overlay, HoleStandardsLoad{shipped_hole_standard_catalog(), {}},
                              apply_hole_standards_overlay);
}

}  // namespace kelvo::catalog
