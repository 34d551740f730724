// An extrude's tool from resolved ends: which sweep each pair of ends asks for, which of them is
// refused and for which operand, and how the operands' sweeps become one tool.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "exact_bodies.hpp"
#include "feature/extrude_build.hpp"
#include "test_shapes.hpp"

namespace kelvo::feature {
namespace {

// Shifting both ends moves each side completely because the outline is made of straight lines. The
// region's frame stays as it was, so squares made at different x share one sketch plane.
SketchRegion square_at(double x, double half) {
  SketchRegion region = kernel::test::square_region(half);
  for (CurveGeometry& line : region.outer) {
    line.start.x += x;
    line.end.x += x;
  }
  return region;
}

// The position is signed along the sketch normal, so a negative one lies below the plane.
ExtentEnd distance(double position, double taper = 0.0) { return {position, taper, {}}; }

ExtentEnd conformal() {
  ExtentEnd end;
  end.conformal.active = true;
  return end;
}

// Every operand gets the same two ends.
ExtrudeRequest request_of(std::vector<SketchRegion> regions, ExtentEnd start, ExtentEnd end) {
  // At least one region is needed, since the request's frame is taken from the first operand after
  // the regions have been moved in. All operands are assumed to lie in that plane.
  ExtrudeRequest request;
  for (SketchRegion& region : regions) request.operands.push_back({std::move(region), true, {}, nullptr});
  request.frame = request.operands.front().region.frame;
  // The ends are captured by value because the callback runs later, inside build_extrude_tool,
  // when this function's parameters are gone. Returning true tells the builder that the ends were
  // resolved.
  request.ends = [start, end](std::size_t, ExtentEnd& s, ExtentEnd& e) {
    s = start;
    e = end;
    return true;
  };
  return request;
}

TEST(ExtrudeBuild, RefusesEndsNoSweepCanJoin) {
  struct Case {
    const char* what;
    ExtentEnd start;
    ExtentEnd end;
    bool thin;
    ExtrudeFault fault;
  };
  // The conformal row with a taper also starts at 0, leaving nothing below the plane, yet
  // conformal_taper is the fault expected, so the order of the checks matters. In the start taper
  // row both ends lie above the plane, at 2 and 10. The last row's ends differ by 1e-7, which
  // still counts as no length.
  const Case cases[] = {
      {"both ends conformal", conformal(), conformal(), false, ExtrudeFault::two_conformal},
      {"a conformal end beside a taper", distance(0, 5), conformal(), false, ExtrudeFault::conformal_taper},
      {"a thin wall beside a taper", distance(0), distance(10, 5), true, ExtrudeFault::thin_taper},
      {"a start taper with nothing below the plane", distance(2, 5), distance(10), false, ExtrudeFault::start_taper},
      {"an end taper with nothing above the plane", distance(-10), distance(0, 5), false, ExtrudeFault::end_taper},
      {"two ends in one place", distance(3), distance(3 + 1e-7), false, ExtrudeFault::no_length},
  };
  for (const Case& c : cases) {
    ExtrudeRequest request = request_of({square_at(0, 5)}, c.start, c.end);
    if (c.thin) request.thin = WallOffsets{-1, 0};
    const ExtrudeTool tool = build_extrude_tool(request);
    // The fault is read through the optional on the next line, so a missing refusal has to end the
    // test here.
    ASSERT_TRUE(tool.refusal) << c.what;
    EXPECT_EQ(tool.refusal->fault, c.fault) << c.what;
  }
}

TEST(ExtrudeBuild, StopsAtTheFirstOperandRefused) {
  ExtrudeRequest request = request_of({square_at(0, 5), square_at(20, 5), square_at(40, 5)}, distance(0), distance(5));
  // Only the middle operand is spoiled, which shows both that the first is processed and that the
  // third is never reached.
  request.operands[1].region_made = false;
  std::vector<std::size_t> resolved;
  request.ends = [&](std::size_t i, ExtentEnd& start, ExtentEnd& end) {
    resolved.push_back(i);
    start = distance(0);
    end = distance(5);
    return true;
  };
  ExtrudeTool tool = build_extrude_tool(request);
  ASSERT_TRUE(tool.refusal);
  EXPECT_EQ(tool.refusal->fault, ExtrudeFault::boundary_unusable);
  EXPECT_EQ(tool.refusal->operand, 1u);
  EXPECT_EQ(resolved, std::vector<std::size_t>{0}) << "an unusable boundary is refused before its ends are read";

  // The boundary is usable again, so the second build gets as far as the middle operand's ends.
  // The list is shared by both callbacks and must be emptied first.
  request.operands[1].region_made = true;
  resolved.clear();
  request.ends = [&](std::size_t i, ExtentEnd& start, ExtentEnd& end) {
    resolved.push_back(i);
    start = distance(0);
    end = distance(5);
    // The ends filled in for operand 1 are valid, so it is the false return alone that refuses it.
    // Operand 2 is then not asked, leaving 0 and 1 in the list.
    return i != 1;
  };
  tool = build_extrude_tool(request);
  ASSERT_TRUE(tool.refusal);
  EXPECT_EQ(tool.refusal->fault, ExtrudeFault::ends_refused);
  EXPECT_EQ(resolved, (std::vector<std::size_t>{0, 1}));
}

TEST(ExtrudeBuild, FusesTheSweepsAndRefusesApartPiecesForOneBody) {
  struct Case {
    const char* what;
    double second_x;
    bool one_body;
    std::optional<ExtrudeFault> fault;
    double volume;
  };
  // Each square is 10 x 10 and swept from -1 to 3, so two make 2 * 100 * 4 = 800. With centres 10
  // apart they share the side at x 5; with centres 30 apart a gap runs from x 5 to 25, which is
  // refused only when one body is asked for.
  const Case cases[] = {
      {"touching squares are one body", 10, true, std::nullopt, 2 * 10 * 10 * 4},
      {"squares apart are two pieces", 30, true, ExtrudeFault::apart, 0},
      {"squares apart may be one tool", 30, false, std::nullopt, 2 * 10 * 10 * 4},
  };
  for (const Case& c : cases) {
    ExtrudeRequest request = request_of({square_at(0, 5), square_at(c.second_x, 5)}, distance(-1), distance(3));
    request.one_body = c.one_body;
    const ExtrudeTool tool = build_extrude_tool(request);
    ASSERT_EQ(tool.refusal.has_value(), c.fault.has_value()) << c.what;
    if (c.fault) {
      EXPECT_EQ(tool.refusal->fault, *c.fault) << c.what;
      EXPECT_EQ(tool.refusal->pieces, 2u) << c.what;
      // A refusal has no solid worth measuring, so the volume and origin checks are left to the
      // accepted cases.
      continue;
    }
    EXPECT_NEAR(test::solid_volume(tool.solid), c.volume, 1e-6) << c.what;
    // The origins hold one entry for each face of the fused solid, so their count has to follow
    // the faces that remain after the fuse.
    EXPECT_EQ(tool.origins.faces.size(), tool.solid.shape.face_count()) << c.what;
  }
}

TEST(ExtrudeBuild, NamesAPrismsCapsAndItsWallsAfterTheirCurves) {
  ExtrudeRequest request = request_of({square_at(0, 5)}, distance(0), distance(4));
  // One name is given for each of the square's four sides.
  request.operands[0].curve_names = {"cu:1.0", "cu:1.1", "cu:1.2", "cu:1.3"};
  const ExtrudeTool tool = build_extrude_tool(request);
  ASSERT_FALSE(tool.refusal);
  std::vector<std::string> names;
  // A face may carry several names, so the lists are flattened. Sorting makes the check
  // independent of the kernel's face order, while comparing the whole list still catches a
  // missing, extra or repeated name.
  for (const std::vector<std::string>& face : tool.origins.faces) names.insert(names.end(), face.begin(), face.end());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"cap:end", "cap:start", "cu:1.0", "cu:1.1", "cu:1.2", "cu:1.3"}));
}

}  // namespace
}  // namespace kelvo::feature
