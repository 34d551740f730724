/*
 * Small numeric helpers shared by kernel operations. One gates a dimension before it is modelled,
 * refusing what is not finite, too small or too large in a sentence that names the dimension; one
 * writes numbers the same way under every locale; two deal with angles about an axis.
 */
#include "kernel/kernel.hpp"
#include "kernel/planar_curves.hpp"

#include <cmath>
#include <locale>
#include <sstream>

namespace kelvo::kernel {

namespace {

// The dimension's wording, chosen by the `what` word, opens all three length sentences.
#define KELVO_LENGTH_WHAT                                                                        \
  "{what, select, width {Width} depth {Depth} height {Height} radius {Radius} majorRadius "      \
  "{MajorRadius} minorRadius {MinorRadius} extrusion_distance {The extrusion distance} "         \
  "wall_thickness {The wall thickness} rib_thickness {The rib's thickness} rib_height {The "     \
  "rib's height} fillet_radius {A fillet radius} chamfer_setback {A chamfer setback} "           \
  "shell_thickness {A shell thickness} shell_wall_thickness {A shell wall thickness} "           \
  "middle_shell_thickness {A middle shell thickness} middle_shell_wall_thickness {A middle "     \
  "shell wall thickness} hollow_wall_thickness {A hollow wall thickness} "                      \
  "middle_hollow_wall_thickness {A middle hollow wall thickness} thicken_thickness {A thicken "  \
  "thickness} offset_distance {An offset distance} stitch_tolerance {A stitch tolerance} "       \
  "thread_pitch {A thread's pitch} emboss_depth {The emboss depth} other {That dimension}}"

// A `what` word missing from the list reads as "That dimension", so a new dimension still gets a
// whole sentence.
constexpr MessageTemplate kNotFinite{"kernel.must_be_finite_millimetres",
                                     KELVO_LENGTH_WHAT " must be a finite number of millimetres"};
constexpr MessageTemplate kBelowMinimum{
    "kernel.must_be_at_least_minimum_feature",
    KELVO_LENGTH_WHAT " must be at least {minimum} mm; anything smaller is below the modelling "
                      "tolerance and would not produce a solid. Model in millimetres, or scale "
                      "the design up."};
constexpr MessageTemplate kAboveMaximum{
    "kernel.must_be_at_most_maximum_extent",
    KELVO_LENGTH_WHAT " must be at most {maximum} mm; beyond that the kernel can no longer tell "
                      "two points a tolerance apart. Scale the design down, or work in a larger "
                      "unit."};

#undef KELVO_LENGTH_WHAT

}  // namespace

bool available() { return true; }

// Finiteness is tested first because a NaN compares false with both limits and would pass them.
// The limits themselves are accepted.
bool check_length(double value, std::string_view what, KernelError& error) {
  if (!std::isfinite(value)) {
    error.set(kNotFinite, {{"what", std::string(what)}});
    return false;
  }
  if (value < kMinimumLength) {
    error.set(kBelowMinimum,
              {{"what", std::string(what)}, {"minimum", stream_number_text(kMinimumLength)}});
    return false;
  }
  if (value > kMaximumLength) {
    error.set(kAboveMaximum,
              {{"what", std::string(what)}, {"maximum", stream_number_text(kMaximumLength)}});
    return false;
  }
  return true;
}

// Default stream formatting keeps six significant digits: 0.001 reads "0.001" and 1234567 reads
// "1.23457e+06". Fit for messages, not for storing a value.
std::string stream_number_text(double value) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << value;
  return out.str();
}

// Takes away the part of the point that runs along the axis, then measures the rest against the
// two references, in radians from -pi to pi. The axis must have unit length for the subtraction to
// be right. With axis z, references x and y and the origin at zero, (0, 2, 5) leaves (0, 2, 0) and
// gives pi/2.
double frame_angle_of(const AxisFrame& frame, const Vec3& point) {
  Vec3 v = {point[0] - frame.origin[0], point[1] - frame.origin[1], point[2] - frame.origin[2]};
  const double along = dot3(v, frame.axis);
  for (int i = 0; i < 3; ++i) v[i] -= along * frame.axis[i];
  return std::atan2(dot3(v, frame.second_reference), dot3(v, frame.first_reference));
}

// Both angles are taken relative to `start`, so an arc running past a full turn needs no special
// case: from 6 to 7 with angle 6.5 compares 1 with 0.5 and is inside.
bool angle_within_arc(double start, double end, double angle) {
  return wrap_angle(end - start) >= wrap_angle(angle - start);
}

}  // namespace kelvo::kernel
