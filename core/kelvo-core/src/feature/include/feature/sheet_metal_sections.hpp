#pragma once
// The planar cross-sections the sheet-metal features extrude — a fold's wall, a bend relief notch,
// a bend zone, a rectangle, a pie slice — and their extrusion once placed in a frame. Each section
// is one closed counter-clockwise loop of lines and arcs in its own x-y coordinates, its frame left
// unset until `extrude_section` places it. Angles in radians, lengths in millimetres.
#include <array>
#include <string>
#include <vector>

#include "kelvo/curve_geometry.hpp"
#include "kelvo/geometry.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/lineage.hpp"
#include "kernel/solid.hpp"

namespace kelvo::feature {

using Section = SketchRegion;

// A bend of thickness t, inside radius r and turn θ about the axis through (0, r).
Section bend_zone_section(double t, double r, double angle);
Section rectangle_section(double x0, double x1, double y0, double y1);
// Radius b about (0, a), from straight down through the turn θ.
Section sector_section(double a, double angle, double b);

// One flange or hem standing on a rim: the wall lies at x < 0 between y = −T and y = 0, the fold
// turns toward +y about (0, R), and H of flat runs on past the bend. Six curves, in this order:
// rim, outer bend, outside, end, inside, inner bend.
Section flange_section_profile(double thickness, double radius, double angle, double flat_length);
inline const std::vector<std::string>& flange_section_names() {
  static const std::vector<std::string> names{"flange:rim",    "flange:outer-bend", "flange:outside",
                                              "flange:end",    "flange:inside",     "flange:inner-bend"};
  return names;
}

// A bend relief notch between a and b along the edge, cut D back into the wall and `overshoot`
// out past the rim; a round one ends in a half circle of the notch's whole width. Four curves:
// the flank at b, the back, the flank at a, the rim.
Section relief_notch_profile(double depth, double overshoot, bool round, double a, double b);
inline const std::vector<std::string>& relief_notch_names() {
  static const std::vector<std::string> names{"relief:flank-plus", "relief:back", "relief:flank-minus", "relief:rim"};
  return names;
}

// The notch that relieves a corner where two fold lines cross at (0, qB): it reaches `depth` back
// from each line into the wall and runs out to x = x_far and y = y_far past both flanges. A round
// one's back is a quarter circle of radius `depth` about the crossing. Four curves (five when
// round), named as `corner_notch_names` gives them.
Section corner_notch_section(double depth, double qb, double y_far, double x_far, bool round);
std::vector<std::string> corner_notch_names(bool round);

// Four lines, the i-th from point i to point i + 1, the last back to the first.
Section quad_section(const std::array<Vec2, 4>& points);

// The S-shaped section of a jog's two bends of inside radius r, each turning θ, and the straight
// run between them, the sheet t thick: it starts on the wall at x = 0 between y = −t and 0 and
// ends on the moved wall's section. Eight curves, named as `jog_section_names` gives them.
Section jog_section(double t, double r, double angle, double run);
inline const std::vector<std::string>& jog_section_names() {
  static const std::vector<std::string> names{"jog:start",        "jog:first-outer", "jog:run-outer",
                                              "jog:second-inner", "jog:end",         "jog:second-outer",
                                              "jog:run-inner",    "jog:first-inner"};
  return names;
}

// The section placed in `frame` and swept along its normal from `from` to `to`; empty with `error`
// set when the kernel refuses. With a history, each face lists the section curve it came from.
kernel::Solid extrude_section(const PlaneFrame& frame, kernel::KernelError& error, Section section, double from,
                              double to, kernel::NamingHistory* history);

}  // namespace kelvo::feature
