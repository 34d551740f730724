/*
 * Exercises the checks made on fillet and chamfer input before any blend is built. The operand
 * checks need the shape, since they compare edge indices with its edge count, and also look at
 * sizes and repeats; validate_radius_laws sees only the edge list and judges whether each edge
 * states its size in one consistent way. Each returns a bool and, on failure, fills the error with
 * a key, arguments and message for the first problem found. The tables pin the key and arguments,
 * and one test pins the wording.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <gp_Circ.hxx>

#include <limits>
#include <tuple>

#include "kernel/blend_operands.hpp"
#include "kelvo/messages.hpp"
#include "shape_probes.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using test::kNaN;

// A constant radius with no stops. Entries with stops are written out in the tables.
FilletEdge round_of(std::uint64_t edge, double radius) { return {edge, radius, {}}; }
// The second setback defaults to a valid size, so a case that gives only the first is refused for
// some other reason.
SetbackChamfer cut_of(std::uint64_t edge, double first, double second = 1.0) {
  return {edge, first, second};
}

// The arguments are compared whole, so an extra or missing one fails the case as well.
struct OperandCase {
  const char* name;
  std::vector<FilletEdge> edges;
  const char* key;  // nullptr: the checks pass
  json arguments;
};

// Several cases hold two faults to fix which one wins. The cube has 12 edges, so index 11 passes
// and 12 does not. With edges 3, 40, 3 the index 40 is reported, not the repeat; with a constant
// radius of 0 beside a NaN stop, the minimum is reported, not the NaN. An edge with neither radius
// nor stops passes here, because validate_radius_laws is the check that refuses it.
TEST(BlendOperands, FilletChecksStopAtTheFirstFailure) {
  const std::vector<OperandCase> cases = {
      {"in range, once each", {round_of(0, 1), round_of(11, 2)}, nullptr, {}},
      {"no edges", {}, "kernel.blend_needs_least_one_edge_none_named", {{"kind", "fillet"}}},
      {"index equal to the count",
       {round_of(12, 1)},
       "kernel.body_only_edges_no_edge_index_2",
       {{"edges", 12}, {"index", 12}}},
      {"a repeat",
       {round_of(3, 1), round_of(5, 1), round_of(3, 1)},
       "kernel.edge_named_twice_blend_once",
       {{"edge", 3}, {"kind", "fillet"}}},
      {"a bad size before the repeat",
       {round_of(3, 0), round_of(3, 1)},
       "kernel.must_be_at_least_minimum_feature",
       {{"what", "fillet_radius"}, {"minimum", "1e-06"}}},
      {"out of range and a repeat",
       {round_of(3, 1), round_of(40, 1), round_of(3, 1)},
       "kernel.body_only_edges_no_edge_index_2",
       {{"edges", 12}, {"index", 40}}},
      {"the constant radius before the stops' radii",
       {{2, 0.0, {{0.0, 1.0}, {1.0, kNaN}}}},
       "kernel.must_be_at_least_minimum_feature",
       {{"what", "fillet_radius"}, {"minimum", "1e-06"}}},
      {"a stop radius after a good constant radius",
       {{2, 1.0, {{0.0, 1.0}, {1.0, kNaN}}}},
       "kernel.must_be_finite_millimetres",
       {{"what", "fillet_radius"}}},
      {"no radius and no stops", {{2, std::nullopt, {}}}, nullptr, {}},
  };
  for (const OperandCase& c : cases) {
    SCOPED_TRACE(c.name);
    KernelError error;
    const bool passed = check_fillet_operands(test::ten_mm_cube().shape, c.edges, kFilletBlend, error);
    EXPECT_EQ(passed, c.key == nullptr);
    if (c.key == nullptr) {
      EXPECT_FALSE(error.reports_failure()) << error.message;
      // A passing case has no key, so there is nothing further to compare.
      continue;
    }
    EXPECT_EQ(error.key, c.key);
    EXPECT_EQ(message_arguments_json(error.arguments), c.arguments);
    EXPECT_EQ(error.kind, KernelError::Kind::failed);
  }
}

TEST(BlendOperands, MessagesChooseTheirWordsByOperationAndCount) {
  KernelError missing_body;
  // The edge list is empty too, so this also fixes the order: the missing body is reported before
  // the missing edges.
  EXPECT_FALSE(check_fillet_operands(Shape{}, {}, kFilletBlend, missing_body));
  EXPECT_EQ(missing_body.key, "kernel.blend_needs_solid_body_no_geometry");
  EXPECT_EQ(missing_body.message, "a fillet needs a solid to round and this body has no geometry");

  KernelError plural;
  check_fillet_operands(test::ten_mm_cube().shape, {round_of(12, 1)}, kFilletBlend, plural);
  EXPECT_THAT(plural.message, ::testing::StartsWith("that body has only 12 edges, so there is no edge at index 12."));

  // A full circle is a shape with a single edge, which brings out the singular "edge". Index 1
  // equals the count and is therefore just out of range.
  const Solid one_edge = test::wrapped(BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(), 5)).Edge());
  KernelError singular;
  check_chamfer_operands(one_edge.shape, {cut_of(1, 1)}, kChamferBlend, singular);
  EXPECT_THAT(singular.message, ::testing::StartsWith("that body has only 1 edge, so there is no edge at index 1."));

  // The same repeat goes through both operations; the blend constant passed in decides the verb
  // and the noun in the advice.
  KernelError round_twice;
  check_fillet_operands(test::ten_mm_cube().shape, {round_of(3, 1), round_of(3, 1)}, kFilletBlend, round_twice);
  EXPECT_EQ(round_twice.message, "edge 3 was named twice. Round an edge once, or make two fillets.");
  KernelError cut_twice;
  check_chamfer_operands(test::ten_mm_cube().shape, {cut_of(3, 1), cut_of(3, 1)}, kChamferBlend, cut_twice);
  EXPECT_EQ(cut_twice.message, "edge 3 was named twice. Chamfer an edge once, or make two chamfers.");
}

// Each row pairs one bad setback with a good one, so neither position can go unchecked. Infinity
// is reported as not finite rather than as too large, while 2e7 is finite and meets the upper
// limit.
TEST(BlendOperands, ChamferChecksBothSetbacksUnderTheirOwnName) {
  const double infinite = std::numeric_limits<double>::infinity();
  for (const auto& [first, second, key] :
       {std::tuple{1.0, kNaN, "kernel.must_be_finite_millimetres"},
        std::tuple{kNaN, 1.0, "kernel.must_be_finite_millimetres"},
        std::tuple{1.0, infinite, "kernel.must_be_finite_millimetres"},
        std::tuple{1.0, 2e7, "kernel.must_be_at_most_maximum_extent"}}) {
    KernelError error;
    EXPECT_FALSE(check_chamfer_operands(test::ten_mm_cube().shape, {cut_of(4, first, second)}, kChamferBlend, error));
    EXPECT_EQ(error.key, key);
    EXPECT_EQ(message_arguments_json(error.arguments).at("what"), "chamfer_setback");
  }
}

// Unlike the operand cases, these need no shape: the edge index serves only to name the edge in
// the error.
struct LawCase {
  const char* name;
  std::vector<FilletEdge> edges;
  const char* key;  // nullptr: the laws are sound
  json arguments;  // exactly these
};

// An edge gives either one radius or at least two stops, whose positions strictly increase within
// 0 to 1. A repeat of 0.5 is refused just as 0.2 followed by 0.1 is. The stops at 0 and 1.5 do
// increase, so that case fails on range alone.
TEST(RadiusLaws, EachEdgeStatesOneSizeAndItsStopsRunInOrder) {
  const std::uint64_t e = 4;
  const json::object_t edge{{"edge", e}};
  // Adds a case's own arguments to the edge number that every refusal carries. Positions are
  // expected as text, the edge as a number.
  const auto with = [&](json more) {
    json all = edge;
    all.update(more);
    return all;
  };
  const std::vector<LawCase> cases = {
      {"a constant radius", {round_of(e, 2)}, nullptr, {}},
      {"stops at 0 and 1", {{e, std::nullopt, {{0, 1}, {1, 2}}}}, nullptr, {}},
      {"both sizes", {{e, 2.0, {{0, 1}, {1, 2}}}}, "kernel.edge_states_both_single_radius_radius_law", edge},
      {"no size", {{e, std::nullopt, {}}}, "kernel.edge_states_no_radius_all_send", edge},
      {"one stop", {{e, std::nullopt, {{0.5, 1}}}}, "kernel.edge_radius_law_one_stop_law", edge},
      {"a repeated position",
       {{e, std::nullopt, {{0, 1}, {0.5, 1}, {0.5, 2}}}},
       "kernel.edge_law_stops_not_run_start",
       with({{"position", "0.5"}, {"previous", "0.5"}})},
      {"positions backwards",
       {{e, std::nullopt, {{0.2, 1}, {0.1, 2}}}},
       "kernel.edge_law_stops_not_run_start",
       with({{"position", "0.1"}, {"previous", "0.2"}})},
      {"past the end", {{e, std::nullopt, {{0, 1}, {1.5, 2}}}}, "kernel.edge_law_stop_stop_position_runs", with({{"position", "1.5"}})},
      {"before the start", {{e, std::nullopt, {{-0.25, 1}, {1, 2}}}}, "kernel.edge_law_stop_stop_position_runs", with({{"position", "-0.25"}})},
      {"not a number", {{e, std::nullopt, {{0, 1}, {kNaN, 2}}}}, "kernel.edge_law_stop_whose_position_not", edge},
      {"only the first broken entry",
       {{1, std::nullopt, {}}, {2, std::nullopt, {{0.5, 1}}}},
       "kernel.edge_states_no_radius_all_send",
       {{"edge", 1}}},
  };
  for (const LawCase& c : cases) {
    SCOPED_TRACE(c.name);
    KernelError error;
    EXPECT_EQ(validate_radius_laws(c.edges, error), c.key == nullptr);
    // On success the key must still be empty, so a passing check leaves no stray error behind.
    EXPECT_EQ(error.key, c.key == nullptr ? "" : c.key);
    if (c.key != nullptr) {
      EXPECT_EQ(message_arguments_json(error.arguments), c.arguments);
    }
  }
}

}  // namespace
}  // namespace kelvo::kernel
