#pragma once
// Bodies, faces, edges and corners measured one row each, the running totals over them, and the
// distance between exactly two: millimetres, Z up.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kelvo/geometry.hpp"
#include "kernel/distance.hpp"
#include "kernel/kernel_error.hpp"

namespace kelvo::doc {
struct Body;
}  // namespace kelvo::doc

namespace kelvo::analysis {

// A body, or one of its faces, edges or corners (`part` a kernel sub-shape kind, `index` in the
// body's order of that kind, checked by the caller).
struct MeasuredPart {
  const doc::Body* body = nullptr;
  std::int32_t part = kernel::sub_shape_body;
  std::uint64_t index = 0;
};

enum class MeasuredKind : std::uint8_t { body, face, edge, vertex };

// Where an element came from, read from its durable name: the feature before the first "/" (empty
// when the name has none) and the seeds between the brackets.
struct MeasuredOrigin {
  std::string feature;
  std::vector<std::string> seeds;

  bool operator==(const MeasuredOrigin&) const = default;
};

// What one part measures; an absent value is not a measurement of it.
struct MeasuredRow {
  MeasuredKind kind = MeasuredKind::body;
  std::optional<std::string> surface;       // a face: "plane", "cylinder" or "other"
  std::optional<std::string> surface_kind;  // a face: `surface_kind_word`
  std::optional<std::string> curve;         // an edge: "line", "circle", ...
  std::optional<double> volume;
  std::optional<double> area;
  std::optional<double> length;
  std::optional<Vec3> centroid;
  std::optional<Vec3> centre;  // a round face's or edge's; what `between` measures centre to centre
  std::optional<Vec3> normal;
  std::optional<Vec3> axis;
  std::optional<double> radius;
  std::optional<Vec3> direction;             // a straight edge's
  std::optional<std::uint64_t> feature;      // a body's ft: number, when a feature made it
  std::optional<MeasuredOrigin> origin;      // an element the body keeps a durable name for
};

// The running sums of the rows that contribute to them; a sum no row contributed to is absent.
struct MeasureTotals {
  std::optional<double> length;
  std::optional<double> area;
  std::optional<double> volume;
};

struct MeasuredSpan {
  double distance = 0.0;
  Vec3 from;
  Vec3 to;
};

// The shortest distance between two parts and, when both are round, between their centres.
struct MeasuredBetween {
  MeasuredSpan shortest;
  std::optional<MeasuredSpan> centre_to_centre;
};

struct MeasureReport {
  std::vector<MeasuredRow> rows;  // in the order the parts came
  MeasureTotals totals;
  std::optional<MeasuredBetween> between;  // exactly two parts, neither of a mesh body
};

// Nothing, with `error` set, when the kernel fails to measure a part or the distance.
std::optional<MeasureReport> measure_parts(const std::vector<MeasuredPart>& parts, kernel::KernelError& error);

}  // namespace kelvo::analysis
