#pragma once
// Small value types that many document records and the catalogs share. Plain data, compared
// field by field.
#include <optional>
#include <string>

#include "kelvo/geometry.hpp"

namespace kelvo::doc {

using kelvo::RigidMotion;
using kelvo::Vec3;

// Fractions from 0 to 1, stored exactly as sent.
struct Colour {
  double r = 0.0;
  double g = 0.0;
  double b = 0.0;

  bool operator==(const Colour&) const = default;
};

struct Material {
  std::string name;
  double density = 0.0;  // grams per cubic centimetre
  std::optional<Colour> appearance;

  bool operator==(const Material&) const = default;
};

// An absent width or depth never means zero: a "tear" relief has neither.
struct BendRelief {
  std::string type;  // "rectangular", "round" or "tear"
  std::optional<double> width;
  std::optional<double> depth;

  bool operator==(const BendRelief&) const = default;
};

// The numbers a sheet-metal body is folded by; a body is sheet metal exactly when it holds one.
struct SheetMetalRule {
  double thickness = 0.0;
  double bendRadius = 0.0;
  double kFactor = 0.0;
  BendRelief relief;

  bool operator==(const SheetMetalRule&) const = default;
};

}  // namespace kelvo::doc
