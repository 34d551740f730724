// body.from_mesh in process where the bus cannot reach: a mesh body holding a coordinate that is
// not a number, which JSON cannot carry, and the tolerance as its refusals write it.
#include <gtest/gtest.h>

#include <limits>

#include "document/body_creation.hpp"
#include "document/document.hpp"
#include "geometry_family.hpp"

namespace kelvo::bus::test {
namespace body_from_mesh_test {

struct FromMesh : GeometryFamily {
  void add_mesh(mesh::Triangles triangles) {
    doc::BodyDraft draft;
    draft.shape_text = "scan";
    draft.mesh = std::move(triangles);
    document().create_body(std::move(draft));
  }
};

TEST_F(FromMesh, ACornerThatIsNotANumberIsRefusedBeforeTheFit) {
  mesh::Triangles tetrahedron{{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, std::numeric_limits<double>::quiet_NaN()},
                              {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3}};
  add_mesh(tetrahedron);
  const Outcome refused = run("body.from_mesh", {{"body", "bd:1"}});
  ASSERT_FALSE(refused.ok);
  EXPECT_EQ(refused.error.code, ErrorCode::result_invalid);
  EXPECT_EQ(refused.error.messageMark->id, "body.from_mesh.not_finite");
  EXPECT_EQ(refused.error.entities, std::vector<std::string>{"bd:1"});
  EXPECT_EQ(document().bodies().size(), 1u);
}

TEST_F(FromMesh, RefusalsWriteTheToleranceInMillimetresWithoutTrailingZeros) {
  // A ring: curved in places that no cylinder, cone or sphere fits.
  ASSERT_TRUE(run("body.torus", {{"majorRadius", 10}, {"minorRadius", 3}}).ok);
  ASSERT_TRUE(run("body.to_mesh", {{"body", "bd:1"}, {"tolerance", 0.01}, {"angularTolerance", 10}}).ok);
  for (const auto& [tolerance, text] : std::vector<std::pair<double, std::string>>{{0.125, "0.125 mm"}, {0.5, "0.5 mm"}}) {
    const Outcome refused = run("body.from_mesh", {{"body", "bd:2"}, {"tolerance", tolerance}});
    ASSERT_FALSE(refused.ok) << tolerance;
    EXPECT_EQ(refused.error.messageArgs["tolerance"], text);
  }
}

}  // namespace body_from_mesh_test
}  // namespace kelvo::bus::test
