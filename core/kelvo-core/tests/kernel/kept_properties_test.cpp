// What a shape keeps of its own measures (volume, area, inertia, face kinds, cylinders): the kept
// answer is the one a fresh measurement gives, to the bit, and a body an operation changed answers
// for its new shape, never with what its source kept.
#include <gtest/gtest.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <gp_Ax2.hxx>

#include <functional>

#include "kernel/combine.hpp"
#include "kernel/cylindrical_faces.hpp"
#include "kernel/face_kinds.hpp"
#include "kernel/mass_properties.hpp"
#include "kernel/motion.hpp"
#include "kernel/tessellation.hpp"
#include "shape/shape_impl.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using test::box_shape;
using test::wrapped;

// Everything the kept measures answer, read in one go.
struct Measured {
  MassProperties mass;
  MassProperties quick;
  InertiaProperties inertia;
  std::vector<FaceKind> kinds;
  std::vector<CylindricalFace> cylinders;
};

Measured measure_all(const Shape& shape) {
  KernelError error;
  Measured measured{mass_properties(shape, error), volume_and_centre(shape, error), inertia_properties(shape, error),
                    face_kinds(shape), find_cylindrical_faces(shape)};
  EXPECT_FALSE(error.reports_failure()) << error.message;
  return measured;
}

void expect_same(const Measured& kept, const Measured& fresh, const std::string& name) {
  EXPECT_EQ(kept.mass.volume, fresh.mass.volume) << name;
  EXPECT_EQ(kept.mass.area, fresh.mass.area) << name;
  EXPECT_EQ(kept.mass.centre, fresh.mass.centre) << name;
  EXPECT_EQ(kept.quick.volume, fresh.quick.volume) << name;
  EXPECT_EQ(kept.quick.centre, fresh.quick.centre) << name;
  EXPECT_EQ(kept.inertia.volume, fresh.inertia.volume) << name;
  EXPECT_EQ(kept.inertia.area, fresh.inertia.area) << name;
  EXPECT_EQ(kept.inertia.inertia.principal_moments, fresh.inertia.inertia.principal_moments) << name;
  EXPECT_EQ(kept.inertia.inertia.principal_axes, fresh.inertia.inertia.principal_axes) << name;
  EXPECT_EQ(kept.kinds, fresh.kinds) << name;
  ASSERT_EQ(kept.cylinders.size(), fresh.cylinders.size()) << name;
  for (std::size_t i = 0; i < kept.cylinders.size(); ++i) {
    EXPECT_EQ(kept.cylinders[i].present, fresh.cylinders[i].present) << name << " face " << i;
    EXPECT_EQ(kept.cylinders[i].diameter, fresh.cylinders[i].diameter) << name << " face " << i;
    EXPECT_EQ(kept.cylinders[i].axis_start, fresh.cylinders[i].axis_start) << name << " face " << i;
  }
}

// A 20 x 20 x 5 plate with a through hole of radius 3.
TopoDS_Shape drilled_plate() {
  const TopoDS_Shape hole = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(5, 5, -1), gp_Dir(0, 0, 1)), 3, 7).Shape();
  return BRepAlgoAPI_Cut(box_shape(20, 20, 5), hole).Shape();
}

TEST(KeptMeasures, AnswerAsAFreshMeasurementDoes) {
  struct Case {
    const char* name;
    TopoDS_Shape shape;
  };
  const Case cases[] = {{"box", box_shape(1, 2, 3)}, {"drilled plate", drilled_plate()},
                        {"sphere", test::sphere_shape(4, gp_Pnt(1, 2, 3))}};
  for (const Case& c : cases) {
    const Solid kept = wrapped(c.shape);
    const Solid fresh = wrapped(c.shape);
    fresh.shape.impl()->measures_off = true;
    const Measured first = measure_all(kept.shape);
    const Shape::Impl::Integrals& integrals = *kept.shape.impl()->integrals;
    EXPECT_TRUE(integrals.precise_volume && integrals.precise_area && integrals.fixed_rule_volume)
        << c.name << ": kept once measured";
    EXPECT_FALSE(fresh.shape.impl()->integrals->precise_volume) << c.name << ": nothing kept with the cache off";
    // An independent copy holds the same geometry where it stands, and shares what was worked out.
    const Shape copy = independent_copy(kept.shape);
    EXPECT_EQ(copy.impl()->integrals, kept.shape.impl()->integrals) << c.name;
    expect_same(measure_all(copy), first, std::string(c.name) + ", its independent copy");
    expect_same(first, measure_all(fresh.shape), c.name);
    expect_same(measure_all(kept.shape), first, std::string(c.name) + ", asked again");
  }
}

// Each operation makes a new shape from a weighed one; the new one answers for itself, and the
// source keeps its own answers.
TEST(KeptMeasures, AChangedShapeAnswersForItself) {
  struct Case {
    const char* name;
    std::function<Solid(const Solid&, KernelError&)> change;
  };
  const Solid tool = wrapped(BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(5, 5, -1), gp_Dir(0, 0, 1)), 3, 7).Shape());
  const Case cases[] = {
      {"moved", [](const Solid& s, KernelError& e) { return translate_body(s, {7, 0, 0}, e); }},
      {"scaled", [](const Solid& s, KernelError& e) {
         MotionHistory history;
         return scale_body(s, {0, 0, 0}, 2.0, e, history);
       }},
      {"cut", [&tool](const Solid& s, KernelError& e) { return combine_without_history(s, tool, combine_cut, e); }},
  };
  for (const Case& c : cases) {
    const Solid source = wrapped(box_shape(20, 20, 5));
    const Measured before = measure_all(source.shape);
    KernelError error;
    const Solid changed = c.change(source, error);
    ASSERT_FALSE(changed.empty()) << c.name << ": " << error.message;
    ASSERT_NE(changed.shape.impl(), source.shape.impl()) << c.name;
    const Solid fresh = wrapped(occt_shape(changed.shape));
    fresh.shape.impl()->measures_off = true;
    const Measured after = measure_all(changed.shape);
    expect_same(after, measure_all(fresh.shape), c.name);
    EXPECT_NE(after.mass.centre, before.mass.centre) << c.name;
    expect_same(measure_all(source.shape), before, std::string(c.name) + ", its source");
  }
}

}  // namespace
}  // namespace kelvo::kernel
