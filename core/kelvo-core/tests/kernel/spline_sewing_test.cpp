// Fitted B-spline patches sewn into a solid or a sheet: the refusals in their order, solids that
// come out inside out, faces named by their patch, the tight box, and our cubic evaluation against
// Open CASCADE's on the same poles and knots.
#include <gtest/gtest.h>

#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>

#include <random>
#include <stop_token>

#include "kernel/mass_properties.hpp"
#include "kernel/spline_patches.hpp"
#include "mesh/limit_fit.hpp"
#include "shape/shape_checks.hpp"
#include "shape/shape_impl.hpp"
#include "surface/spline_sewing.hpp"

namespace kelvo::kernel {
namespace {

// One Bezier span whose poles lie on the bilinear quad c0 c1 c2 c3 (u towards c1, v towards c3).
SplinePatch flat_patch(const Vec3& c0, const Vec3& c1, const Vec3& c2, const Vec3& c3) {
  // Poles are pushed with i along u in the outer loop and j along v in the inner one, so pole (i,
  // j) sits at index i * 4 + j. The box test below raises poles by that rule.
  SplinePatch patch;
  patch.u_pole_count = patch.v_pole_count = 4;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      // Even thirds make a cubic Bezier span reproduce a bilinear map exactly, so the patch is the
      // quad itself with an even parameter and its measures can be worked out by hand.
      const double s = i / 3.0, t = j / 3.0;
      Vec3 p;
      for (int a = 0; a < 3; ++a) {
        // At i = 3, j = 0 just c1 is left, and at i = j = 3 just c2, so the first and last poles
        // are opposite corners.
        p[a] = (1 - s) * (1 - t) * c0[a] + s * (1 - t) * c1[a] + s * t * c2[a] + (1 - s) * t * c3[a];
      }
      patch.poles.push_back(p);
    }
  }
  patch.u_knots = patch.v_knots = {0.0, 1.0};
  // Four poles of degree 3 need multiplicities adding up to 4 + 3 + 1 = 8. Multiplicity 4 at both
  // ends gives that and pins the patch to its corner poles.
  patch.u_mults = patch.v_mults = {4, 4};
  return patch;
}

// The cube from -1 to 1, each face's normal Su x Sv outward, or inward when `inside_out`.
std::vector<SplinePatch> cube_patches(bool inside_out = false) {
  std::vector<Vec3> corner;
  // The bits of i pick the sides: bit 0 for x, bit 1 for y, bit 2 for z, so corner 5 is (1, -1,
  // 1).
  for (int i = 0; i < 8; ++i) corner.push_back({i & 1 ? 1.0 : -1.0, i & 2 ? 1.0 : -1.0, i & 4 ? 1.0 : -1.0});
  // Each row goes round its face so that the step to the second corner crossed with the step to
  // the fourth points outward. Row 0 steps along +y and then +x, which gives -z for the bottom.
  // The last row is the x = 1 side, the one pop_back takes off for an open box.
  const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  std::vector<SplinePatch> patches;
  for (const auto& f : faces) {
    // Swapping the second and fourth corners exchanges u and v, which turns Su x Sv round but
    // leaves the first and last poles where they were.
    patches.push_back(inside_out ? flat_patch(corner[f[0]], corner[f[3]], corner[f[2]], corner[f[1]])
                                 : flat_patch(corner[f[0]], corner[f[1]], corner[f[2]], corner[f[3]]));
  }
  return patches;
}

