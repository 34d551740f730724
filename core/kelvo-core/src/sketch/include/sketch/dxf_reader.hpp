#pragma once
// A DXF drawing (text or binary) read into plain 2-D curves in millimetres, each with the layer it
// was drawn on, the drawing's declared layers and unit, and what could not be read. Blocks are
// exploded here, with their full placement. Reading keeps nothing after it returns.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvo/reason.hpp"
#include "sketch/sketch.hpp"

namespace kelvo::sketch {

// One curve in the parameter layout of a sketch curve of its kind; a spline's list holds its poles,
// weights and distinct knots, then the first pole twice in place of its ends.
struct DxfCurve {
  CurveKind kind = CurveKind::point;
  std::vector<double> params;
  std::optional<SplineData> spline;  // degree, periodic flag and multiplicities only
  std::string layer;                 // as the file spells it; "" when the entity names none
};

struct DxfDrawing {
  std::vector<DxfCurve> curves;
  std::vector<std::string> layers;   // the layer table, in table order
  std::vector<std::string> skipped;  // what was not read, each text once, in the order first met
  double scale_to_mm = 1.0;
  bool unit_declared = false;
  double coordinate_resolution_mm = 0.0;
};

struct DxfReadError {
  enum class Kind : std::uint8_t { unreadable = 0, no_geometry = 1, machine = 2 };
  Reason reason;
  Kind kind = Kind::unreadable;
};

// On an unreadable drawing the result is empty; on one with nothing to import it still carries the
// layers, the skipped list, the unit and the resolution.
DxfDrawing read_dxf(std::string_view bytes, DxfReadError& error);
// True: asked of the unit that reads through the DXF library, so a program that links the reader
// says so.
bool dxf_reader_available();

// The limits the reader holds a hostile file to.
inline constexpr std::size_t dxf_max_line = 1000;          // bytes of one group value kept
inline constexpr int dxf_max_insert_depth = 16;            // blocks inside blocks
inline constexpr std::uint64_t dxf_visit_budget = 1000000;  // entities and insert cells visited

}  // namespace kelvo::sketch
