/*
 * Makes upright boxes, cylinders, spheres and tori by one shared route. Each maker checks its
 * reference point, then its lengths in order, and returns an empty Solid at the first refusal with
 * the reason in `error`. It then passes a lambda that creates the library's builder to
 * build_primitive, which runs it under the guard and wraps the finished shape. The wording of each
 * refusal comes from the primitive's own set of sentences.
 */
#include "kernel/primitives.hpp"

#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <gp_Ax2.hxx>

#include "kernel/kernel.hpp"
#include "shape/occt_guard.hpp"
#include "shape/occt_values.hpp"
#include "shape/shape_impl.hpp"

namespace kelvo::kernel {

namespace {

// What build_primitive needs to word a failure: `not_built` is for a builder that finishes without
// a shape, `refused` for one that throws.
struct PrimitiveSentences {
  const char* word;  // names the primitive in the point refusal
  MessageTemplate not_built;
  MessageTemplate refused;
};

constexpr PrimitiveSentences kBoxSentences{
    "box",
    {"kernel.not_build_box", "The geometry kernel could not build that box"},
    {"kernel.refused_box", "The geometry kernel refused that box{because}"}};
constexpr PrimitiveSentences kCylinderSentences{
    "cylinder",
    {"kernel.not_build_cylinder", "The geometry kernel could not build that cylinder"},
    {"kernel.refused_cylinder", "The geometry kernel refused that cylinder{because}"}};
constexpr PrimitiveSentences kSphereSentences{
    "sphere",
    {"kernel.not_build_sphere", "The geometry kernel could not build that sphere"},
    {"kernel.refused_sphere", "The geometry kernel refused that sphere{because}"}};
constexpr PrimitiveSentences kTorusSentences{
    "torus",
    {"kernel.not_build_torus", "The geometry kernel could not build that torus"},
    {"kernel.refused_torus", "The geometry kernel refused that torus{because}"}};

// The `word` of the sentences selects the branch, so it must match the names here. Box and
// cylinder have their own wording, while sphere and torus fall to `other`, which inserts the word
// itself, as in \"A sphere needs a centre\".
constexpr MessageTemplate kPrimitivePointNotFinite{
    "kernel.primitive_needs_finite_point",
    "{primitive, select, box {A box needs a corner} cylinder {A cylinder needs a base centre} "
    "other {A {primitive} needs a centre}} of three finite coordinates in millimetres"};
constexpr MessageTemplate kTorusHoleCloses{
    "kernel.majorradius_must_greater_minorradius_below_hole",
    "MajorRadius must be greater than minorRadius; at or below it the hole closes and the result "
    "is a self-intersecting surface rather than a solid"};

bool primitive_point_usable(const Vec3& point, const PrimitiveSentences& sentences,
                            KernelError& error) {
  if (all_finite(point)) return true;
  error.kind = KernelError::Kind::invalid_argument;
  error.set(kPrimitivePointNotFinite, {{"primitive", sentences.word}});
  return false;
}

// Builds with a builder made inside the guard, so that a refusal of the arguments is caught too.
template <class MakeBuilder>
Solid build_primitive(const PrimitiveSentences& sentences, KernelError& error,
                      MakeBuilder&& make_builder) {
  return run_guarded(
      [&] {
        auto builder = make_builder();
        builder.Build();
        // Asked before Shape(), which throws on a builder that is not done; the failure would then
        // be reported as a refusal instead.
        if (!builder.IsDone()) {
          error.set(sentences.not_built);
          return Solid{};
        }
        return wrap_shape(builder.Shape());
      },
      [&](const Standard_Failure& failure) {
        error.set(sentences.refused, {{"because", failure_reason(failure)}});
        return Solid{};
      });
}

// Only Z is given and the library picks X. For solids that are round about Z, this choice affects
// just where the seam falls.
gp_Ax2 upright_frame(const Vec3& point) { return gp_Ax2(to_pnt(point), gp_Dir(0.0, 0.0, 1.0)); }

}  // namespace

Solid make_box(const Vec3& corner, double width, double depth, double height, KernelError& error) {
  // The chain stops at the first check that fails, so `error` describes that one and the later
  // values are not looked at.
  if (!primitive_point_usable(corner, kBoxSentences, error) ||
      !check_length(width, "width", error) || !check_length(depth, "depth", error) ||
      !check_length(height, "height", error)) {
    return {};
  }
  return build_primitive(kBoxSentences, error,
                         [&] { return BRepPrimAPI_MakeBox(to_pnt(corner), width, depth, height); });
}

Solid make_cylinder(const Vec3& base_centre, double radius, double height, KernelError& error) {
  if (!primitive_point_usable(base_centre, kCylinderSentences, error) ||
      !check_length(radius, "radius", error) || !check_length(height, "height", error)) {
    return {};
  }
  return build_primitive(kCylinderSentences, error, [&] {
    // The cylinder rises from its base centre and is not centred on it: a base at z = 5 with
    // height 20 has its top at z = 25.
    return BRepPrimAPI_MakeCylinder(upright_frame(base_centre), radius, height);
  });
}

Solid make_sphere(const Vec3& centre, double radius, KernelError& error) {
  if (!primitive_point_usable(centre, kSphereSentences, error) ||
      !check_length(radius, "radius", error)) {
    return {};
  }
  return build_primitive(kSphereSentences, error,
                         [&] { return BRepPrimAPI_MakeSphere(upright_frame(centre), radius); });
}

Solid make_torus(const Vec3& centre, double major_radius, double minor_radius, KernelError& error) {
  if (!primitive_point_usable(centre, kTorusSentences, error) ||
      !check_length(major_radius, "majorRadius", error) ||
      !check_length(minor_radius, "minorRadius", error)) {
    return {};
  }
  // Compared only after both lengths have passed their own checks. Radii 10 and 4 leave a hole of
  // radius 6; equal radii leave none and are refused.
  if (major_radius <= minor_radius) {
    error.set(kTorusHoleCloses);
    return {};
  }
  return build_primitive(kTorusSentences, error, [&] {
    // The ring lies level around the centre, reaching one minor radius above and below it.
    return BRepPrimAPI_MakeTorus(upright_frame(centre), major_radius, minor_radius);
  });
}

}  // namespace kelvo::kernel
