// Profile ids and surface runs resolved on real sketches: a current region resolves to its place
// in the sketch's profile list, a region that was closed once and one that never was are refused
// differently, and a feature's `profiles` list keeps to one sketch and names each region once.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "geometry_family.hpp"
#include "modelling/curve_chains.hpp"
#include "modelling/profile_arguments.hpp"
#include "sketch/region_geometry.hpp"

namespace kelvo::bus {
namespace {

using test::sketch_line;

// Runs bottom, right, top, left, each line starting where the one before it ended, so the loop
// closes. In a new sketch the sides therefore take curve numbers 0 to 3 in that order, which the
// tests depend on.
json square_at(double x, double y, double side) {
  return {sketch_line(x, y, x + side, y), sketch_line(x + side, y, x + side, y + side),
          sketch_line(x + side, y + side, x, y + side), sketch_line(x, y + side, x, y)};
}

// Each sketch puts its regions in a different state, and the tests name them by fixed id, so the
// order in which the sketches are made has to stay as it is.
struct ProfileArguments : test::GeometryFamily {
  ProfileArguments() {
    // sk:1 one square with a square hole; sk:2 eight circles; sk:3 a square whose side is then
    // deleted; sk:4 nothing closed.
    sketch_with(json::array());
    // The outer square becomes cu:1.0 to cu:1.3 and the inner one cu:1.4 to cu:1.7. The inner side
    // of 2, placed at (3, 3), lies wholly inside the side of 10, so it bounds a hole and is also a
    // region of its own.
    json curves = square_at(0, 0, 10);
    for (const json& line : square_at(3, 3, 2)) curves.push_back(line);
    made("sketch.draw", {{"sketchId", "sk:1"}, {"curves", curves}});
    sketch_with(json::array());
    json circles = json::array();
    // Centres 10 apart with radius 1 keep the circles from touching, which gives eight separate
    // regions. That is more than the six a refusal lists by name, so the shortened list can be
    // tested.
    for (int i = 0; i < 8; ++i) {
      circles.push_back({{"type", "circle"}, {"center", {{"x", 10 * i}, {"y", 0}}}, {"radius", 1}});
    }
    made("sketch.draw", {{"sketchId", "sk:2"}, {"curves", circles}});
    sketch_with(square_at(0, 0, 4));
    // Removing the right side opens the square after its region was numbered. pr:3.0 is then an id
    // the sketch has held but no longer has.
    made("sketch.delete", {{"sketchId", "sk:3"}, {"curves", {"cu:3.1"}}});
    sketch_with({sketch_line(0, 0, 1, 0)});
  }

  // An empty array makes the sketch and draws nothing, so the constructor can draw into it
  // afterwards by its id.
  void sketch_with(json curves) {
    const json reply = made("sketch.new", {{"plane", "XY"}});
    if (!curves.empty()) made("sketch.draw", {{"sketchId", reply.value("sketchId", "")}, {"curves", curves}});
  }

