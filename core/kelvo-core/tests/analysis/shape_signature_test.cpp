// Shape signatures of real bodies and of triangle sets: the generator's published outputs, what
// moving, turning and scaling leave alone, the figures the command quotes, and every way a body
// ends up without a signature.
#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <gp_Pnt.hxx>

#include <cmath>
#include <memory>
#include <numeric>

#include "analysis/shape_signature.hpp"
#include "document/document.hpp"
#include "kernel/export_meshing.hpp"
#include "test_shapes.hpp"

namespace kelvo::analysis {
namespace {

namespace kt = kernel::test;

std::shared_ptr<const kernel::Solid> solid_of(TopoDS_Shape shape) {
  return std::make_shared<const kernel::Solid>(kt::wrapped(std::move(shape)));
}

ShapeSignature signature_of(TopoDS_Shape shape) {
  doc::Body body;
  body.id = "bd:1";
  body.set_brep(solid_of(std::move(shape)));
  return shape_signature(body);
}

// A body without a signature fails the check but yields an empty descriptor, so the calling test
// runs on to its other expectations.
ShapeDescriptor descriptor_of(TopoDS_Shape shape) {
  ShapeSignature signature = signature_of(std::move(shape));
  EXPECT_TRUE(signature.ok()) << signature.reason;
  return signature.descriptor.value_or(ShapeDescriptor{});
}

// Tests call this more than once and compare the results bit for bit, so meshing the box again
// must give the same triangles in the same order.
mesh::Triangles box_mesh() {
  kernel::KernelError error;
  return kernel::to_mesh(kt::body(kt::box_shape(20, 10, 5)), 0.05, 20, error).mesh;
}

// Every position turned by the rotation about `axis` (unit) through `angle`, scaled, then moved.
mesh::Triangles carried(mesh::Triangles mesh, double angle, double scale, Vec3 shift) {
  // The rotation formula below keeps lengths only for a unit axis: 0.1296 + 0.2304 + 0.64 = 1.
  const Vec3 k{0.36, 0.48, 0.8};
  const double c = std::cos(angle), s = std::sin(angle);
  for (std::size_t i = 0; i < mesh.positions.size(); i += 3) {
    // The old position is copied first, because each new coordinate needs all three old ones and
    // the writes below replace them one by one. The triangles are left as they are, so sampling
    // visits them in the same order.
    const Vec3 p{mesh.positions[i], mesh.positions[i + 1], mesh.positions[i + 2]};
    const double dot = k.x * p.x + k.y * p.y + k.z * p.z;
    const Vec3 cross{k.y * p.z - k.z * p.y, k.z * p.x - k.x * p.z, k.x * p.y - k.y * p.x};
    mesh.positions[i] = scale * (p.x * c + cross.x * s + k.x * dot * (1 - c)) + shift.x;
    mesh.positions[i + 1] = scale * (p.y * c + cross.y * s + k.y * dot * (1 - c)) + shift.y;
    mesh.positions[i + 2] = scale * (p.z * c + cross.z * s + k.z * dot * (1 - c)) + shift.z;
  }
  return mesh;
}

ShapeDescriptor d2_of(const mesh::Triangles& mesh) {
  std::optional<ShapeDescriptor> descriptor = d2_signature(mesh.positions, mesh.triangles);
  EXPECT_TRUE(descriptor.has_value());
  return descriptor.value_or(ShapeDescriptor{});
}

// The recipe written out plainly, one point, one pair and one bin at a time.
ShapeDescriptor plain_d2(const mesh::Triangles& mesh) {
  const auto& p = mesh.positions;
  const auto& t = mesh.triangles;
  // Triangles index points and points are flat triples: axis 2 of corner 1 of triangle 2 is p[3 *
  // t[7] + 2].
  const auto corner = [&](std::size_t triangle, int which, int axis) { return p[3 * t[3 * triangle + which] + axis]; };
  std::vector<double> cumulative;
  double total = 0;
  for (std::size_t i = 0; i < t.size() / 3; ++i) {
    double u[3], v[3];
    for (int a = 0; a < 3; ++a) u[a] = corner(i, 1, a) - corner(i, 0, a), v[a] = corner(i, 2, a) - corner(i, 0, a);
    const double cx = u[1] * v[2] - u[2] * v[1], cy = u[2] * v[0] - u[0] * v[2], cz = u[0] * v[1] - u[1] * v[0];
    // Half the length of the cross product is the triangle's area. `cumulative` holds the running
    // totals, so a triangle owns a stretch of [0, total] as long as its area.
    total += 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
    cumulative.push_back(total);
  }
  SplitMix64 generator(shape_seed);
  std::vector<std::array<double, 3>> points;
  // `j` lives outside the loop because the targets never fall as k grows, so the search resumes
  // where the last point left it.
  std::size_t j = 0;
  for (std::size_t k = 0; k < 1024; ++k) {
    // Three draws for each point, in this order. Swapping them, or skipping one, would shift every
    // later point and break the exact comparison with d2_signature.
    const double r0 = generator.uniform(), r1 = generator.uniform(), r2 = generator.uniform();
    // Point k falls in the k-th of 1024 equal slices of the area: for an area of 700, k = 512 and
    // r0 = 0.5 give about 350.34. The bound on `j` below keeps to the last triangle should
    // rounding carry a target past the final total.
    const double target = (r0 + double(k)) / 1024 * total;
    while (j + 1 < cumulative.size() && target > cumulative[j]) ++j;
    // The square root spreads points evenly over the triangle; using r1 itself would crowd them at
    // corner 0. With r1 = 0.25 and r2 = 0.5 the corner weights are 0.5, 0.25 and 0.25, which sum
    // to 1.
    const double h = std::sqrt(r1);
    std::array<double, 3> point;
    for (int a = 0; a < 3; ++a) point[a] = (1 - h) * corner(j, 0, a) + h * (1 - r2) * corner(j, 1, a) + h * r2 * corner(j, 2, a);
    points.push_back(point);
  }
  std::vector<double> distances;
  double sum = 0;
  // Each pair is taken once: 1024 * 1023 / 2 = 523776. The order matters too, since adding the
  // same distances in another order can change the last bits of the mean.
  for (std::size_t a = 0; a < 1023; ++a) {
    for (std::size_t b = a + 1; b < 1024; ++b) {
      const double dx = points[b][0] - points[a][0], dy = points[b][1] - points[a][1], dz = points[b][2] - points[a][2];
      distances.push_back(std::sqrt(dx * dx + dy * dy + dz * dz));
      sum += distances.back();
    }
  }
  ShapeDescriptor made;
  made.mean_distance = sum / 523776;
  made.area = total;
  // Bins are measured in mean distances, so this has to wait until the sum is complete. A distance
  // equal to the mean gives 1 / 0.09375 = 10.67, bin 10. The 32 bins end at three means, and
  // anything farther is held in bin 31.
  for (const double d : distances) made.histogram[std::min<std::size_t>(std::size_t(d / made.mean_distance / 0.09375), 31)] += 1;
  for (double& fraction : made.histogram) fraction /= 523776;
  return made;
}

TEST(ShapeSignature, TheGeneratorGivesThePublishedOutputs) {
  SplitMix64 zero(0);
  EXPECT_EQ(zero.next(), 0xe220a8397b1dcdafull);
  EXPECT_EQ(zero.next(), 0x6e789e6aa1b965f4ull);
  EXPECT_EQ(zero.next(), 0x06c45d188009454full);
  SplitMix64 seeded(shape_seed);
  EXPECT_EQ(seeded.next(), 0x92e7443d6bf2689bull);
  EXPECT_EQ(seeded.next(), 0xfabae8371f10144eull);
  EXPECT_EQ(seeded.next(), 0xf6c9ca94bd353610ull);
  // A fresh generator starts the sequence again, so these are the three outputs above as fractions
  // of 2^64: 0x92e7... becomes 0.5738...
  SplitMix64 uniforms(shape_seed);
  EXPECT_EQ(uniforms.uniform(), 0.5738413476901286);
  EXPECT_EQ(uniforms.uniform(), 0.9794144758771497);
  EXPECT_EQ(uniforms.uniform(), 0.9640165913708258);
}

TEST(ShapeSignature, TheSchemeNamesTheRecipeAndEndsWithTheBuild) {
  // The index answers only entries filed under the same scheme, so a change to this text sets
  // every stored signature aside.
  EXPECT_EQ(shape_scheme("1.1.0+12.gabc"), "d2 1024 32 3 7b3e91d4a65f2c08 mesh 0.005 0.01 20 build 1.1.0+12.gabc");
  EXPECT_EQ(shape_point_pairs, 523776u);
}

TEST(ShapeSignature, MovingTurningAndScalingLeaveTheHistogram) {
  const mesh::Triangles mesh = box_mesh();
  const ShapeDescriptor original = d2_of(mesh);
  EXPECT_NEAR(std::accumulate(original.histogram.begin(), original.histogram.end(), 0.0), 1.0, 1e-12);

  const ShapeDescriptor moved = d2_of(carried(mesh, 0.7, 1, {12.5, -3, 7}));
  // A single pair crossing a bin edge would move a fraction by 1/523776, about 2e-6, so this
  // tolerance lets no pair change its bin.
  for (std::size_t bin = 0; bin < shape_bins; ++bin) EXPECT_NEAR(moved.histogram[bin], original.histogram[bin], 1e-12);
  EXPECT_NEAR(moved.mean_distance, original.mean_distance, 1e-9);
  EXPECT_NEAR(moved.area, original.area, 1e-9);

  // With angle 0 the rotation does nothing, which leaves the scaling alone to be tested.
  const ShapeDescriptor scaled = d2_of(carried(mesh, 0, 3, {}));
  for (std::size_t bin = 0; bin < shape_bins; ++bin) EXPECT_NEAR(scaled.histogram[bin], original.histogram[bin], 0.01);
  EXPECT_NEAR(scaled.mean_distance / original.mean_distance, 3, 0.03);

  // The same triangles give the same bits as the recipe written out plainly, and the distance
  // between them is exactly nothing.
  EXPECT_EQ(original, plain_d2(mesh));
  // Both sides take the moved mesh: its rounding differs from the original's, so bits can be
  // compared only between two runs on the same positions.
  EXPECT_EQ(d2_of(carried(mesh, 0.7, 1, {12.5, -3, 7})), plain_d2(carried(mesh, 0.7, 1, {12.5, -3, 7})));
  EXPECT_EQ(d2_distance(original, d2_of(mesh)), 0.0);
}

TEST(ShapeSignature, DistancesMatchTheQuotedFiguresAndAreSymmetric) {
  const ShapeDescriptor cube = descriptor_of(kt::box_shape(10, 10, 10));
  const ShapeDescriptor big_cube = descriptor_of(kt::box_shape(30, 30, 30, gp_Pnt(-40, 5, 2)));
  const ShapeDescriptor ball = descriptor_of(kt::sphere_shape(6.2));
  const ShapeDescriptor bar = descriptor_of(kt::box_shape(100, 10, 10));
  // The second cube is three times as large and sits elsewhere, but distances are counted in
  // means, so only the mean tells the two apart.
  EXPECT_LT(d2_distance(cube, big_cube), 0.001);
  EXPECT_NEAR(big_cube.mean_distance / cube.mean_distance, 3, 0.03);
  EXPECT_NEAR(d2_distance(cube, ball), 0.016, 0.005);
  EXPECT_NEAR(d2_distance(cube, bar), 0.27, 0.03);
  // The first pair names its type so that the list's element type can be deduced; the plain braces
  // after it rely on that.
  for (const auto& [p, q] : {std::pair{cube, ball}, {cube, bar}, {ball, bar}}) {
    EXPECT_EQ(d2_distance(p, q), d2_distance(q, p));
    EXPECT_LT(d2_distance(p, q), 3);
  }
}

TEST(ShapeSignature, TriangleSetsWithoutASurfaceHaveNoSignature) {
  struct Case {
    const char* what;
    std::vector<double> positions;
    std::vector<std::uint32_t> triangles;
  };
  const std::vector<double> square = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  // The square's corners are 0 to 3, so index 4 is one too far. That set and the partial triple
  // both begin with a good triangle and are still refused whole.
  const Case cases[] = {
      {"no triangles", square, {}},
      {"an index past the last position", square, {0, 1, 2, 0, 2, 4}},
      {"only zero-area triangles", square, {0, 1, 1, 2, 2, 2}},
      {"a partial triple", square, {0, 1, 2, 3}},
      {"non-finite corners only", {0, 0, 0, INFINITY, 0, 0, 0, 1, 0}, {0, 1, 2}},
  };
  for (const Case& c : cases) EXPECT_FALSE(d2_signature(c.positions, c.triangles)) << c.what;

  // One triangle holds every point; a non-finite triangle beside it is never chosen.
  const std::optional<ShapeDescriptor> single = d2_signature(square, std::vector<std::uint32_t>{0, 1, 2});
  ASSERT_TRUE(single);
  // A right triangle with legs of 1 has area 0.5, and no two of its points lie farther apart than
  // its long side, the root of 2.
  EXPECT_DOUBLE_EQ(single->area, 0.5);
  EXPECT_LT(single->mean_distance, std::sqrt(2.0));
  std::vector<double> with_bad = square;
  // The added point makes index 4 valid, so the set is not refused as it was above. The triangle
  // using it must add no area and leave the draws unchanged for the results to be equal.
  with_bad.insert(with_bad.end(), {NAN, 0, 0});
  EXPECT_EQ(d2_signature(with_bad, std::vector<std::uint32_t>{0, 1, 2, 0, 4, 2}), single);
}

TEST(ShapeSignature, FarPointsLandInTheLastBin) {
  // A big square at the origin and a tiny one far off: the few points out there lie more than three
  // mean distances from the rest.
  const std::vector<double> positions = {0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0,
                                         1000, 0, 0, 1001, 0, 0, 1001, 1, 0, 1000, 1, 0};
  // The squares have areas 100 and 1, so about 10 of the 1024 points fall on the small one. Pairs
  // across the gap are about 2% of all and bring the mean to roughly 24, which puts them some 40
  // means apart.
  const std::vector<std::uint32_t> triangles = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
  const std::optional<ShapeDescriptor> descriptor = d2_signature(positions, triangles);
  ASSERT_TRUE(descriptor);
  EXPECT_GT(descriptor->histogram[31], 0);
  EXPECT_NEAR(std::accumulate(descriptor->histogram.begin(), descriptor->histogram.end(), 0.0), 1.0, 1e-12);
}

TEST(ShapeSignature, EachKindOfBodyHasASignatureOrSaysWhyNot) {
  EXPECT_TRUE(signature_of(kt::sheet_shape(10)).ok());
  EXPECT_TRUE(signature_of(kt::box_shape(1, 0.5, 0.5)).ok());  // under 2 mm across: meshed at the floor
  // A wire has edges but no face, so there is no surface to place points on.
  EXPECT_EQ(signature_of(kt::circle_wire(gp_Ax2(), 5)).reason, "curve");

  doc::Body shapeless;
  EXPECT_EQ(shape_signature(shapeless).reason, "representation");
  doc::Body cage;
  cage.set_subdiv(doc::Cage{});
  EXPECT_EQ(shape_signature(cage).reason, "representation");
  doc::Body field;
  field.set_field({});
  EXPECT_EQ(shape_signature(field).reason, "representation");

  doc::Body scan;
  scan.set_mesh(box_mesh());
  const ShapeSignature from_mesh = shape_signature(scan);
  ASSERT_TRUE(from_mesh.ok());
  // A mesh body is sampled as it stands: any meshing step in between could change the triangles
  // and break this equality.
  EXPECT_EQ(*from_mesh.descriptor, d2_of(box_mesh()));
  // An empty mesh is still a mesh, so the reason is the lack of a surface and not the
  // representation.
  scan.set_mesh({});
  EXPECT_EQ(shape_signature(scan).reason, "noSurface");
}

TEST(ShapeSignature, CandidatesFollowTheDocumentLeavingOutOneBody) {
  // Bodies are numbered as they are created: the box is bd:1, the wire bd:2 and the sphere bd:3.
  doc::Document document("Part", "mm");
  for (const TopoDS_Shape& shape :
       std::vector<TopoDS_Shape>{kt::box_shape(10, 10, 10), kt::circle_wire(gp_Ax2(), 5), kt::sphere_shape(3)}) {
    doc::BodyDraft draft;
    draft.shape_text = "part";
    draft.shape = solid_of(shape);
    draft.face_names = draft.shape->face_labels;
    draft.command = "test";
    document.create_body(std::move(draft));
  }
  // An empty id leaves nobody out. The wire stays in the list with its reason, so that a search
  // can report it as not compared.
  const std::vector<ShapeCandidate> all = body_candidates(document, "");
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].body, "bd:1");
  EXPECT_EQ(all[0].index, 1u);
  EXPECT_EQ(all[0].name, document.find(doc::BodyNumber{1})->name);
  EXPECT_TRUE(all[0].descriptor);
  EXPECT_EQ(all[1].reason, "curve");
  EXPECT_FALSE(all[1].descriptor);
  // Leaving out the middle body does not renumber the rest: the sphere is still bd:3.
  const std::vector<ShapeCandidate> others = body_candidates(document, "bd:2");
  ASSERT_EQ(others.size(), 2u);
  EXPECT_EQ(others[0].body, "bd:1");
  EXPECT_EQ(others[1].body, "bd:3");
  // An id that no body has is no error and leaves out nothing.
  EXPECT_EQ(body_candidates(document, "bd:9").size(), 3u);
}

}  // namespace
}  // namespace kelvo::analysis
