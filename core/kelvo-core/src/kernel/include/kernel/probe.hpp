#pragma once
// Where material is: rays walked through a body piece by piece, the face point nearest a point, and
// the count of enclosed cavities. None changes the body. No Open CASCADE here.
#include <cstdint>
#include <memory>
#include <vector>

#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"
#include "kernel/types.hpp"

namespace kelvo::kernel {

// From `origin` along the unit `direction` (any length above 0) for `distance` mm.
struct ProbeRay {
  Vec3 origin{};
  Vec3 direction{};
  double distance = 0.0;
};

enum : std::int32_t {
  probe_material = 0,  // inside or on the body
  probe_void = 1,      // outside the material, inside the outer shell of one of its solids
  probe_outside = 2,
};

// A stretch of a ray, in mm from the ray's origin.
struct ProbeSpan {
  double from = 0.0;
  double to = 0.0;
  std::int32_t kind = probe_material;

  bool operator==(const ProbeSpan&) const = default;
};

// All zero and false when nothing was found.
struct NearestFacePoint {
  Vec3 point{};
  Vec3 normal{};  // unit, out of the material
  double distance = 0.0;
  std::uint64_t face = 0;  // in the body's face order
  bool on_outer_shell = false;  // false for the wall of a cavity
};

// One list of spans per ray, in order: neighbours differ in kind, the first starts at 0, each starts
// where the one before ends and the last ends at the ray's distance. Every ray is checked before the
// body is looked at; a ray without a direction, a positive finite distance or a finite origin is
// refused with kind invalid_argument. Empty with `error` set when refused.
std::vector<std::vector<ProbeSpan>> probe(const Shape& body, const std::vector<ProbeRay>& rays,
                                          KernelError& error);

// The nearest point of the body's faces; of faces within 1e-9 mm of each other the first in face
// order wins. A point that is not finite is refused with kind invalid_argument.
NearestFacePoint nearest_face_point(const Shape& body, const Vec3& point, KernelError& error);

// One body asked many questions: the ray caster, the classifiers, the faces' boxes and which faces
// bound a solid from outside are set up on first need and kept, so a command that probes a body
// dozens of times pays for them once. Each answer is the one the free function above gives, and a
// failure is reported the same way. It holds the body's shape, not a reference to it.
class Prober {
 public:
  explicit Prober(const Shape& body);
  ~Prober();
  Prober(Prober&&) noexcept;
  Prober& operator=(Prober&&) noexcept;

  std::vector<std::vector<ProbeSpan>> probe(const std::vector<ProbeRay>& rays, KernelError& error);
  // Faces whose box lies farther than the nearest distance found so far are not measured: the box
  // holds the face, so none of them could be nearer, and the first of equals still wins.
  NearestFacePoint nearest_face_point(const Vec3& point, KernelError& error);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The inner shells of the body's solids. Never fails.
std::uint64_t count_voids(const Shape& body);

}  // namespace kelvo::kernel