  // Looks the sketch up on each call and dereferences the result unchecked, so the id must name a
  // sketch the fixture has made.
  const sketch::Sketch& sketch(
      const std::string& id) { return *document().find(doc::parse_number<doc::SketchNumber>(id)); }
};

// An empty hint_id means the hint is not compared, not that the refusal must come without one.
struct ExpectedRefusal {
  std::string code, message_id, message, hint_id;
  std::vector<std::string> entities;
};

// The ASSERT lines guard the dereferences below them. A failed one returns from this helper only,
// and the calling test carries on with its next case.
void expect_refusal(const std::optional<Outcome>& refusal, const ExpectedRefusal& expected) {
  ASSERT_TRUE(refusal);
  EXPECT_EQ(wire_code(refusal->error.code), expected.code);
  ASSERT_TRUE(refusal->error.messageMark);
  EXPECT_EQ(refusal->error.messageMark->id, expected.message_id);
  EXPECT_EQ(refusal->error.message, expected.message);
  if (!expected.hint_id.empty()) {
    ASSERT_TRUE(refusal->error.hintMark);
    EXPECT_EQ(refusal->error.hintMark->id, expected.hint_id);
  }
  EXPECT_EQ(refusal->error.entities, expected.entities);
}

TEST_F(ProfileArguments, OneIdResolvesToItsPlaceOrSaysWhichStateTheRegionIsIn) {
  const sketch::ProfileSet one = sketch::sketch_profiles(sketch("sk:1"));
  // The ring between the two squares and the inner square itself: a hole's boundary also closes a
  // region of its own.
  ASSERT_EQ(one.profiles.size(), 2u);
  for (std::size_t i = 0; i < one.profiles.size(); ++i) {
    // 99 is no valid place in a list of two, so a resolver that succeeds without setting the
    // position is caught.
    std::size_t position = 99;
    // The id carries the region's own number, while the resolver answers with the index in the
    // current list. Building the id from the stored number avoids assuming that the two are equal.
    const std::string id = "pr:1." + std::to_string(one.profiles[i].number);
    ASSERT_FALSE(resolve_profile_argument(sketch("sk:1"), one, id, position)) << id;
    EXPECT_EQ(position, i);
  }
  // The current set is empty because the square is open. The set alone cannot tell a lapsed region
  // from one that never was, yet the cases below expect different refusals for pr:3.0 and pr:3.7.
  const sketch::ProfileSet lapsed = sketch::sketch_profiles(sketch("sk:3"));
  ASSERT_TRUE(lapsed.profiles.empty());
  const sketch::ProfileSet eight = sketch::sketch_profiles(sketch("sk:2"));
  ASSERT_EQ(eight.profiles.size(), 8u);

  struct Case {
    std::string sketch, text;
    const sketch::ProfileSet* current;
    ExpectedRefusal expected;
  };
  // Spelling is strict: pr:1.00 and pr:01.0 are refused although their numbers would read as 1 and
  // 0. A well-formed id of another sketch is refused for that, and only an id of this sketch is
  // told apart as lapsed or never held. The never-held hint has its own id, ending in hint_none,
  // when the sketch has no current profile to suggest.
  const std::vector<Case> cases = {
      {"sk:1", "pr:1.00", &one,
       {"INVALID_ARGUMENT", "sketch.profile_id", "\"pr:1.00\" is not a profile ID.", "sketch.profile_id.hint",
        {"pr:1.00"}}},
      {"sk:1", "pr:01.0", &one, {"INVALID_ARGUMENT", "sketch.profile_id", "\"pr:01.0\" is not a profile ID.", "", {"pr:01.0"}}},
      {"sk:1", "pr:1", &one, {"INVALID_ARGUMENT", "sketch.profile_id", "\"pr:1\" is not a profile ID.", "", {"pr:1"}}},
      {"sk:1", "cu:1.0", &one, {"INVALID_ARGUMENT", "sketch.profile_id", "\"cu:1.0\" is not a profile ID.", "", {"cu:1.0"}}},
      {"sk:1", "pr:2.0", &one,
       {"INVALID_ARGUMENT", "sketch.profile_belongs_different_sketch", "Profile pr:2.0 belongs to a different sketch than sk:1.",
        "", {"pr:2.0", "sk:1"}}},
      // Closed once, broken since: the region lapsed, it was not never held.
      {"sk:3", "pr:3.0", &lapsed,
       {"PROFILE_OPEN", "sketch.profile_closed_region_more", "Profile pr:3.0 is not a closed region of sk:3 any more.",
        "sketch.profile_closed_region_more.hint", {"pr:3.0", "sk:3"}}},
      {"sk:3", "pr:3.7", &lapsed,
       {"UNKNOWN_ENTITY", "sketch.profile_never_held", "Profile pr:3.7 names no region sk:3 has ever held.",
        "sketch.profile_never_held.hint_none", {"pr:3.7"}}},
      {"sk:2", "pr:2.4000", &eight,
       {"UNKNOWN_ENTITY", "sketch.profile_never_held", "Profile pr:2.4000 names no region sk:2 has ever held.",
        "sketch.profile_never_held.hint", {"pr:2.4000"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::size_t position = 0;
    expect_refusal(resolve_profile_argument(sketch(c.sketch), *c.current, c.text, position), c.expected);
  }

  std::size_t position = 0;
  // Resolved once more because expect_refusal looks at neither the message arguments nor the
  // wording of the hint.
  const std::optional<Outcome> never = resolve_profile_argument(sketch("sk:2"), eight, "pr:2.4000", position);
  ASSERT_TRUE(never);
  std::string six;
  // The first six of the eight ids are joined with commas and the rest become ", ...", while the
  // count argument still gives all 8.
  for (std::size_t i = 0; i < 6; ++i) six += (i ? ", pr:2." : "pr:2.") + std::to_string(eight.profiles[i].number);
  EXPECT_EQ(never->error.messageArgs["held"], six + ", ...");
  EXPECT_EQ(never->error.messageArgs["count"], 8);
  EXPECT_EQ(never->error.hint, "sk:2 has 8 profiles now (" + six + ", ...) - query.profiles lists them.");
}

TEST_F(ProfileArguments, AListKeepsToTheFirstEntrysSketchAndNamesEachRegionOnce) {
  const sketch::ProfileSet one = sketch::sketch_profiles(sketch("sk:1"));
  const std::string outer = "pr:1." + std::to_string(one.profiles[0].number);
  const std::string inner = "pr:1." + std::to_string(one.profiles[1].number);
  ResolvedProfiles resolved;
  // The inner region is asked for first, so positions {1, 0} show that the result keeps the
  // caller's order instead of sorting into profile order.
  ASSERT_FALSE(resolve_profile_list(document(), json{inner, outer}, resolved));
  // Compares addresses: the result points at the document's own sketch, not at a copy.
  EXPECT_EQ(resolved.sketch, &sketch("sk:1"));
  EXPECT_EQ(resolved.positions, (std::vector<std::size_t>{1, 0}));

  struct Case {
    json list;
    ExpectedRefusal expected;
  };
  // A bad first entry has a message id of its own, sketch.profile_id_2, with the same wording as a
  // bad later one. The first entry also settles the sketch, so pr:2.0 after a profile of sk:1 is
  // refused even though sk:2 exists. The last case repeats a region with another between, so
  // comparing neighbours only would miss it.
  const std::vector<Case> cases = {
      {json::array(), {"INVALID_ARGUMENT", "sketch.profiles_names_profile", "`profiles` names no profile.", "", {}}},
      {json{"cu:1.0"}, {"INVALID_ARGUMENT", "sketch.profile_id_2", "\"cu:1.0\" is not a profile ID.", "", {"cu:1.0"}}},
      {json{outer, "cu:1.0"}, {"INVALID_ARGUMENT", "sketch.profile_id", "\"cu:1.0\" is not a profile ID.", "", {"cu:1.0"}}},
      {json{"pr:9.0"}, {"UNKNOWN_ENTITY", "entity.unknown_sketch", "No sketch sk:9 exists in this document.", "", {"sk:9"}}},
      {json{outer, "pr:2.0"},
       {"INVALID_ARGUMENT", "sketch.profile_belongs_different_sketch", "Profile pr:2.0 belongs to a different sketch than sk:1.",
        "", {"pr:2.0", "sk:1"}}},
      {json{outer, inner, outer},
       {"INVALID_ARGUMENT", "sketch.profile_named_twice", "Profile " + outer + " is named twice.", "", {outer}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list.dump());
    ResolvedProfiles list;
    expect_refusal(resolve_profile_list(document(), c.list, list), c.expected);
  }
}

TEST_F(ProfileArguments, ARegionOnItsOwnCarriesItsLoopsAndTheCurvesThatBoundIt) {
  const sketch::ProfileSet one = sketch::sketch_profiles(sketch("sk:1"));
  const sketch::Profile& outer = one.profiles[0];
  ASSERT_EQ(outer.holes.size(), 1u);
  ResolvedRegion region;
  ASSERT_FALSE(resolve_profile_region(document(), "pr:1." + std::to_string(outer.number), region));
  EXPECT_EQ(region.status, sketch::kRegionMade);
  EXPECT_EQ(region.sketch_id, "sk:1");
  // The hole is taken off: 10 x 10 - 2 x 2 = 96.
  EXPECT_NEAR(region.area, 96, 1e-9);
  EXPECT_EQ(region.region.outer.size(), 4u);
  ASSERT_EQ(region.region.holes.size(), 1u);
  EXPECT_EQ(region.region.holes[0].size(), 4u);

  // Eight names are four for the outer loop followed by four for the hole. The first four are
  // sorted before comparing, so the test fixes which curves bound the outer loop but not where the
  // walk around it starts.
  const std::vector<std::string> names = profile_curve_names(sketch("sk:1"), one, outer);
  ASSERT_EQ(names.size(), 8u);
  std::vector<std::string> sorted_outer(names.begin(), names.begin() + 4);
  std::sort(sorted_outer.begin(), sorted_outer.end());
  EXPECT_EQ(sorted_outer, (std::vector<std::string>{"cu:1.0", "cu:1.1", "cu:1.2", "cu:1.3"}));

  expect_refusal(resolve_profile_region(document(), "cu:1.0", region),
                 {"INVALID_ARGUMENT", "sketch.profile_id", "\"cu:1.0\" is not a profile ID.", "", {"cu:1.0"}});
  expect_refusal(resolve_profile_region(document(), "pr:3.0", region),
                 {"PROFILE_OPEN", "sketch.profile_closed_region_more",
                  "Profile pr:3.0 is not a closed region of sk:3 any more.", "", {"pr:3.0", "sk:3"}});
}

TEST_F(ProfileArguments, ASurfaceRunIsSketchCurvesOnly) {
  const sketch::Sketch* run_sketch = nullptr;
  std::vector<CurveGeometry> geometries;
  std::vector<std::string> ids;
  // cu:1.1 is the right side and cu:1.0 the bottom, and they meet at (10, 0). The ids come back in
  // the order given here, not in numeric order. The last argument is optional, and the calls
  // further down leave it out.
  ASSERT_FALSE(resolve_surface_run(document(), json{"cu:1.1", "cu:1.0"}, "extrude",
                                   "An extrude sweeps along its sketch's plane normal", run_sketch, geometries, &ids));
  EXPECT_EQ(run_sketch, &sketch("sk:1"));
  EXPECT_EQ(geometries.size(), 2u);
  EXPECT_EQ(ids, (std::vector<std::string>{"cu:1.1", "cu:1.0"}));  // from the free end met first

  made("body.box", {{"width", 10}, {"depth", 20}, {"height", 30}});
  // Two edges of the box that meet, found from their ends.
  std::string second;
  // A box has twelve edges, so eg:1.1 to eg:1.11 are tried against eg:1.0 until a pair chains. The
  // test then does not depend on which numbers happen to be neighbours.
  for (int e = 1; e < 12 && second.empty(); ++e) {
    const std::string id = "eg:1." + std::to_string(e);
    feature::CurveChain chain;
    if (!resolve_curve_chain(document(), json{"eg:1.0", id}, ChainRole{"Run", "run", "patch"}, chain)) second = id;
  }
  ASSERT_FALSE(second.empty());
  // The two edges do form a chain, so the refusal is about their being body edges and not about a
  // gap. The message names the first edge, while the entities list both.
  const std::optional<Outcome> refusal = resolve_surface_run(document(), json{"eg:1.0", second}, "patch",
                                                             "A patch fills a ring", run_sketch, geometries);
  expect_refusal(refusal, {"INVALID_ARGUMENT", "sketch.surface_run_body_edge",
                           "A surface patch's `curves` are sketch curves in this build, and \"eg:1.0\" is a body edge.",
                           "sketch.surface_run_body_edge.hint", {"eg:1.0", second}});
  EXPECT_EQ(refusal->error.messageArgs["edge"], "eg:1.0");
  // The same run under another feature name shows that the caller's two texts reach the refusal.
  // The first 27 characters of the hint are the sentence passed in, and the next 13 are where the
  // shared wording begins.
  const std::optional<Outcome> other = resolve_surface_run(document(), json{"eg:1.0", second}, "flatten",
                                                           "A flatten lies in one plane", run_sketch, geometries);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->error.message.substr(0, 23), "A surface flatten's `cu");
  EXPECT_EQ(other->error.hint.substr(0, 40), "A flatten lies in one plane, and a run o");
}

}  // namespace
}  // namespace kelvo::bus