// The first case has two faults, no patches and a tolerance of 0, and must report the missing
// patches. The other cases carry one fault each.
TEST(SplineSewing, RefusesInItsOrder) {
  std::vector<SplinePatch> bad_mults = cube_patches();
  // These add up to 7 where four cubic poles need 8. The message calls this patch "face 1", so
  // messages count from zero, while the face labels count from "Patch 1".
  bad_mults[1].v_mults = {3, 4};
  std::vector<SplinePatch> not_a_number = cube_patches();
  // The pole, knot and multiplicity counts still agree here, so the fault shows up in the
  // coordinates alone.
  not_a_number[4].poles[5].z = std::numeric_limits<double>::quiet_NaN();
  std::vector<SplinePatch> open_box = cube_patches();
  // Without the x = 1 side its four border edges have one face each, the 4 edges named in the last
  // case's message.
  open_box.pop_back();
  const struct {
    const char* name;
    std::vector<SplinePatch> patches;
    double tolerance;
    bool solid;
    KernelError::Kind kind;
    std::string_view key;
    std::string message;
  } cases[] = {
      {"no patches, tolerance 0", {}, 0.0, false, KernelError::Kind::invalid_argument,
       "kernel.no_faces_sew_into_solid_sheet", "there are no faces to sew into a sheet"},
      {"tolerance 0", cube_patches(), 0.0, true, KernelError::Kind::invalid_argument,
       "kernel.sewing_tolerance_must_more_zero", "the sewing tolerance must be more than zero"},
      {"multiplicities", bad_mults, 1e-6, true, KernelError::Kind::invalid_argument,
       "kernel.face_poles_knots_multiplicities_not_describe",
       "face 1's poles, knots and multiplicities do not describe one B-spline"},
      {"not a number", not_a_number, 1e-6, true, KernelError::Kind::invalid_argument,
       "kernel.face_poles_knots_multiplicities_not_describe",
       "face 4's poles, knots and multiplicities do not describe one B-spline"},
      {"closed as a sheet", cube_patches(), 1e-6, false, KernelError::Kind::result_invalid,
       "kernel.faces_close_up_no_edge_left",
       "the faces close up with no edge left open, so they make a solid rather than a sheet"},
      {"open as a solid", open_box, 1e-6, true, KernelError::Kind::result_invalid, "kernel.faces_leave_edge_s_open_they",
       "the faces leave 4 edges open, so they do not enclose a solid"},
  };
  for (const auto& c : cases) {
    KernelError error;
    const Solid made = sew_spline_patches(c.patches, c.tolerance, c.solid, error);
    EXPECT_TRUE(made.empty()) << c.name;
    EXPECT_EQ(error.kind, c.kind) << c.name;
    EXPECT_EQ(error.key, c.key) << c.name;
    EXPECT_EQ(error.message, c.message) << c.name;
  }
  // Asked to stop, it breaks off and makes nothing.
  std::stop_source asked;
  // The stop is requested before the call, so the outcome does not hang on timing. The patches and
  // tolerance are good, which leaves the stop as the reason for the empty result.
  asked.request_stop();
  KernelError stopped;
  EXPECT_TRUE(sew_patches_into_solid(cube_patches(), 1e-6, stopped, asked.get_token()).empty());
  EXPECT_EQ(stopped.kind, KernelError::Kind::failed);
  EXPECT_EQ(stopped.key, "kernel.operation_stopped_client_left");
}

TEST(SplineSewing, ASolidEnclosesAPositiveVolumeEitherWayItsFacesFaceWithFacesInPatchOrder) {
  for (const bool inside_out : {false, true}) {
    KernelError error;
    const Solid cube = sew_patches_into_solid(cube_patches(inside_out), 1e-6, error);
    ASSERT_FALSE(error.reports_failure()) << error.message;
    EXPECT_EQ(cube.shape.solidity(), Solidity::solid);
    EXPECT_EQ(cube.face_labels,
              (std::vector<std::string>{"Patch 1", "Patch 2", "Patch 3", "Patch 4", "Patch 5", "Patch 6"}));
    const MassProperties mass = mass_properties(cube.shape, error);
    // 2 x 2 x 2 with a plus sign for both facings: whichever way the patches point, the solid has
    // to come out with its material inside.
    EXPECT_NEAR(mass.volume, 8.0, 1e-9) << inside_out;
    EXPECT_NEAR(mass.area, 24.0, 1e-9);
    // Face i is patch i: its centre is the patch's middle.
    const std::vector<SplinePatch> patches = cube_patches(inside_out);
    // The first and last poles are opposite corners, so their mean is the centre: (-1, -1, -1) and
    // (1, 1, -1) give (0, 0, -1) for patch 0. The six centres all differ, so a face out of order
    // fails here.
    for (std::size_t i = 0; i < patches.size(); ++i) {
      const Face face = face_at(cube.shape, i, error);
      const Vec3& a = patches[i].poles.front();
      const Vec3& b = patches[i].poles.back();
      EXPECT_NEAR(face.centroid.x, (a.x + b.x) / 2, 1e-9) << i;
      EXPECT_NEAR(face.centroid.y, (a.y + b.y) / 2, 1e-9) << i;
      EXPECT_NEAR(face.centroid.z, (a.z + b.z) / 2, 1e-9) << i;
    }
    // Compared for equality, so the box may not carry a margin for the sewing tolerance.
    EXPECT_EQ(cube.bounds(), (Box{{-1, -1, -1}, {1, 1, 1}}));
  }
  // The open box is a sheet of five faces.
  std::vector<SplinePatch> open_box = cube_patches();
  open_box.pop_back();
  KernelError error;
  const Solid sheet = sew_patches_into_sheet(open_box, 1e-6, error);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  EXPECT_EQ(sheet.shape.solidity(), Solidity::sheet);
  EXPECT_EQ(sheet.shape.face_count(), 5u);
  // So is one face alone.
  const Solid one = sew_patches_into_sheet({cube_patches().front()}, 1e-6, error);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  EXPECT_EQ(one.shape.face_count(), 1u);
}

