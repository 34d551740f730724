#pragma once
// How long a closed triangle mesh takes to print on a filament printer and how much plastic it
// lays, from its surface alone: walls round every layer, solid skins under and over every surface
// facing up or down, and a percentage of what is left as infill.
#include <cstdint>

#include "kelvo/geometry.hpp"
#include "kelvo/mesh_triangles.hpp"

namespace kelvo::print {

struct PrintProfile {
  double layerHeight = 0.2;
  double lineWidth = 0.45;
  std::int32_t walls = 2;
  std::int32_t topLayers = 4;
  std::int32_t bottomLayers = 4;
  double infill = 15;  // percent
  double wallSpeed = 30;
  double skinSpeed = 40;
  double infillSpeed = 60;
  double filamentDiameter = 1.75;
  double density = 1.24;  // g/cm3
};

struct PrintEstimate {
  double volume = 0;
  double height = 0;
  std::int64_t layers = 0;
  double sideArea = 0;
  double upArea = 0;
  double downArea = 0;
  double wallsVolume = 0, wallsSeconds = 0;
  double skinsVolume = 0, skinsSeconds = 0;
  double infillVolume = 0, infillSeconds = 0;
  double filamentVolume = 0;
  double grams = 0;
  double filamentLength = 0;
  double seconds = 0;
};

// Up may have any length; one of no length gives all zeros. Triangles wound inward measure as if
// they faced out; an index past the positions drops its triangle.
PrintEstimate estimate_print(const mesh::Triangles& mesh, const Vec3& up, const PrintProfile& profile);

}  // namespace kelvo::print
