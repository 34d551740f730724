/*
 * Runs a boolean operation, asks may_merge_same_domain about the raw result, then runs the merge
 * anyway to see whether it changes anything. The prediction has to be taken between the build and
 * the merge, since the merge replaces the builder's result. Both directions are checked: a merge
 * that matters must be predicted, and in these cases one that does nothing must not be.
 */
#include <gtest/gtest.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <gp_Ax2.hxx>

#include <memory>

#include "boolean/same_domain.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using test::box_shape;

TopoDS_Shape upright_cylinder(double x, double y, double z, double radius, double height) {
  return BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(x, y, z), gp::DZ()), radius, height).Shape();
}

// The merge is skipped only where it would hand back the very shape it was given, and is run
// wherever it merges something.
TEST(SameDomainMerge, IsSkippedExactlyWhereItWouldChangeNothing) {
  struct Case {
    const char* name;
    TopoDS_Shape first;
    TopoDS_Shape second;
    bool cut;
    bool merges;
  };
  // Only faces that touch and share one surface merge. The two blocks meet at x = 10, so their
  // side faces continue each other. The slot takes y from 3 to 7, so the two strips left at z = 4
  // are coplanar but do not touch and stay separate.
  const Case cases[] = {
      {"a boss on a plate", box_shape(20, 20, 2), upright_cylinder(10, 10, 2, 3, 4), false, false},
      {"a hole through a plate", box_shape(20, 20, 2), upright_cylinder(10, 10, -1, 3, 4), true, false},
      {"a block set at a corner", box_shape(20, 20, 2), box_shape(5, 5, 5, gp_Pnt(-2, -2, 1)), false, false},
      {"two blocks side by side", box_shape(10, 10, 10), box_shape(10, 10, 10, gp_Pnt(10, 0, 0)), false, true},
      {"a step flush with one side", box_shape(20, 10, 2), box_shape(10, 10, 3, gp_Pnt(0, 0, 2)), false, true},
      {"a slot leaving two coplanar floors", box_shape(20, 10, 4), box_shape(20, 4, 2, gp_Pnt(0, 3, 2)), true, false},
      {"one cylinder stood on a like one", upright_cylinder(0, 0, 0, 3, 4), upright_cylinder(0, 0, 4, 3, 4), false, true},
  };
  for (const Case& c : cases) {
    // Held through the common base class so that cuts and fuses share the steps below.
    std::unique_ptr<BRepAlgoAPI_BooleanOperation> builder;
    if (c.cut) {
      builder = std::make_unique<BRepAlgoAPI_Cut>();
    } else {
      builder = std::make_unique<BRepAlgoAPI_Fuse>();
    }
    TopTools_ListOfShape arguments;
    arguments.Append(c.first);
    TopTools_ListOfShape tools;
    tools.Append(c.second);
    builder->SetArguments(arguments);
    builder->SetTools(tools);
    builder->SetNonDestructive(Standard_True);
    builder->Build();
    ASSERT_TRUE(builder->IsDone()) << c.name;
    const TopoDS_Shape unmerged = builder->Shape();
    const bool may = may_merge_same_domain(unmerged);
    builder->SimplifyResult(Standard_True, Standard_True, 1e-12);
    // Compares the identity of the underlying shape, not its geometry: the same TShape means the
    // merge handed back what it was given.
    const bool changed = builder->Shape().TShape() != unmerged.TShape();
    EXPECT_EQ(changed, c.merges) << c.name;
    EXPECT_TRUE(may || !changed) << c.name << ": a merge that changes the shape was skipped";
    if (!c.merges) EXPECT_FALSE(may) << c.name << ": the merge is run for nothing";
  }
}

}  // namespace
}  // namespace kelvo::kernel
