#pragma once
// Surface textures pressed into a triangle mesh: every surface corner moved along its own normal by
// a repeating flat pattern's height there, scaled to the texture's depth. Five patterns (a diamond
// knurl, straight ribs, overlapping scales, a leather grain and a grey picture) and three ways of
// laying the flat pattern on the surface (box, cylinder, plane). Only corners move, never the
// triangles, and corners at one position move together.
#include <cstdint>
#include <stop_token>
#include <vector>

#include "kelvo/geometry.hpp"

namespace kelvo::mesh {

enum class TexturePattern : std::uint8_t { knurl = 0, ribs = 1, scales = 2, leather = 3, image = 4 };
enum class TextureMapping : std::uint8_t { box = 0, cylinder = 1, plane = 2 };

// A decoded picture: one grey byte a pixel, rows from the top, 255 (white) the high part.
struct GreyImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

struct TextureSettings {
  TexturePattern pattern = TexturePattern::knurl;
  TextureMapping mapping = TextureMapping::box;
  double size = 1.0;   // one repeat, mm
  double depth = 0.1;  // lowest to highest part, mm
  bool cut = false;    // false raises (the surface is the floor); true cuts (the surface is the top)
  Vec3 axis{0, 0, 1};  // cylinder and plane; its length does not matter
  Vec3 origin{};
  bool origin_given = false;
  bool region_given = false;
  Vec3 region_min{};
  Vec3 region_max{};
  const GreyImage* picture = nullptr;  // the image pattern's; borrowed
  // The triangles were just evened out to an edge length already held to a quarter of size: the
  // evening-out's own spread about that length is no reason to refuse them as coarse.
  bool evened_to_fit = false;
};

struct TextureResult {
  std::vector<double> positions;  // after texturing, same count and order as the input
  std::uint64_t textured = 0;     // distinct surface corners in the region
  std::uint64_t moved = 0;
  double farthest = 0.0;
  double mean_edge = 0.0;   // of the distinct edges touching a textured corner
  bool too_coarse = false;  // mean_edge above a quarter of size, unless evened_to_fit; nothing moved
  std::uint64_t repeats = 0;  // cylinder: whole repeats round the axis
  Vec3 origin{};              // cylinder and plane: the axis point used
  // Stopped before its end (stopping.hpp): nothing else is a result.
  bool stopped = false;
};

// False, with no positions, when the input is unusable: a partial triangle, a size or depth not
// above 0, an image pattern without a picture, a cylinder or plane with no axis, or an index past
// the corners. True otherwise; then `textured` 0, `too_coarse` or `stopped` say that nothing moved.
bool apply_texture(const std::vector<double>& positions, const std::vector<std::uint32_t>& triangles,
                   const TextureSettings& settings, TextureResult& result, std::stop_token stop = {});

struct AxisVectors {
  Vec3 u, v, w;  // w along the axis; seen from its far end u runs right and v up toward world Z
};
AxisVectors axis_frame(const Vec3& axis);

struct MappingContext {
  const TextureSettings* settings = nullptr;
  Vec3 axis_point{};
  AxisVectors frame{};
  std::uint64_t repeats = 0;
};
// The pattern's height at surface point p with unit normal n, not yet clamped.
double mapped_height(const MappingContext& context, const Vec3& p, const Vec3& n);

// The height in [0, 1] at pattern coordinates (U, V), in repeats; `period` the whole repeats that
// close round a cylinder, 0 when nothing closes.
double pattern_height(TexturePattern pattern, double U, double V, std::uint64_t period, const GreyImage* picture);
double leather_height(double U, double V, std::uint64_t period);
double image_height(const GreyImage& picture, double U, double V);

}  // namespace kelvo::mesh
