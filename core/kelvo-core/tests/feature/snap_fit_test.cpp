// A snap-fit grown from the top of a real box: the beam fused on where the face's long axis puts it
// or where it is sent, the window cut through a catch plate beside the hook, and each refusal found
// before anything would be changed.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "exact_bodies.hpp"
#include "feature/boolean_results.hpp"
#include "feature/joint_faces.hpp"
#include "feature/snap_fit.hpp"
#include "kernel/combine.hpp"

namespace kelvo::feature {
namespace {

using test::box_solid;
using test::solid_volume;

// A 40 x 10 x 5 base, the beam on its top face (z = 5), whose long axis runs along X: the hook points
// across it, along +Y. The beam is 10 long, 2 thick and 6 wide, its hook 1 proud with a 30 degree
// lead-in and a square catch, so the retaining face meets the beam 10 - sqrt(3) up.
struct SnapFitBench {
  kernel::Solid base = box_solid({0, 0, 0}, 40, 10, 5);
  SnapFitRequest request;

  explicit SnapFitBench(const kernel::Solid* catch_solid = nullptr) {
    kernel::KernelError error;
    const std::vector<PlanarFace> faces = list_planar_faces(base, error);
    for (const PlanarFace& face : faces) {
      if (face.normal.z > 0.5) {
        request.face_index = face.index;
        request.face_normal = face.normal;
        request.face_centroid = face.centroid;
      }
    }
    request.solid = &base;
    request.segments = 24;
    request.catch_solid = catch_solid;
    request.sizes = {.length = 10, .thickness = 2, .width = 6, .hook = 1, .insert_angle = 30, .retain_angle = 90,
                     .clearance = 0.2};
  }
};

constexpr double kBendLength = 10 - 1.7320508075688772;
// The beam's side: 2 x 10, and the hook's triangle, sqrt(3) along the beam and 1 proud.
constexpr double kBeamVolume = (2 * 10 + 1.7320508075688772 / 2) * 6;

TEST(SnapFit, TheBeamStandsAcrossTheFacesLongAxisOrWhereItIsSent) {
  SnapFitBench bench;
  const SnapFit fit = grow_snap_fit(bench.request);
  ASSERT_EQ(fit.status, SnapFitStatus::grown) << fit.error.message;
  EXPECT_EQ(fit.root, (Vec3{20, 5, 5}));
  EXPECT_EQ(fit.normal, (Vec3{0, 0, 1}));
  EXPECT_NEAR(fit.direction.y, 1, 1e-12);
  EXPECT_NEAR(fit.profile.bend_length, kBendLength, 1e-12);
  EXPECT_NEAR(solid_volume(fit.beam), kBeamVolume, 1e-6);
  EXPECT_NEAR(solid_volume(fit.grown), 2000 + kBeamVolume, 1e-6);
  kernel::KernelError error;
  EXPECT_EQ(result_solid_count(fit.grown, error), 1u);
  EXPECT_FALSE(fit.grown_history.faces.empty());
  EXPECT_TRUE(fit.cut.empty());

  // Sent a place and a direction: the direction is laid onto the face, the place onto its plane.
  bench.request.at = Vec3{8, 3, 40};
  bench.request.direction = Vec3{-2, 0, 7};
  const SnapFit turned = grow_snap_fit(bench.request);
  ASSERT_EQ(turned.status, SnapFitStatus::grown) << turned.error.message;
  EXPECT_NEAR(turned.root.x, 8, 1e-12);
  EXPECT_NEAR(turned.root.y, 3, 1e-12);
  EXPECT_NEAR(turned.root.z, 5, 1e-12);
  EXPECT_NEAR(turned.direction.x, -1, 1e-12);
  EXPECT_NEAR(turned.direction.z, 0, 1e-12);
  // Its width runs along Y, and its hook stands 1 proud of its side at x 7.
  const Box beam = kernel::bounding_box_or_zero(turned.beam.shape);
  EXPECT_NEAR(beam.min.x, 6, 1e-6);
  EXPECT_NEAR(beam.max.x, 9, 1e-6);
  EXPECT_NEAR(beam.min.y, 0, 1e-6);
  EXPECT_NEAR(beam.max.y, 6, 1e-6);
}

TEST(SnapFit, TheWindowIsCutThroughTheCatchPlateBesideTheHook) {
  // A plate beside the hook, 3 thick, standing 12 to 16 high: the window runs through it from the
  // retaining face's foot less the clearance to the tip and the clearance, 6 + 2 x 0.2 wide.
  const kernel::Solid plate = box_solid({10, 6, 12}, 20, 3, 4);
  SnapFitBench bench(&plate);
  const SnapFit fit = grow_snap_fit(bench.request);
  ASSERT_EQ(fit.status, SnapFitStatus::grown) << fit.error.message;
  const double window_height = 5 + 10.2 - (5 + kBendLength - 0.2);
  EXPECT_NEAR(solid_volume(fit.cut), 240 - 3 * window_height * 6.4, 1e-6);
  kernel::KernelError error;
  EXPECT_EQ(result_solid_count(fit.cut, error), 1u);
  EXPECT_FALSE(fit.cut_history.faces.empty());
  EXPECT_NEAR(solid_volume(fit.grown), 2000 + kBeamVolume, 1e-6);
}

TEST(SnapFit, EachRefusalIsFoundBeforeAnythingIsJoined) {
  const kernel::Solid behind = box_solid({10, -5, 12}, 20, 3, 4);      // on the side the hook turns from
  const kernel::Solid above = box_solid({10, 6, 20}, 20, 3, 4);        // beside it, but above the window
  const kernel::Solid inside = box_solid({18, 6, 13.5}, 4, 3, 1.5);    // wholly in the window
  const kernel::Solid strip = box_solid({10, 6, 13.5}, 20, 3, 1.5);    // across it, within its height
  struct Case {
    const char* what;
    void (*change)(SnapFitRequest&);
    const kernel::Solid* catch_solid;
    SnapFitStatus status;
  };
  const Case cases[] = {
      {"a hook whose lead-in takes the whole beam", [](SnapFitRequest& r) { r.sizes.hook = 6; }, nullptr,
       SnapFitStatus::beam_too_short},
      {"a face the body does not have", [](SnapFitRequest& r) { r.face_index = 99; }, nullptr,
       SnapFitStatus::face_not_in_body},
      {"a direction along the face's normal", [](SnapFitRequest& r) { r.direction = Vec3{0, 0, -3}; }, nullptr,
       SnapFitStatus::direction_out_of_face},
      {"a footprint over the face's end", [](SnapFitRequest& r) { r.at = Vec3{38, 5, 5}; }, nullptr,
       SnapFitStatus::footprint_off_face},
      {"a catch behind the hook", [](SnapFitRequest&) {}, &behind, SnapFitStatus::window_misses_catch},
      {"a catch above the window", [](SnapFitRequest&) {}, &above, SnapFitStatus::window_misses_catch},
      {"a catch wholly in the window", [](SnapFitRequest&) {}, &inside, SnapFitStatus::window_leaves_nothing},
      {"a catch the window parts", [](SnapFitRequest&) {}, &strip, SnapFitStatus::window_severs_catch},
  };
  for (const Case& c : cases) {
    SnapFitBench bench(c.catch_solid);
    c.change(bench.request);
    const SnapFit fit = grow_snap_fit(bench.request);
    EXPECT_EQ(fit.status, c.status) << c.what << ": " << fit.error.message;
    EXPECT_TRUE(fit.grown.empty()) << c.what;
    if (c.status == SnapFitStatus::beam_too_short) {
      EXPECT_NEAR(fit.profile.needed, 6 * std::sqrt(3.0), 1e-12);
    }
    if (c.status == SnapFitStatus::footprint_off_face) {
      EXPECT_GT(fit.off_face.x, 40) << "the first sample off the face lies past its end";
      EXPECT_NEAR(fit.off_face.z, 5, 1e-12);
    }
    if (c.status == SnapFitStatus::window_severs_catch) {
      EXPECT_EQ(fit.catch_pieces, 2u);
    }
  }

  // A beam from the lower of two solids of one body that reaches the upper would join them.
  SnapFitBench bench;
  kernel::KernelError error;
  bench.base = kernel::combine(box_solid({0, 0, 0}, 10, 10, 10), box_solid({0, 0, 15}, 10, 10, 10),
                               kernel::combine_fuse, error, nullptr);
  ASSERT_EQ(result_solid_count(bench.base, error), 2u);
  for (const PlanarFace& face : list_planar_faces(bench.base, error)) {
    if (face.normal.z > 0.5 && std::abs(face.centroid.z - 10) < 1e-9) {
      bench.request.face_index = face.index;
      bench.request.face_normal = face.normal;
      bench.request.face_centroid = face.centroid;
    }
  }
  bench.request.sizes = {.length = 20, .thickness = 2, .width = 3, .hook = 0.5};
  EXPECT_EQ(grow_snap_fit(bench.request).status, SnapFitStatus::beam_stands_apart);
  bench.request.sizes.length = 4;
  EXPECT_EQ(grow_snap_fit(bench.request).status, SnapFitStatus::grown);
}

}  // namespace
}  // namespace kelvo::feature
