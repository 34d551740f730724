#pragma once
// The hole table the session holds: a copy of the shipped hole standards with every standard, size
// and thread marked with where it came from. The standard parts read the shipped table, never this
// catalog, so an overlay never changes a placed part.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalog/entry_source.hpp"
#include "kelvo/hole.hpp"

namespace kelvo::catalog {

// The parts of a size carry no source of their own: they belong to their size.
using Clearance = ClearanceTriple;
using Counterbore = CounterboreRow;
using Countersink = CountersinkRow;
using SocketHeadCapScrew = ScrewRow;
using HexNut = NutRow;
using Washer = WasherRow;
using FastenerHardware = HardwareRow;

struct ThreadEntry : ThreadRow {
  EntrySource source = EntrySource::built_in;
};

struct FastenerSize {
  std::string id;
  std::string label;
  double nominalDiameter = 0.0;
  Clearance clearance;
  std::optional<Counterbore> counterbore;
  std::optional<Countersink> countersink;
  std::vector<ThreadEntry> threads;
  EntrySource source = EntrySource::built_in;
  FastenerHardware hardware;
};

struct InsertSize : InsertRow {
  EntrySource source = EntrySource::built_in;
};

struct PilotSize : PilotRow {
  EntrySource source = EntrySource::built_in;
};

struct BearingSize : BearingRow {
  EntrySource source = EntrySource::built_in;
};

// One standard; only the list of its kind is used. Its kind never changes.
struct HoleStandardEntry {
  std::string id;
  std::string label;
  std::int32_t version = 1;
  HoleStandardKind kind = HoleStandardKind::fastener;
  std::vector<FastenerSize> sizes;
  std::vector<InsertSize> inserts;
  std::vector<PilotSize> pilots;
  std::vector<BearingSize> bearings;
  EntrySource source = EntrySource::built_in;
};

// The shipped standards field by field, every standard, size and thread built-in.
std::vector<HoleStandardEntry> shipped_hole_standard_catalog();

}  // namespace kelvo::catalog
