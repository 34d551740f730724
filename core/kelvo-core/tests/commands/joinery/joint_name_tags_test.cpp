// The tags a joint's tools leave on the faces, edges and vertices they make: the element's key
// where it has one, else its kind and index, then the part of the joint it belongs to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "joinery_commands.hpp"
#include "kernel/primitives.hpp"

namespace kelvo::bus {
namespace {

using Tags = std::vector<std::vector<std::string>>;

TEST(JointNameTags, ByKeyWhereThereIsOneElseByKindAndIndex) {
  EXPECT_EQ(joint_name_tags("finger-socket", {"Top", "Side", ""}, 4, "face", "finger:socket"),
            (Tags{{"finger-socket-Top", "finger:socket"},
                  {"finger-socket-Side", "finger:socket"},
                  {"finger-socket-face:2", "finger:socket"},
                  {"finger-socket-face:3", "finger:socket"}}));
  EXPECT_EQ(joint_name_tags("dovetail-tail", {}, 8, "edge", "dovetail:tail")[7],
            (std::vector<std::string>{"dovetail-tail-edge:7", "dovetail:tail"}));
  EXPECT_TRUE(joint_name_tags("dowel", {"Side"}, 0, "face", "dowel:000000").empty());
}

TEST(ToolNameTags, EveryFaceEdgeAndVertexOfTheTool) {
  kernel::KernelError error;
  const kernel::Solid cylinder = kernel::make_cylinder({0, 0, 0}, 2, 5, error);
  ASSERT_FALSE(error.reports_failure());
  const ElementTags keyed = tool_name_tags(cylinder, true, "dowel", "dowel:000001");
  ASSERT_EQ(keyed.faces.size(), cylinder.shape.face_count());
  EXPECT_EQ(keyed.edges.size(), cylinder.shape.edge_count());
  EXPECT_EQ(keyed.vertices.size(), cylinder.shape.vertex_count());
  for (std::size_t i = 0; i < keyed.faces.size(); ++i) {
    EXPECT_EQ(keyed.faces[i], (std::vector<std::string>{"dowel-" + cylinder.face_labels[i], "dowel:000001"}));
  }
  EXPECT_EQ(keyed.vertices.back()[0], "dowel-vertex:" + std::to_string(keyed.vertices.size() - 1));
  EXPECT_EQ(tool_name_tags(cylinder, false, "dowel", "dowel:000001").faces[0][0], "dowel-face:0");
}

}  // namespace
}  // namespace kelvo::bus