TEST(SplineSewing, TheBoxIsTheSurfacesOwnNotThePoles) {
  SplinePatch bump = flat_patch({0, 0, 0}, {3, 0, 0}, {3, 3, 0}, {0, 3, 0});
  for (int i : {1, 2}) {
    // These are poles 5, 6, 9 and 10. The twelve border poles stay at z = 0 and keep the rim flat,
    // while a box drawn round the poles would reach z = 1.
    for (int j : {1, 2}) bump.poles[i * 4 + j].z = 1.0;
  }
  KernelError error;
  const Solid sheet = sew_patches_into_sheet({bump}, 1e-6, error);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  const Box box = sheet.bounds();
  // At the middle the two inner Bernstein weights are 3/8 each way: (3/4)^2 of the raised poles.
  EXPECT_NEAR(box.max.z, 0.5625, 1e-9);
  EXPECT_NEAR(box.min.z, 0.0, 1e-9);
  EXPECT_NEAR(box.max.x, 3.0, 1e-9);
  // A bare split keeps the pole counts and meets in the middle.
  const BezierPatch piece{4, 4, bump.poles};
  // Direction 0 is u: the last row of the low half starts at index 3 * 4 = 12, and that pole must
  // equal the first pole of the high half.
  const auto [low, high] = split_bezier_patch(piece, 0);
  EXPECT_EQ(low.poles.size(), 16u);
  EXPECT_EQ(low.poles[12], high.poles[0]);
  // With nothing to measure the extent is plus infinity, not zero.
  EXPECT_EQ(bezier_extent({}, 0, 1.0), std::numeric_limits<double>::infinity());
}

TEST(SplineSewing, OurCubicEvaluationMatchesOpenCascadesOnTheSamePoles) {
  std::mt19937_64 engine(7);
  std::uniform_real_distribution<double> spread(-0.4, 0.4);
  for (std::uint64_t pass = 0; pass <= 3; ++pass) {
    mesh::FittedPatch patch;
    patch.knots = mesh::knot_ladder(pass);
    const int side = static_cast<int>(patch.side());
    // A gently waved grid, so that the point nearest one just off it is the one beneath it.
    for (int k = 0; k < side * side; ++k) {
      // Neighbouring poles are 2 apart and each moves by at most 0.4, so they stay at least 1.2
      // apart along their own grid direction and the patch cannot fold over itself.
      patch.poles.push_back({2.0 * (k / side) + spread(engine), 2.0 * (k % side) + spread(engine), spread(engine)});
    }
    TColgp_Array2OfPnt poles(1, side, 1, side);
    for (int i = 0; i < side; ++i) {
      for (int j = 0; j < side; ++j) {
        const Vec3& p = patch.pole(i, j);
        // Open CASCADE's arrays here count from 1, ours from 0.
        poles(i + 1, j + 1) = gp_Pnt(p.x, p.y, p.z);
      }
    }
    const int m = static_cast<int>(patch.knots.size());
    TColStd_Array1OfReal knots(1, m);
    TColStd_Array1OfInteger mults(1, m);
    for (int k = 0; k < m; ++k) {
      knots(k + 1) = patch.knots[k];
      // The multiplicities add up to 8 + (m - 2), and a cubic needs that to be side + 4, so side
      // has to be m + 2: 4 poles for 2 knots. The Geom_BSplineSurface constructor throws if the
      // counts disagree.
      mults(k + 1) = k == 0 || k == m - 1 ? 4 : 1;
    }
    const Handle(Geom_BSplineSurface) surface = new Geom_BSplineSurface(poles, knots, knots, mults, mults, 3, 3);
    for (double u : {0.0, 0.1, 0.25, 0.4, 0.5, 0.8, 0.9375, 1.0}) {
      for (double v : {0.0, 0.05, 0.5, 0.7, 1.0}) {
        gp_Pnt s;
        gp_Vec su, sv;
        surface->D1(u, v, s, su, sv);
        const mesh::PatchPoint ours = mesh::patch_derivatives(patch, u, v);
        const double expected[9] = {s.X(), s.Y(), s.Z(), su.X(), su.Y(), su.Z(), sv.X(), sv.Y(), sv.Z()};
        const double got[9] = {ours.s.x, ours.s.y, ours.s.z, ours.su.x, ours.su.y, ours.su.z, ours.sv.x, ours.sv.y, ours.sv.z};
        // The allowance grows with the value: 1e-12 near zero, about 1e-10 for a derivative of
        // 100.
        for (int k = 0; k < 9; ++k) EXPECT_NEAR(got[k], expected[k], 1e-12 * (1 + std::abs(expected[k]))) << pass;
        // A point just off the patch: our nearest-point distance from nearby parameters is Open CASCADE's.
        const gp_Vec normal = su.Crossed(sv);
        // A near-zero normal cannot be normalised, and on the border the shifted start below could
        // leave the patch: u = 1 would become 1.01 and v = 0 would become -0.01.
        if (normal.Magnitude() < 1e-6 || u == 0.0 || u == 1.0 || v == 0.0 || v == 1.0) continue;
        const gp_Pnt off = s.Translated(normal.Normalized() * 0.01);
        GeomAPI_ProjectPointOnSurf projection(off, surface);
        // LowerDistance throws when the projection found no point, so the test has to end here in
        // that case.
        ASSERT_GT(projection.NbPoints(), 0);
        // Starting 0.01 away in both parameters makes the routine search for the foot of the
        // normal instead of being handed it.
        const double ours_distance = mesh::patch_distance(patch, {off.X(), off.Y(), off.Z()}, u + 0.01, v - 0.01);
        EXPECT_NEAR(ours_distance, projection.LowerDistance(), 1e-9) << pass << " " << u << " " << v;
      }
    }
  }
}

}  // namespace
}  // namespace kelvo::kernel
