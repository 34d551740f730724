#pragma once
// What a sketch lies on, and the sketch record as the document holds it. The sketch model owns
// the full record (curves' parameters, solving, profiles); the document needs only its identity,
// support, display state and the numbers of its curves and constraints.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "document/values.hpp"

namespace kelvo::sketch {

using kelvo::PlaneFrame;

// The three base planes, in the order of their ids dp:1, dp:2 and dp:3.
enum class Plane : std::int32_t { xy = 0, xz = 1, yz = 2 };

// What a sketch or a canvas lies on. Only the reference of `kind` means anything.
struct Support {
  std::int32_t kind = 0;  // 0 a base plane, 1 a face, 2 a construction plane
  Plane plane = Plane::xy;
  std::string face;                // "fc:<body>.<n>" for kind 1
  std::string construction_plane;  // "pl:<n>" for kind 2
  PlaneFrame frame;

  bool operator==(const Support&) const = default;
};

enum class CurveKind : std::int32_t { point = 0, line, circle, arc, ellipse, spline };

struct SketchCurve {
  std::uint64_t number = 0;  // unique in its sketch
  CurveKind kind = CurveKind::point;
  bool construction = false;
  bool centerline = false;
  std::string projected_from;  // not empty for a curve projected from model geometry
  std::vector<double> params;  // the parameter list of its kind

  bool operator==(const SketchCurve&) const = default;
};

struct SketchConstraint {
  std::uint64_t number = 0;

  bool operator==(const SketchConstraint&) const = default;
};

struct Sketch {
  Sketch(std::uint64_t number, std::string name, Support support)
      : number(number), name(std::move(name)), support(std::move(support)) {}

  std::uint64_t number = 0;  // its id is sk:<number>
  std::string name;
  Support support;
  bool visible = true;
  std::uint64_t folder = 0;  // 0 = not filed in a folder
  std::vector<SketchCurve> curves;
  std::vector<SketchConstraint> constraints;

  bool operator==(const Sketch&) const = default;
};

}  // namespace kelvo::sketch
