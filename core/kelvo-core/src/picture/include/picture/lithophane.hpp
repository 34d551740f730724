#pragma once
// A picture raised into a closed triangle solid whose thickness follows its brightness: a
// lithophane (dark thick, bright thin, seen with light behind it) or a relief (an opaque plaque).
// Flat, rolled into an upright cylinder, or laid on a spherical cap. The grid is worked out from the
// parameters alone, so its size is known, and refused, before the picture is decoded; the triangles
// are produced on the fly and never stored, and the solid travels as binary STL bytes.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvo/mesh_triangles.hpp"
#include "picture/picture_decoding.hpp"

namespace kelvo::picture {

inline constexpr std::int32_t lithophane_flat = 0;
inline constexpr std::int32_t lithophane_cylinder = 1;
inline constexpr std::int32_t lithophane_dome = 2;

// The most triangles one solid made from a picture may hold.
inline constexpr std::uint64_t max_lithophane_triangles = 4'000'000;

struct LithophaneParams {
  double width = 0.0;   // the picture's, frame excluded
  double height = 0.0;
  double minThickness = 0.8;  // where white (black when brightIsThick)
  double maxThickness = 3.0;  // where black (white when brightIsThick), and the frame's
  double resolution = 0.2;    // the greatest distance between two samples
  double frame = 0.0;         // a solid border on every side at maxThickness
  std::int32_t shape = lithophane_flat;
  double angle = 360.0;  // degrees a cylinder or dome is bent through
  bool brightIsThick = false;
};

struct HeightField {
  std::vector<double> columnX;  // flat and cylinder, ascending
  std::vector<double> rowY;
  std::uint64_t firstPictureColumn = 0;
  std::uint64_t lastPictureColumn = 0;
  std::uint64_t firstPictureRow = 0;
  std::uint64_t lastPictureRow = 0;
  std::uint64_t lastPictureRing = 0;  // dome: the rings beyond it are frame
  std::uint64_t triangles = 0;
  std::int32_t shape = lithophane_flat;
  double radius = 0.0;  // of the back; 0 for a flat plate
  bool closed = false;  // a cylinder bent all the way round
  std::vector<double> rings;  // dome: arc distance from the pole, the pole first
  std::vector<std::uint64_t> ringVertices;
  // Row-major for a flat plate or cylinder, ring after ring for a dome.
  std::vector<double> thickness;
};

// The number of intervals of at most `step` that cover `length`, from 1 to 1,000,000,000.
std::uint64_t count_steps(double length, double step);
// R: the bent length over the bend in radians; 0 for a flat plate.
double back_radius(const LithophaneParams& params);
// The spacing along a bend: never more than 2 degrees of it.
double bend_step(const LithophaneParams& params);

struct AxisSamples {
  std::vector<double> positions;  // centred on 0, frame included
  std::uint64_t firstPicture = 0;
  std::uint64_t lastPicture = 0;
};
AxisSamples axis_samples(double length, double frame, double step);

// Closed form from the parameters alone; a dome of more than 125,000 rings gets a lower bound that
// is already over the limit.
std::uint64_t triangle_count(const LithophaneParams& params);
// The finest resolution, in hundredths, at which the solid stays within the limit.
double fits_resolution(const LithophaneParams& params);

// The grid, its triangle count and an empty thickness list.
HeightField build_height_field(const LithophaneParams& params);
// Bilinear over pixel centres, clamped to the picture.
double sample_grey(const DecodedPicture& grey, double u, double v);
void sample_thickness(HeightField& field, const LithophaneParams& params, const DecodedPicture& grey);

using FloatPoint = std::array<float, 3>;
// Every triangle of the solid, each wound so its right-hand normal points out.
void height_field_triangles(const HeightField& field,
                            const std::function<void(const FloatPoint&, const FloatPoint&, const FloatPoint&)>& emit);

struct PlateSize {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};
PlateSize plate_size(const HeightField& field);

// Binary STL: an 80-byte header naming the file, the facet count, 50 bytes a facet.
std::string write_lithophane_stl(const HeightField& field);
void append_stl_facet(std::string& bytes, const FloatPoint& a, const FloatPoint& b, const FloatPoint& c);
void append_u32_le(std::string& bytes, std::uint32_t value);
// The facets as an indexed mesh, vertices merged only where all three float bit patterns agree (so
// 0 and -0 stay apart). Bytes too short for the count they state give an empty mesh.
mesh::Triangles read_binary_stl(std::string_view bytes);

}  // namespace kelvo::picture
