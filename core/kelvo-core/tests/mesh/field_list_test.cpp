// A field's node list: the checks refuse the first thing wrong with a list, naming the node, and the
// kinds' words.
#include <gtest/gtest.h>

#include <cmath>

#include "mesh/field_list.hpp"

namespace kelvo::field {
namespace {

// Node lists are built in memory and run through the checker, and its finding is flattened to one
// string, so a single comparison pins both the rule that fired and the node it blames. A list
// without faults flattens to "none". The second test pins the kind table's articles and number
// counts, and the short text a number is printed as.
TEST(FieldNodeList, ChecksOfAListBuiltInProcess) {
  const auto problem = [](std::vector<Node> nodes) {
    const std::optional<FieldProblem> found = check_field_nodes(nodes);
    return found ? found->message_id + "@" + std::to_string(found->node) : std::string("none");
  };
  const Node ball{FieldNodeKind::sphere, {0, 0, 0, 1}, {}, nullptr};
  // 257 nodes are indexed 0 to 256, so the finding names the last of them and not the list as a
  // whole.
  std::vector<Node> many(257, ball);
  EXPECT_EQ(problem(many), "field_check.too_many@256");
  EXPECT_EQ(problem({{FieldNodeKind::sphere, {0, 0, 1}, {}, nullptr}}), "field_check.number_count@0");
  // Skeleton numbers come in groups of four. Five fail the stride; four pass it but make a single
  // point, which the next line refuses under its own message.
  EXPECT_EQ(problem({{FieldNodeKind::skeleton, {0, 0, 0, 1, 1}, {}, nullptr}}), "field_check.skeleton_stride@0");
  EXPECT_EQ(problem({{FieldNodeKind::skeleton, {0, 0, 0, 1}, {}, nullptr}}), "field_check.skeleton_points@0");
  EXPECT_EQ(problem({{FieldNodeKind::sphere, {0, 0, 0, std::nan("")}, {}, nullptr}}), "field_check.not_finite@0");
  EXPECT_EQ(problem({{FieldNodeKind::sphere, {0, 0, 0, 1}, {0}, nullptr}}), "field_check.shape_inputs@0");
  // A node may be named twice, by one operation or by several.
  EXPECT_EQ(problem({ball, {FieldNodeKind::union_of, {0}, {0, 0}, nullptr}, {FieldNodeKind::union_of, {0}, {0, 1}, nullptr}}),
            "none");
}

TEST(FieldNodeList, KindTableWords) {
  EXPECT_EQ(kind_table().size(), 16u);
  for (const auto& [type, article] : std::vector<std::pair<const char*, const char*>>{
           {"intersect", "an"}, {"offset", "an"}, {"octetLattice", "an"}, {"union", "a"}, {"box", "a"}}) {
    EXPECT_EQ(article_of(type), article) << type;
  }
  EXPECT_EQ(expected_number_count(FieldNodeKind::box), 7u);
  EXPECT_EQ(expected_number_count(FieldNodeKind::bcc_lattice), 9u);
  EXPECT_EQ(expected_number_count(FieldNodeKind::shell), 1u);
  EXPECT_EQ(field_number_text(2.5), "2.5");
  EXPECT_EQ(field_number_text(3), "3");
  // Tiny values of either sign print as a plain 0, with no exponent and no minus sign.
  EXPECT_EQ(field_number_text(0.0000001), "0");
  EXPECT_EQ(field_number_text(-0.0000001), "0");
}

}  // namespace
}  // namespace kelvo::field
