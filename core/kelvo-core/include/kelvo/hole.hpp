#pragma once
// The hole standards compiled into the core: fastener sizes with their clearance holes,
// counterbores, countersinks, tapped threads and the screws, nuts and washers that fit them,
// heat-set inserts, pilot holes for thread-forming screws and deep-groove ball bearings.
//
// Every length is in millimetres and every angle in degrees, stored exactly as the published
// decimal (inch sizes converted once, when the table was written); nothing converts, scales or
// rounds a value at run time. An absent optional part means the standard publishes no value, never
// zero.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::catalog {

enum class HoleStandardKind : std::int32_t { fastener = 0, insert = 1, pilot = 2, bearing = 3 };

// "insert", "pilot" or "bearing" for 1 to 3, "fastener" for 0 and every other value.
std::string_view standard_kind_name(std::int32_t kind);
inline std::string_view standard_kind_name(HoleStandardKind kind) {
  return standard_kind_name(static_cast<std::int32_t>(kind));
}

// The close, normal and loose series are ISO 273's fine, medium and coarse.
struct ClearanceTriple {
  double close = 0.0;
  double normal = 0.0;
  double loose = 0.0;
  std::string standardRef;
};

struct CounterboreRow {
  double diameter = 0.0;
  double depth = 0.0;
  std::string standardRef;
};

struct CountersinkRow {
  double diameter = 0.0;  // the theoretical sharp head diameter
  double angle = 0.0;     // included
  std::string standardRef;
};

struct ThreadRow {
  std::string id;     // "M3x0.5", "#10-24"
  std::string label;  // "M3 x 0.5", "#10-24 UNC"
  double pitch = 0.0;
  double tapDrill = 0.0;  // the drill a tap needs
  std::string standardRef;
};

struct ScrewRow {
  double headDiameter = 0.0;
  double headHeight = 0.0;  // the counterbore's own depth
  double socketAcrossFlats = 0.0;
  double socketDepth = 0.0;
  std::vector<double> lengths;  // ascending: the lengths that are sold
  std::string standardRef;
};

struct NutRow {
  double acrossFlats = 0.0;
  double thickness = 0.0;
  std::string standardRef;
};

struct WasherRow {
  double innerDiameter = 0.0;
  double outerDiameter = 0.0;
  double thickness = 0.0;
  std::string standardRef;
};

struct HardwareRow {
  std::optional<ScrewRow> socketHeadCapScrew;
  std::optional<NutRow> hexNut;
  std::optional<WasherRow> washer;
};

struct FastenerSizeRow {
  std::string id;     // "M3", "#10", "1/4"
  std::string label;  // "M3", "#10", "1/4 in"
  double nominalDiameter = 0.0;
  ClearanceTriple clearance;
  std::optional<CounterboreRow> counterbore;
  std::optional<CountersinkRow> countersink;
  std::vector<ThreadRow> threads;
  HardwareRow hardware;
};

struct InsertRow {
  std::string id;
  std::string label;
  std::string thread;
  double nominalDiameter = 0.0;  // of the thread
  double installDiameter = 0.0;  // the hole the insert is melted into
  double insertLength = 0.0;
  double minHoleDepth = 0.0;
  std::optional<double> boss;
  std::string standardRef;
  std::optional<double> outerDiameter;  // the knurl's largest, where the maker publishes it
};

struct PilotRow {
  std::string id;
  std::string label;
  std::string thread;
  double nominalDiameter = 0.0;  // of the screw
  double pilotDiameter = 0.0;
  std::optional<double> boss;           // outer diameter
  std::optional<double> minEngagement;  // screw-in depth
  std::string standardRef;
};

struct BearingRow {
  std::string id;  // the designation
  std::string label;
  double bore = 0.0;
  double outerDiameter = 0.0;
  double width = 0.0;
  std::string standardRef;
};

// Exactly one of the four lists is filled in a shipped standard: the one of its kind.
struct HoleStandard {
  std::string id;
  std::string label;
  std::int32_t version = 1;
  HoleStandardKind kind = HoleStandardKind::fastener;
  std::vector<FastenerSizeRow> sizes;
  std::vector<InsertRow> inserts;
  std::vector<PilotRow> pilots;
  std::vector<BearingRow> bearings;
};

// The five shipped standards, built on the first call (safe from any thread) and the same list for
// the life of the process. Ids are compared byte for byte; row ids are unique only within their
// standard.
const std::vector<HoleStandard>& shipped_hole_standards();
// The first shipped standard whose id is exactly this text, or null; the overlay file's standards
// are never searched, so a placed standard part always means what this build ships.
const HoleStandard* find_hole_standard(std::string_view name);

// One thread of ISO 261's general-purpose series, M1 to M64: a nominal (major) diameter with one
// of its pitches, coarse or fine, in mm. What names a tapped wall by its size where the shipped
// table, which holds the coarse threads only, does not.
struct MetricThread {
  double nominal = 0.0;
  double pitch = 0.0;
  bool coarse = false;
};
// Nominal diameter by nominal diameter, the coarse pitch first, then the fine ones from the
// coarsest; the same list for the life of the process.
const std::vector<MetricThread>& iso_metric_threads();

}  // namespace kelvo::catalog
