#include <gtest/gtest.h>

#include <BRepCheck_Analyzer.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS_TShape.hxx>

#include "kernel/combine.hpp"
#include "kernel/exact_exchange.hpp"
#include "kernel/geometry_digest.hpp"
#include "kernel/tessellation.hpp"
#include "shape/shape_impl.hpp"
#include "shape/shape_validity.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using test::box_shape;
using test::cylinder_shape;
using test::wrapped;

TEST(FnvHash, MatchesThePublishedValuesAndPrintsSixteenDigits) {
  EXPECT_EQ(fnv1a64(""), 0xcbf29ce484222325ULL);
  EXPECT_EQ(fnv1a64("a"), 0xaf63dc4c8601ec8cULL);
  EXPECT_EQ(fnv1a64("foobar"), 0x85944171f73967e8ULL);
  EXPECT_EQ(hex16(0), "0000000000000000");
  EXPECT_EQ(hex16(255), "00000000000000ff");
  EXPECT_EQ(hex16(0xfedcba9876543210ULL), "fedcba9876543210");
}

// A box with a hole through it: a boolean leaves validity marks set on what it built.
Shape drilled_block() {
  KernelError error;
  const Solid drilled = combine_without_history(wrapped(box_shape(20, 30, 40)), wrapped(cylinder_shape(5, 40)),
                                                combine_cut, error);
  EXPECT_FALSE(drilled.empty()) << error.message;
  return drilled.shape;
}

std::string digest_of(const std::vector<Shape>& bodies) {
  KernelError error;
  std::string text = brep_digest(bodies, error);
  EXPECT_FALSE(error.reports_failure()) << error.message;
  return text;
}

TEST(BrepDigest, NamesTheGeometryAndItsOrderAndNothingElse) {
  KernelError untouched;
  EXPECT_EQ(brep_digest({}, untouched), "brep5-fnv1a64-cbf29ce484222325");
  EXPECT_FALSE(untouched.reports_failure());

  const Shape block = drilled_block();
  const Shape cube = wrapped(box_shape(10, 10, 10)).shape;
  const std::string digest = digest_of({block, cube});
  EXPECT_TRUE(digest.starts_with("brep5-fnv1a64-"));
  EXPECT_EQ(digest.size(), 14u + 16u);
  // Bodies built alike on their own digest alike; another order or another size does not.
  EXPECT_EQ(digest_of({drilled_block(), wrapped(box_shape(10, 10, 10)).shape}), digest);
  EXPECT_NE(digest_of({cube, block}), digest);
  EXPECT_NE(digest_of({block, wrapped(box_shape(10, 10, 10.001)).shape}), digest);
}

std::vector<std::pair<Standard_Boolean, Standard_Boolean>> marks_of(const Shape& shape) {
  TopTools_IndexedMapOfShape all;
  TopExp::MapShapes(occt_shape(shape), all);
  std::vector<std::pair<Standard_Boolean, Standard_Boolean>> marks;
  for (Standard_Integer i = 1; i <= all.Extent(); ++i) {
    marks.emplace_back(all(i).TShape()->Checked(), all(i).TShape()->Free());
  }
  return marks;
}

TEST(BrepDigest, CheckingOrDrawingABodyLeavesItsDigestAndItsMarksAlone) {
  const Shape block = drilled_block();
  const std::string before = digest_of({block});

  BRepCheck_Analyzer checked(occt_shape(block));
  ASSERT_TRUE(checked.IsValid());
  const auto marks = marks_of(block);
  EXPECT_EQ(digest_of({block}), before);
  EXPECT_EQ(marks_of(block), marks) << "the digest put back every mark it cleared";

  // Meshing marks the faces it touches as modified; neither that nor the triangles reach the digest.
  for (const Shape& drawn : {block, wrapped(box_shape(10, 10, 10)).shape}) {
    const std::string undrawn = digest_of({drawn});
    KernelError error;
    ASSERT_FALSE(tessellate(drawn, 32, error).indices.empty()) << error.message;
    EXPECT_EQ(digest_of({drawn}), undrawn);
  }
  EXPECT_EQ(digest_of({block}), before);
}

// A part's bytes (the clipboard's, and the recipe a new or mirrored component embeds) are a
// document's: the same body gives the same bytes whether the check ran on it, its answer was kept
// from the operation that made it, or a drawing cleared its marks since.
TEST(CopyBodies, WriteTheSameBytesWhateverCheckedOrDrewTheBodyBefore) {
  // The bytes' hash: a failure prints two numbers, not two shapes.
  const auto copied = [](const std::vector<Shape>& bodies) {
    KernelError error;
    const std::string bytes = copy_bodies(bodies, error);
    EXPECT_FALSE(error.reports_failure() || bytes.empty()) << error.message;
    return fnv1a64(bytes);
  };
  const Shape checked = drilled_block();
  const std::uint64_t bytes = copied({checked});

  const Shape kept = drilled_block();
  keep_shape_valid(kept);
  const auto marks = marks_of(kept);
  EXPECT_EQ(copied({kept}), bytes);
  EXPECT_EQ(marks_of(kept), marks) << "the copy put back every mark it set";

  const Shape drawn = drilled_block();
  EXPECT_EQ(copied({drawn}), bytes);
  KernelError error;
  ASSERT_FALSE(tessellate(drawn, 32, error).indices.empty()) << error.message;
  EXPECT_EQ(copied({drawn}), bytes);
  EXPECT_EQ(copied({checked, drawn}), copied({drilled_block(), drilled_block()}));
}

TEST(BrepDigest, RefusesABodyWithoutGeometryWhereverItStands) {
  const Shape cube = wrapped(box_shape(10, 10, 10)).shape;
  const Shape null_shape = wrapped(TopoDS_Shape()).shape;
  for (const std::vector<Shape>& bodies : std::vector<std::vector<Shape>>{
           {Shape{}}, {cube, Shape{}}, {Shape{}, cube, cube}, {cube, null_shape}}) {
    KernelError error;
    EXPECT_EQ(brep_digest(bodies, error), "");
    EXPECT_EQ(error.key, "kernel.bodies_no_behind");
    EXPECT_EQ(error.message, "one of the bodies has no geometry behind it");
  }
}

}  // namespace
}  // namespace kelvo::kernel
