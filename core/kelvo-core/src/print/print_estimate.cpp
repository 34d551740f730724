/*
 * Estimates layers, time and filament from a mesh without slicing it. One pass over the triangles
 * sums the volume, the extent along `up` and the areas facing up, down and sideways. Those areas
 * become skins and walls, infill takes a share of the volume left over, and each part's volume is
 * turned into seconds at its own speed.
 */
#include "print/print_estimate.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace kelvo::print {

namespace {

Vec3 corner(const mesh::Triangles& mesh, std::uint32_t index) {
  const double* p = mesh.positions.data() + 3 * static_cast<std::size_t>(index);
  return {p[0], p[1], p[2]};
}

// A count held in a double, as a whole number the 64-bit range can hold: a layer height near zero
// asks for more layers than any integer, which is answered as the most there can be.
std::int64_t saturated_count(double count) {
  constexpr double most = 9.2233720368547748e18;  // below 2^63, exactly representable
  // Written as a negation so that NaN gives 0 too.
  if (!(count > 0)) return 0;
  if (count >= most) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(count);
}

double seconds_at(double volume, double section, double speed) {
  // Length of the extruded line over speed: 90 mm³ through a 0.45 x 0.2 mm section is 1000 mm,
  // which at 50 mm/s takes 20 s. A zero section or speed gives 0 instead of a division by zero.
  return section > 0 && speed > 0 ? volume / (section * speed) : 0.0;
}

}  // namespace

PrintEstimate estimate_print(const mesh::Triangles& mesh, const Vec3& up, const PrintProfile& profile) {
  PrintEstimate estimate;
  const double length = std::sqrt(dot3(up, up));
  if (!(length > 0)) return estimate;
  const Vec3 d = scale3(up, 1.0 / length);

  const std::size_t points = mesh.positions.size() / 3;
  double highest = std::numeric_limits<double>::lowest();
  double lowest = std::numeric_limits<double>::max();
  double volume = 0;
  for (std::size_t t = 0; t + 2 < mesh.triangles.size(); t += 3) {
    const std::uint32_t* index = mesh.triangles.data() + t;
    if (index[0] >= points || index[1] >= points || index[2] >= points) continue;
    const Vec3 a = corner(mesh, index[0]);
    const Vec3 b = corner(mesh, index[1]);
    const Vec3 c = corner(mesh, index[2]);
    for (const Vec3* p : {&a, &b, &c}) {
      const double s = dot3(d, *p);
      highest = std::max(highest, s);
      lowest = std::min(lowest, s);
    }
    // Signed volume of the tetrahedron from the origin to this triangle. Over a closed mesh the
    // parts outside the solid cancel, wherever the origin lies.
    volume += dot3(a, cross3(b, c)) / 6.0;
    const Vec3 n = cross3(sub3(b, a), sub3(c, a));
    const double n_length = std::sqrt(dot3(n, n));
    // A triangle without area has no normal to divide by; its corners have already counted towards
    // the height.
    if (!(n_length > 0)) continue;
    const double cosine = dot3(d, n) / n_length;
    const double area = n_length / 2.0;
    if (cosine > 0) estimate.upArea += cosine * area;
    if (cosine < 0) estimate.downArea += -cosine * area;
    // The sine of the angle to `up`: a vertical face counts in full, a level one not at all.
    // Rounding can take the squared cosine just over 1, hence the max.
    estimate.sideArea += std::sqrt(std::max(1.0 - cosine * cosine, 0.0)) * area;
  }
  // A negative sum means the triangles are wound inwards, so each normal pointed the wrong way and
  // up and down change places.
  if (volume < 0) {
    volume = -volume;
    std::swap(estimate.upArea, estimate.downArea);
  }
  estimate.volume = volume;
  estimate.height = highest > lowest ? highest - lowest : 0.0;
  // The small subtraction keeps rounding from adding a layer: 50.0000000001 counts as 50, not 51.
  if (profile.layerHeight > 0) estimate.layers = saturated_count(std::ceil(estimate.height / profile.layerHeight - 1e-9));

  double skins = (profile.bottomLayers * estimate.downArea + profile.topLayers * estimate.upArea) * profile.layerHeight;
  double walls = profile.walls * estimate.sideArea * profile.lineWidth;
  // In a thin part walls and skins overlap and would exceed the solid. With a volume of 100, skins
  // of 50 and walls of 150 are halved to 25 and 75, leaving no infill.
  if (skins + walls > volume && skins + walls > 0) {
    const double shrink = volume / (skins + walls);
    skins *= shrink;
    walls *= shrink;
  }
  const double fraction = std::clamp(profile.infill, 0.0, 100.0);
  const double infill = std::max(volume - walls - skins, 0.0) * fraction / 100.0;

  const double section = profile.lineWidth * profile.layerHeight;
  estimate.wallsVolume = walls;
  estimate.skinsVolume = skins;
  estimate.infillVolume = infill;
  estimate.wallsSeconds = seconds_at(walls, section, profile.wallSpeed);
  estimate.skinsSeconds = seconds_at(skins, section, profile.skinSpeed);
  estimate.infillSeconds = seconds_at(infill, section, profile.infillSpeed);
  estimate.filamentVolume = skins + walls + infill;
  estimate.seconds = estimate.skinsSeconds + estimate.wallsSeconds + estimate.infillSeconds;
  estimate.grams = estimate.filamentVolume / 1000.0 * profile.density;
  const double radius = profile.filamentDiameter * 0.5;
  estimate.filamentLength = radius > 0 ? estimate.filamentVolume / (std::numbers::pi * radius * radius) : 0.0;
  return estimate;
}

}  // namespace kelvo::print
