#pragma once
// How far from the origin anything a model holds may lie, and the one sentence every reader of an
// outside file refuses a point past it in: the file's own coordinates once its unit, its placements
// and the scale a caller sent are applied, wherever the reader met them.
#include <cmath>

#include "kelvo/message_template.hpp"
#include "kelvo/tolerance.hpp"

namespace kelvo {

inline constexpr double kModelReach = tolerance::kMaximumExtent;

// A finite coordinate no farther from the origin than the model reaches.
inline bool within_model_reach(double coordinate) { return std::abs(coordinate) <= kModelReach; }

// The arguments: {format} ("OBJ"), {where} the reader met the point ("the vertex on line 12", "a
// vertex of the solid #12 MANIFOLD_SOLID_BREP"), {x}, {y}, {z} where it lands in millimetres, and
// {limit}, kModelReach.
inline constexpr MessageTemplate kPastModelReach{
    "import.point_past_model_reach",
    "That {format} file puts {where} at ({x}, {y}, {z}) mm, farther from the origin than the {limit} mm any model "
    "reaches — it would come in where no model can hold it, so the file is not read"};

}  // namespace kelvo
