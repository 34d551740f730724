/*
 * Builds small constraint systems and checks what the diagnosis says about them: how much freedom
 * is left, which numbers can still move, and which tags conflict or add nothing. Params holds the
 * numbers, and geometry and constraints refer to them by pointer; those not passed to
 * declare_unknowns stay constant, as dimension values do. Each test adds its constraints, declares
 * the unknowns, diagnoses, reads the results and, in most tests, solves to confirm them. Snapshots
 * of the numbers show that a diagnosis or a failed solve leaves them as they were.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sketch/solver/system.hpp"
#include "solver_fixture.hpp"

namespace kelvo::sketch::gcs {
namespace {

using test::Params;
using test::unknowns_of;
using Tags = std::vector<Tag>;

// Sixteen unknowns against sixteen equations: two for each of the four coincidences, four for the
// directions, two lengths and two coordinates. Drop one and dof is no longer 0.
TEST(Diagnosis, AFullyDimensionedRectangleHasNoFreedomAndSolves) {
  Params p;
  const Line bottom = p.line(0, 0, 9, 0.5);
  const Line right = p.line(9.2, 0.3, 9, 5.5);
  const Line top = p.line(8.8, 5.8, 0.1, 6.2);
  const Line left = p.line(-0.2, 6, 0.1, 0.2);
  System s;
  s.add_coincident(bottom.p2, right.p1, 1);
  s.add_coincident(right.p2, top.p1, 2);
  s.add_coincident(top.p2, left.p1, 3);
  s.add_coincident(left.p2, bottom.p1, 4);
  s.add_horizontal(bottom, 5);
  s.add_horizontal(top, 6);
  s.add_vertical(right, 7);
  s.add_vertical(left, 8);
  s.add_distance(bottom.p1, bottom.p2, p.add(10), 9);
  s.add_distance(right.p1, right.p2, p.add(6), 10);
  s.add_coordinate_x(bottom.p1, p.add(2), 11);
  s.add_coordinate_y(bottom.p1, p.add(3), 12);
  std::vector<double*> unknowns;
  for (const Line& line : {bottom, right, top, left}) {
    for (double* u : unknowns_of(line)) unknowns.push_back(u);
  }
  s.declare_unknowns(unknowns);
  // The other tests here go straight from declare_unknowns to diagnose; this one makes the call
  // explicitly in between.
  s.init_solution();
  s.diagnose();
  ASSERT_TRUE(s.has_diagnosis());
  EXPECT_EQ(s.dof(), 0);
  EXPECT_TRUE(s.free_parameters().empty());
  EXPECT_TRUE(s.conflicting_tags().empty());
  EXPECT_TRUE(s.redundant_tags().empty());
  ASSERT_EQ(s.solve(), Status::success);
  // Lengths carry no sign, so a mirrored rectangle would satisfy them too. The checks expect the
  // one on the side where the lines started: x from 2 to 2 + 10, y from 3 to 3 + 6.
  EXPECT_NEAR(*top.p2.x, 2.0, 1e-9);
  EXPECT_NEAR(*top.p2.y, 9.0, 1e-9);
  EXPECT_NEAR(*right.p1.x, 12.0, 1e-9);
}

struct DependencyCase {
  const char* name;
  std::function<void(System&, Params&)> build;  // declares its own unknowns
  // A constraint that repeats or contradicts another takes no freedom: two distances on one line's
  // four unknowns still leave 3.
  int dof;
  // Holds every member of a contradiction, old and new, while redundant holds only the newer
  // repeats.
  Tags conflicting;
  Tags redundant;
  // For constraints of several equations of which only some add anything.
  Tags partially_redundant;
  Status status;
};

// One line with a horizontal under each tag, in the order given.
std::function<void(System&, Params&)> horizontals(Tags tags) {
  // The tags are captured by copy because the returned function runs after this call has ended.
  return [tags](System& s, Params& p) {
    // Starts tilted, so repeated horizontals are all violated at first and must still be read as
    // repeats, not as a conflict.
    const Line l = p.line(0, 0, 4, 3);
    for (Tag tag : tags) s.add_horizontal(l, tag);
    s.declare_unknowns(unknowns_of(l));
  };
}

// A distance (tag 7) between the ends of a line 5 long that is not an unknown, beside a free
// horizontal line (tag 8).
std::function<void(System&, Params&)> fixed_distance(double value) {
  return [value](System& s, Params& p) {
    // The ends are 5 apart and never declared, so no solve can change that: a value of 5 holds
    // already and is not named, while 6 can only be reported as a conflict.
    const Line fixed = p.line(0, 0, 3, 4);
    const Line free = p.line(1, 1, 2, 2);
    s.add_distance(fixed.p1, fixed.p2, p.add(value), 7);
    s.add_horizontal(free, 8);
    s.declare_unknowns(unknowns_of(free));
  };
}

TEST(Diagnosis, NamesTheNewestOfRepeatsAndEveryMemberOfAConflict) {
  const std::vector<DependencyCase> cases = {
      {"the same horizontal twice", horizontals({1, 2}), 3, {}, {2}, {}, Status::success},
      {"three times: both newer ones add nothing",
       horizontals({1, 2, 3}),
       3,
       {},
       {2, 3},
       {},
       Status::success},
      {"newest by tag, not by the order of adding",
       horizontals({5, 2}),
       3,
       {},
       {5},
       {},
       Status::success},
      {"a coincidence whose y is already fixed on both sides",
       [](System& s, Params& p) {
         // Both heights are already 1, so only the x half of the coincidence counts. Four unknowns
         // less three useful equations leave one freedom, the shared x.
         const Point a = p.point(0, 1);
         const Point b = p.point(2, 3);
         s.add_coordinate_y(a, p.add(1), 1);
         s.add_coordinate_y(b, p.add(1), 2);
         s.add_coincident(a, b, 3);
         s.declare_unknowns(unknowns_of({a, b}));
       },
       1,
       {},
       {},
       {3},
       Status::success},
      {"distances 10 and 12 between the same points",
       [](System& s, Params& p) {
         const Line l = p.line(0, 0, 4, 3);
         s.add_distance(l.p1, l.p2, p.add(10), 1);
         s.add_distance(l.p1, l.p2, p.add(12), 2);
         s.declare_unknowns(unknowns_of(l));
       },
       3,
       {1, 2},
       {},
       {},
       Status::failed},
      {"a conflict beside an unrelated constraint and a repeat",
       [](System& s, Params& p) {
         // Eight unknowns less one length and one vertical leave 6. Tag 2 must appear in no list,
         // since its repeat, 4, is the newer one.
         const Line l = p.line(0, 0, 4, 3);
         const Line m = p.line(5, 5, 7, 9);
         s.add_distance(l.p1, l.p2, p.add(10), 1);
         s.add_vertical(m, 2);
         s.add_distance(l.p1, l.p2, p.add(12), 3);
         s.add_vertical(m, 4);
         std::vector<double*> unknowns = unknowns_of(l);
         for (double* u : unknowns_of(m)) unknowns.push_back(u);
         s.declare_unknowns(unknowns);
       },
       6,
       {1, 3},
       {4},
       {},
       Status::failed},
      {"a distance between numbers that cannot move, violated",
       fixed_distance(6),
       3,
       {7},
       {},
       {},
       Status::failed},
      {"the same distance, satisfied", fixed_distance(5), 3, {}, {}, {}, Status::success},
      {"the system's own rules are never named",
       [](System& s, Params& p) {
         const Arc a = p.arc(0, 0, 2, 0.5, 2.5);
         // The second set adds nothing, but tag 0 must not show up as redundant. Nine unknowns
         // with 5 left mean the rules count as four equations, not eight.
         s.add_arc_rules(a, 0);
         s.add_arc_rules(a, 0);
         s.declare_unknowns({a.center.x, a.center.y, a.rad, a.start_angle, a.end_angle, a.start.x,
                             a.start.y, a.end.x, a.end.y});
       },
       5,
       {},
       {},
       {},
       Status::success},
  };
  for (const DependencyCase& c : cases) {
    SCOPED_TRACE(c.name);
    Params p;
    System s;
    c.build(s, p);
    // Taken after build, which is what fills Params.
    const std::vector<double> start = p.snapshot();
    s.diagnose();
    ASSERT_TRUE(s.has_diagnosis());
    EXPECT_EQ(p.snapshot(), start) << "a diagnosis must not move anything";
    EXPECT_EQ(s.dof(), c.dof);
    EXPECT_EQ(s.conflicting_tags(), c.conflicting);
    EXPECT_EQ(s.redundant_tags(), c.redundant);
    EXPECT_EQ(s.partially_redundant_tags(), c.partially_redundant);
    EXPECT_EQ(s.solve(), c.status);
    if (c.status == Status::failed) {
      EXPECT_EQ(p.snapshot(), start) << "a failed solve restores";
    }
  }
}

// The expected list is compared as a whole, so order matters as well as membership: free
// parameters come in the order they were declared.
TEST(Diagnosis, FreeParametersAreThoseAMotionStillMoves) {
  struct FreeCase {
    const char* name;
    // Builds, declares, and returns the unknowns expected to be free.
    std::function<std::vector<double*>(System&, Params&)> build;
    int dof;
  };
  const std::vector<FreeCase> cases = {
      {"a horizontal line slides and stretches: every number moves",
       [](System& s, Params& p) {
         // Four numbers move but dof is 3, because the two heights can only move together. The
         // free list tells what can change, not how many changes are independent.
         const Line l = p.line(0, 0, 4, 3);
         s.add_horizontal(l, 1);
         s.declare_unknowns(unknowns_of(l));
         return unknowns_of(l);
       },
       3},
      {"held at one height, only its x can move",
       [](System& s, Params& p) {
         // Only p1's height is locked; p2's is held through the horizontal, so it must drop out of
         // the free list too.
         const Line l = p.line(0, 0, 4, 0);
         s.add_horizontal(l, 1);
         s.add_coordinate_y(l.p1, p.add(0), 2);
         s.declare_unknowns(unknowns_of(l));
         return std::vector<double*>{l.p1.x, l.p2.x};
       },
       2},
      {"an arc held at its centre with a fixed radius turns and opens",
       [](System& s, Params& p) {
         const Arc a = p.arc(1, 1, 2, 0.5, 2.5);
         s.add_arc_rules(a, 0);
         s.add_coordinate_x(a.center, p.add(1), 1);
         s.add_coordinate_y(a.center, p.add(1), 2);
         s.add_equal(a.rad, p.add(2), 3);
         s.declare_unknowns({a.center.x, a.center.y, a.rad, a.start_angle, a.end_angle, a.start.x,
                             a.start.y, a.end.x, a.end.y});
         // The two angles are the only independent motions, and the end points are listed because
         // they follow them.
         return std::vector<double*>{a.start_angle, a.end_angle, a.start.x,
                                     a.start.y,     a.end.x,     a.end.y};
       },
       2},
      {"an unknown no constraint names is free",
       [](System& s, Params& p) {
         const Point fixed = p.point(0, 0);
         double* alone = p.add(7);
         s.add_coordinate_x(fixed, p.add(0), 1);
         s.add_coordinate_y(fixed, p.add(0), 2);
         // Declared twice on purpose: it must count as one freedom and be listed once.
         s.declare_unknowns({fixed.x, alone, fixed.y, alone});
         return std::vector<double*>{alone};
       },
       1},
  };
  for (const FreeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Params p;
    System s;
    const std::vector<double*> expected = c.build(s, p);
    s.diagnose();
    ASSERT_TRUE(s.has_diagnosis());
    EXPECT_EQ(s.dof(), c.dof);
    EXPECT_EQ(s.free_parameters(), expected);
  }
}

// A chain of lines joined end to end, each 5 long and horizontal but the last, which may swing
// about its start; one horizontal is repeated, and on request the first line gets a second,
// contradicting length. Long chains take the sparse path, short ones the dense one, and both must
// read the same.
TEST(Diagnosis, LongAndShortChainsReadAlike) {
  // Three is the shortest chain that works: with two lines, chain[1] would be the swinging one,
  // and the extra horizontal below would hold it instead of repeating.
  for (int lines : {3, 40}) {
    for (bool contradict : {false, true}) {
      SCOPED_TRACE(testing::Message() << lines << (contradict ? " lines, contradicted" : " lines"));
      Params p;
      System s;
      std::vector<Line> chain;
      std::vector<double*> unknowns;
      for (int i = 0; i < lines; ++i) {
        // The small shifts leave the joins and lengths slightly off, so the solve has work to do.
        // The last line starts at a slant, where swinging moves its end in both x and y; from
        // level, the first motion would be in y alone.
        const double x = 5.0 * i + 0.1 * (i % 3);
        chain.push_back(i + 1 < lines ? p.line(x, 0.2 * (i % 2), x + 5.1, -0.1)
                                      : p.line(x, 0, x + 4, 3));
        for (double* u : unknowns_of(chain.back())) unknowns.push_back(u);
      }
      // For n lines the equations come to 2 + 2(n - 1) + n + (n - 1) = 4n - 1 against 4n unknowns,
      // which leaves the one swing whatever the length. Tags run up to 120 for 40 lines, so 1000
      // and 2000 below remain the newest.
      Tag tag = 1;
      s.add_coordinate_x(chain[0].p1, p.add(0), tag++);
      s.add_coordinate_y(chain[0].p1, p.add(0), tag++);
      for (int i = 0; i < lines; ++i) {
        if (i > 0) s.add_coincident(chain[i - 1].p2, chain[i].p1, tag++);
        s.add_distance(chain[i].p1, chain[i].p2, p.add(5), tag++);  // the first one is tag 3
        if (i + 1 < lines) s.add_horizontal(chain[i], tag++);
      }
      s.add_horizontal(chain[1], 1000);
      // The ends are given the other way round from tag 3, so the clash has to be found whichever
      // end comes first.
      if (contradict) s.add_distance(chain[0].p2, chain[0].p1, p.add(6), 2000);
      s.declare_unknowns(unknowns);
      const std::vector<double> start = p.snapshot();
      s.diagnose();
      ASSERT_TRUE(s.has_diagnosis());
      // The same with and without the contradiction, as the second length takes no freedom.
      EXPECT_EQ(s.dof(), 1);
      EXPECT_EQ(s.free_parameters(), (std::vector<double*>{chain.back().p2.x, chain.back().p2.y}));
      EXPECT_EQ(s.redundant_tags(), Tags{1000});
      EXPECT_EQ(s.conflicting_tags(), contradict ? (Tags{3, 2000}) : Tags{});
      if (contradict) {
        EXPECT_EQ(s.solve(), Status::failed);
        EXPECT_EQ(p.snapshot(), start);
      } else {
        EXPECT_EQ(s.solve(), Status::success);
        // Checks the end of the last level line, 10 for 3 lines and 195 for 40. The swinging
        // line's end is not checked because its angle is not fixed.
        EXPECT_NEAR(*chain[lines - 2].p2.x, 5.0 * (lines - 1), 1e-9);
      }
    }
  }
}

}  // namespace
}  // namespace kelvo::sketch::gcs
