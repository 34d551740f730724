// The edge a refused blend is pinned on: real rounds on a real box, and the kernel's own pointers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exact_bodies.hpp"
#include "feature/blend_blame.hpp"
#include "kernel/fillet.hpp"

namespace kelvo::feature {
namespace {

using Kind = kernel::KernelError::Kind;

TEST(BlendBlame, PinsAnOversizedRoundOnItsEdge) {
  const doc::Body body = test::box_body({0, 0, 0}, 10, 10, 10);
  const std::vector<std::string> names{"eg:1.0", "eg:1.1", "eg:1.2", "eg:1.3"};
  std::vector<kernel::FilletEdge> rounds(4);
  // Round i sits on edge i. Only edge 2 gets a radius of 40, four times the box's side, so there
  // is one culprit to find.
  for (std::uint64_t i = 0; i < 4; ++i) rounds[i] = {.edge = i, .radius = i == 2 ? 40.0 : 1.0};
  // Tries a subset of the rounds again. The positions index rounds and names, not the body's
  // edges, though the two agree here. The resulting solid is dropped, because the search needs
  // only the error.
  const auto attempt = [&](const std::vector<std::uint64_t>& positions, kernel::KernelError& error) {
    std::vector<kernel::FilletEdge> some;
    for (std::uint64_t p : positions) some.push_back(rounds[p]);
    kernel::fillet_edges(body.brep_solid(), some, error);
  };
  kernel::KernelError failure;
  kernel::fillet_edges(body.brep_solid(), rounds, failure);
  // The kind has to be checked first, since it decides whether blame_blend_failure searches at
  // all.
  ASSERT_EQ(failure.kind, Kind::result_invalid) << failure.message;
  EXPECT_EQ(blame_blend_failure(failure, body, names, attempt), (BlendBlame{"eg:1.2", {"eg:1.2"}}));
}

TEST(BlendBlame, FollowsTheKernelWhereItPointsAndSearchesOnlyWhereItDoesNot) {
  doc::Body body = test::box_body({0, 0, 0}, 10, 10, 10);
  body.number = 3;
  const std::vector<std::string> two{"eg:3.4", "eg:3.5"};
  // trials is the number of attempts the search may spend; 0 means the answer must come from the
  // failure alone. An edge the kernel gives is named from the body's number and the edge index, so
  // edge 7 of body 3 becomes "eg:3.7" even though it is not among the names passed in.
  struct Case {
    const char* what;
    Kind kind;
    std::optional<std::uint64_t> edge;
    std::vector<std::string> names;
    BlendBlame expected;
    int trials;
  };
  const Case cases[] = {
      {"an edge the kernel names", Kind::invalid_argument, 7, two, {"eg:3.7", {"eg:3.7"}}, 0},
      {"no edge named: every edge, none blamed", Kind::invalid_argument, std::nullopt, two, {"", two}, 2},
      {"one side only: nothing before the body", Kind::edge_not_between_faces, std::nullopt, two, {"", {}}, 0},
      {"a single edge is blamed untried", Kind::result_invalid, std::nullopt, {"eg:3.4"}, {"eg:3.4", {"eg:3.4"}}, 0},
      {"another failure names every edge", Kind::failed, std::nullopt, two, {"", two}, 0},
  };
  for (const Case& c : cases) {
    kernel::KernelError failure;
    failure.kind = c.kind;
    failure.message = "refused";
    failure.edge = c.edge;
    int trials = 0;
    // Leaves the error untouched, so each trial looks like a success. With two edges, both are
    // tried alone, neither fails, and both are listed with none blamed.
    const auto succeeds = [&](const std::vector<std::uint64_t>&, kernel::KernelError&) { ++trials; };
    EXPECT_EQ(blame_blend_failure(failure, body, c.names, succeeds), c.expected) << c.what;
    EXPECT_EQ(trials, c.trials) << c.what;
  }
}

}  // namespace
}  // namespace kelvo::feature
