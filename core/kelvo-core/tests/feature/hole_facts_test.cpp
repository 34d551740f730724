// The holes a body holds, read from its faces after the edits that followed the drilling: each
// document is built by the real commands, and the holes are asked of the body as it stands.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "document/document.hpp"
#include "feature/hole_facts.hpp"
#include "geometry_family.hpp"
#include "kernel/thread.hpp"

namespace kelvo::feature {
namespace {

constexpr double kNear = 1e-6;
constexpr double kDegree = 0.017453292519943295;

json xy(double x, double y) { return {{"x", x}, {"y", y}}; }
json xyz(double x, double y, double z) { return {{"x", x}, {"y", y}, {"z", z}}; }

struct HoleFacts : bus::test::GeometryFamily {
  // A plate from (0, 0, 0) to (60, 30, 10).
  void plate() { made("body.box", {{"width", 60}, {"depth", 30}, {"height", 10}}); }

  // A sketch on the plane z = 10 with one point at each place, and a hole drilled down from it.
  std::string drill(const std::vector<std::pair<double, double>>& at, json hole) {
    const std::string plane =
        made("construct.plane", {{"type", "offset"}, {"plane", "XY"}, {"distance", 10}})["planeId"];
    const std::string sketch = made("sketch.new", {{"constructionPlane", plane}})["sketchId"];
    json curves = json::array();
    for (const auto& [x, y] : at) curves.push_back({{"type", "point"}, {"start", xy(x, y)}});
    made("sketch.draw", {{"sketchId", sketch}, {"curves", curves}});
    json ids = json::array();
    for (std::size_t k = 0; k < at.size(); ++k) ids.push_back("cu:" + sketch.substr(3) + "." + std::to_string(k));
    hole["points"] = ids;
    hole["depth"] = hole.value("depth", -30.0);
    return made("feature.hole", hole)["featureId"];
  }

  std::vector<BodyHole> holes(const std::string& body, const RigidMotion& placement = {}) {
    const doc::Body* found = document().find(doc::parse_number<doc::BodyNumber>(body));
    EXPECT_NE(found, nullptr) << body;
    return found ? body_holes(document(), *found, placement) : std::vector<BodyHole>{};
  }
};

// A fresh document for each case of a table.
struct FreshDocument : HoleFacts {
  void TestBody() override {}
};

struct Expected {
  Vec3 entry;
  Vec3 direction;
  double depth;
};

void expect_holes(const std::vector<BodyHole>& holes, const std::vector<Expected>& expected, const std::string& label) {
  ASSERT_EQ(holes.size(), expected.size()) << label;
  for (std::size_t i = 0; i < holes.size(); ++i) {
    const BodyHole& hole = holes[i];
    const Expected& want = expected[i];
    EXPECT_NEAR(hole.entry.x, want.entry.x, kNear) << label << " hole " << i;
    EXPECT_NEAR(hole.entry.y, want.entry.y, kNear) << label << " hole " << i;
    EXPECT_NEAR(hole.entry.z, want.entry.z, kNear) << label << " hole " << i;
    EXPECT_NEAR(hole.direction.x, want.direction.x, kNear) << label << " hole " << i;
    EXPECT_NEAR(hole.direction.y, want.direction.y, kNear) << label << " hole " << i;
    EXPECT_NEAR(hole.direction.z, want.direction.z, kNear) << label << " hole " << i;
    EXPECT_NEAR(hole.measured.depth, want.depth, kNear) << label << " hole " << i;
    EXPECT_NEAR(hole.measured.diameter, 5.0, kNear) << label << " hole " << i;
    EXPECT_FALSE(hole.faces.empty()) << label << " hole " << i;
  }
}

// Where the holes are once the body has been moved or placed: measured on its faces, never at
// the sketch points they were drilled at.
TEST_F(HoleFacts, HolesAreWhereTheBodyHoldsThemNow) {
  const Vec3 down{0, 0, -1};
  struct Case {
    std::string label;
    std::function<std::string(HoleFacts&)> edit;  // answers the body to ask
    std::vector<Expected> expected;
    RigidMotion placement;
  };
  const std::vector<Case> cases = {
      {"as drilled", [](HoleFacts&) { return std::string("bd:1"); },
       {{{10, 15, 10}, down, 10}, {{30, 15, 10}, down, 10}}, {}},
      {"moved +100 in x",
       [](HoleFacts& f) {
         f.made("feature.move", {{"bodies", {"bd:1"}}, {"type", "translate"}, {"delta", xyz(100, 0, 0)}});
         return std::string("bd:1");
       },
       {{{110, 15, 10}, down, 10}, {{130, 15, 10}, down, 10}}, {}},
      {"turned over about x",
       [](HoleFacts& f) {
         f.made("feature.move", {{"bodies", {"bd:1"}},
                                 {"type", "rotate"},
                                 {"axis", {{"origin", xyz(0, 15, 5)}, {"direction", xyz(1, 0, 0)}}},
                                 {"angle", 180}});
         return std::string("bd:1");
       },
       {{{10, 15, 0}, {0, 0, 1}, 10}, {{30, 15, 0}, {0, 0, 1}, 10}}, {}},
      // The copies' own body: two plates at +100 and +200, listed by point, then along x.
      {"patterned into a body of its own",
       [](HoleFacts& f) {
         return f.made("feature.pattern", {{"body", "bd:1"}, {"type", "rectangular"}, {"count", 3},
                                           {"direction", xyz(1, 0, 0)}, {"spacing", 100}})["bodyId"]
             .get<std::string>();
       },
       {{{110, 15, 10}, down, 10}, {{210, 15, 10}, down, 10}, {{130, 15, 10}, down, 10}, {{230, 15, 10}, down, 10}},
       {}},
      // The copy's later names lead back to the faces it was first numbered with.
      {"patterned, then the copy moved",
       [](HoleFacts& f) {
         const std::string copy = f.made("feature.pattern", {{"body", "bd:1"}, {"type", "rectangular"}, {"count", 2},
                                                            {"direction", xyz(1, 0, 0)}, {"spacing", 100}})["bodyId"];
         f.made("feature.move", {{"bodies", {copy}}, {"type", "translate"}, {"delta", xyz(0, 50, 0)}});
         return copy;
       },
       {{{110, 65, 10}, down, 10}, {{130, 65, 10}, down, 10}}, {}},
      {"patterned and joined",
       [](HoleFacts& f) {
         f.made("feature.pattern", {{"body", "bd:1"}, {"type", "rectangular"}, {"count", 2},
                                    {"direction", xyz(1, 0, 0)}, {"spacing", 60}, {"operation", "join"}});
         return std::string("bd:1");
       },
       {{{10, 15, 10}, down, 10}, {{70, 15, 10}, down, 10}, {{30, 15, 10}, down, 10}, {{90, 15, 10}, down, 10}},
       {}},
      {"mirrored in YZ",
       [](HoleFacts& f) {
         return f.made("feature.mirror", {{"body", "bd:1"}, {"plane", "YZ"}})["bodyId"].get<std::string>();
       },
       {{{-10, 15, 10}, down, 10}, {{-30, 15, 10}, down, 10}}, {}},
      // The image lies below the plane, upside down: its holes open on its underside.
      {"mirrored in XY",
       [](HoleFacts& f) {
         return f.made("feature.mirror", {{"body", "bd:1"}, {"plane", "XY"}})["bodyId"].get<std::string>();
       },
       {{{10, 15, -10}, {0, 0, 1}, 10}, {{30, 15, -10}, {0, 0, 1}, 10}}, {}},
      {"placed in an assembly", [](HoleFacts&) { return std::string("bd:1"); },
       {{{10, 15, 10}, {0, 0, -1}, 10}, {{10, 35, 10}, {0, 0, -1}, 10}},
       RigidMotion::rotation({10, 15, 0}, {0, 0, 1}, 90 * kDegree)},
  };
  for (const Case& c : cases) {
    FreshDocument fixture;
    fixture.plate();
    const std::string feature = fixture.drill({{10, 15}, {30, 15}}, {{"diameter", 5}});
    const std::string body = c.edit(fixture);
    const std::vector<BodyHole> holes = fixture.holes(body, c.placement);
    expect_holes(holes, c.expected, c.label);
    for (const BodyHole& hole : holes) EXPECT_EQ(hole.feature, doc::parse_feature_id(feature)) << c.label;
  }
}

// A hole feature with no targets lists its holes only in the bodies it cut; a hole cut away
// afterwards is gone from the list.
TEST_F(HoleFacts, OnlyTheHolesABodyStillHoldsAreListed) {
  plate();
  made("body.box", {{"width", 20}, {"depth", 20}, {"height", 10}, {"origin", xyz(200, 0, 0)}});
  drill({{10, 15}, {50, 15}}, {{"diameter", 5}});
  EXPECT_EQ(holes("bd:1").size(), 2u);
  EXPECT_TRUE(holes("bd:2").empty()) << "the second box was never drilled";

  // The right end of the plate, with the hole at x 50, cut away by a box.
  made("body.box", {{"width", 20}, {"depth", 40}, {"height", 20}, {"origin", xyz(40, -5, -5)}});
  made("feature.combine", {{"target", "bd:1"}, {"tools", {"bd:3"}}, {"operation", "cut"}});
  const std::vector<BodyHole> left = holes("bd:1");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_NEAR(left[0].entry.x, 10, kNear);
  EXPECT_EQ(left[0].point, 0u);
}

// Heads and threads keep their numbers as the body holds them, and beside them the numbers the
// feature was given.
TEST_F(HoleFacts, HeadsAndThreadsAreReadFromTheirFaces) {
  plate();
  drill({{10, 15}}, {{"diameter", 5}, {"head", "counterbore"}, {"headDiameter", 9}, {"headDepth", 3}});
  drill({{30, 15}}, {{"diameter", 5}, {"head", "countersink"}, {"headDiameter", 9}, {"headAngle", 90}});
  drill({{50, 15}}, {{"diameter", 5}, {"depth", -6}, {"tipAngle", 118}});
  made("feature.move", {{"bodies", {"bd:1"}}, {"type", "translate"}, {"delta", xyz(0, 0, 5)}});
  const std::vector<BodyHole> found = holes("bd:1");
  ASSERT_EQ(found.size(), 3u);

  const BodyHole& bored = found[0];
  EXPECT_EQ(bored.measured.head, HoleHead::counterbore);
  EXPECT_NEAR(bored.measured.head_diameter, 9, kNear);
  EXPECT_NEAR(bored.measured.head_depth, 3, kNear);
  EXPECT_NEAR(bored.entry.z, 15, kNear);
  EXPECT_NEAR(bored.measured.depth, 10, kNear);
  EXPECT_EQ(bored.recorded.head, HoleHead::counterbore);
  EXPECT_NEAR(bored.recorded.depth, 30, kNear) << "the feature's depth, past the plate";
  EXPECT_TRUE(bored.through);

  const BodyHole& sunk = found[1];
  EXPECT_EQ(sunk.measured.head, HoleHead::countersink);
  EXPECT_NEAR(sunk.measured.head_diameter, 9, 1e-6);
  EXPECT_NEAR(sunk.measured.head_angle, 90 * kDegree, 1e-9);
  EXPECT_NEAR(sunk.entry.z, 15, 1e-6);
  EXPECT_NEAR(sunk.entry.x, 30, kNear);
  EXPECT_TRUE(sunk.through);

  const BodyHole& blind = found[2];
  EXPECT_EQ(blind.measured.head, HoleHead::none);
  EXPECT_NEAR(blind.measured.tip_angle, 118 * kDegree, 1e-9);
  EXPECT_NEAR(blind.measured.depth, 6, kNear);
  EXPECT_NEAR(blind.entry.z, 15, kNear);
  EXPECT_NEAR(blind.direction.z, -1, kNear);
  EXPECT_FALSE(blind.through);
  EXPECT_FALSE(blind.thread);

  // A tapped hole: a thread on the first hole's wall, named before the body moves again.
  std::string wall;
  for (const std::uint64_t face : bored.faces) {
    const std::string id = "fc:1." + std::to_string(face);
    const json measured = made("query.measure", {{"entities", {id}}});
    if (measured.dump().find("\"cylinder\"") != std::string::npos &&
        measured.dump().find("2.5") != std::string::npos) {
      wall = id;
    }
  }
  ASSERT_FALSE(wall.empty());
  made("feature.thread", {{"faces", {wall}}, {"pitch", 0.8}, {"handedness", "left"}});
  made("feature.move", {{"bodies", {"bd:1"}}, {"type", "translate"}, {"delta", xyz(7, 0, 0)}});
  const std::vector<BodyHole> tapped = holes("bd:1");
  ASSERT_EQ(tapped.size(), 3u);
  ASSERT_TRUE(tapped[0].thread);
  EXPECT_NEAR(tapped[0].thread->diameter, 5, kNear);
  EXPECT_NEAR(tapped[0].thread->size.pitch, 0.8, kNear);
  EXPECT_TRUE(tapped[0].thread->size.left_handed);
  EXPECT_NEAR(tapped[0].thread->size.nominal, 5 + 2 * kernel::thread_form_depth(0.8), kNear)
      << "no standard taps a 5 mm drill at 0.8: the thread is named by the major diameter its form cuts";
  EXPECT_NEAR(tapped[0].entry.x, 17, kNear);
  EXPECT_FALSE(tapped[1].thread);
}

// A hole is drilled through where its drilled wall leaves the material at its far end, as the
// body now holds it, however deep the feature was told to drill.
TEST_F(HoleFacts, AHoleGoesThroughWhereItsWallLeavesTheBody) {
  struct Case {
    const char* what;
    json hole;  // drilled down into the plate from its top at x 10
    bool through;
  };
  const std::vector<Case> cases = {
      {"exactly the plate's thickness", {{"diameter", 5}, {"depth", -10}}, true},
      {"short of it", {{"diameter", 5}, {"depth", -9.5}}, false},
      {"short, its drill point breaking out", {{"diameter", 5}, {"depth", -9.5}, {"tipAngle", 118}}, false},
      {"past it, drill point and all", {{"diameter", 5}, {"depth", -12}, {"tipAngle", 118}}, true},
      {"counterbored, exactly through",
       {{"diameter", 5}, {"depth", -10}, {"head", "counterbore"}, {"headDiameter", 9}, {"headDepth", 3}}, true},
      {"countersunk, exactly through",
       {{"diameter", 5}, {"depth", -10}, {"head", "countersink"}, {"headDiameter", 9}, {"headAngle", 90}}, true},
  };
  for (const Case& c : cases) {
    FreshDocument fixture;
    fixture.plate();
    fixture.drill({{10, 15}}, c.hole);
    const std::vector<BodyHole> found = fixture.holes("bd:1");
    ASSERT_EQ(found.size(), 1u) << c.what;
    EXPECT_EQ(found[0].through, c.through) << c.what;
  }
  // The plate with a hub standing 20 higher on its right end, and one feature's holes drilled 15
  // up from its underside: through the plate, and into the hub, which only the first leaves.
  plate();
  made("body.box", {{"width", 20}, {"depth", 30}, {"height", 20}, {"origin", xyz(40, 0, 10)}});
  made("feature.combine", {{"target", "bd:1"}, {"tools", {"bd:2"}}, {"operation", "join"}});
  const std::string sketch = made("sketch.new", {{"plane", "XY"}})["sketchId"];
  made("sketch.draw", {{"sketchId", sketch}, {"curves", {{{"type", "point"}, {"start", xy(10, 15)}},
                                                          {{"type", "point"}, {"start", xy(50, 15)}}}}});
  const std::string n = sketch.substr(3);
  made("feature.hole", {{"points", {"cu:" + n + ".0", "cu:" + n + ".1"}}, {"diameter", 5}, {"depth", 15}});
  const std::vector<BodyHole> found = holes("bd:1");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_TRUE(found[0].through) << "through the plate's 10";
  EXPECT_FALSE(found[1].through) << "15 into the plate and its hub, 30 thick";
  EXPECT_NEAR(found[1].measured.depth, 15, kNear);
}

// A modelled thread leaves its wall in pieces, whose ends meet the groove rather than what lies
// past the wall: whether the hole goes through is read as for a plain one, at any size and pitch.
TEST_F(HoleFacts, AModelledThreadLeavesAHoleThroughOrBlindAsItWas) {
  struct Tap {
    double drill;
    double pitch;
  };
  // A size whose thread once read a depth where it went through, and a coarser one.
  const std::vector<Tap> taps = {{4.2, 0.8}, {8.5, 1.5}};
  plate();
  for (std::size_t k = 0; k < taps.size(); ++k) {
    drill({{10.0 + 30.0 * k, 10}}, {{"diameter", taps[k].drill}, {"depth", -12}});
    drill({{10.0 + 30.0 * k, 22}}, {{"diameter", taps[k].drill}, {"depth", -6}, {"tipAngle", 118}});
  }
  for (const Tap& tap : taps) {
    json walls = json::array();
    const doc::Body& body = *document().find(doc::BodyNumber{1});
    for (std::size_t i = 0; i < body.face_numbers.size(); ++i) {
      const std::string id = body.face_id(i);
      const json measured = made("query.measure", {{"entities", {id}}})["entities"][0];
      if (measured.value("surface", "") == "cylinder" && std::abs(measured.value("radius", 0.0) - tap.drill / 2) < kNear) {
        walls.push_back(id);
      }
    }
    made("feature.thread", {{"faces", walls}, {"pitch", tap.pitch}, {"modeled", true}});
  }
  const std::vector<BodyHole> found = holes("bd:1");
  ASSERT_EQ(found.size(), 4u);
  for (const BodyHole& hole : found) {
    const bool blind = std::abs(hole.entry.y - 22) < kNear;
    EXPECT_EQ(hole.through, !blind) << hole.measured.diameter << " at y " << hole.entry.y;
    ASSERT_TRUE(hole.thread) << hole.measured.diameter;
    EXPECT_NEAR(hole.thread->size.nominal, hole.measured.diameter < 5 ? 5 : 10, kNear);
  }
}

// A thread is named by the standard size whose tap drill its wall is at its pitch (the shipped
// table's, else a fine pitch's drill, the size less its pitch as the drill series rounds it), else
// by the major diameter its form reaches; a boss's by its own diameter.
TEST(ThreadSizes, AnInsideThreadIsNamedByTheMajorDiameterItCuts) {
  struct Case {
    const char* what;
    double wall;
    double pitch;
    bool internal;
    double nominal;
    std::string unified;
  };
  const std::vector<Case> cases = {
      {"the M6 tap drill", 5, 1, true, 6, ""},
      {"the M8 tap drill, which is no D - P", 6.8, 1.25, true, 8, ""},
      {"the 1/4-20 tap drill", 5.1054, 1.27, true, 6.35, "1/4-20 UNC"},
      {"the #10-24 tap drill at the pitch worked out in full", 3.7973, 25.4 / 24, true, 4.826, "#10-24 UNC"},
      {"the M8 coarse at the size less its pitch", 6.75, 1.25, true, 8, ""},
      {"M8 x 1", 7, 1, true, 8, ""},
      {"M10 x 1.25 at the size less its pitch", 8.75, 1.25, true, 10, ""},
      {"M10 x 1.25 at the series' 8.8", 8.8, 1.25, true, 10, ""},
      {"M12 x 1.5", 10.5, 1.5, true, 12, ""},
      {"M20 x 2", 18, 2, true, 20, ""},
      {"M24 x 2", 22, 2, true, 24, ""},
      {"the M6 tap drill at a pitch no M6 has", 5, 0.8, true, 5 + 2 * kernel::thread_form_depth(0.8), ""},
      {"a wall between two sizes of a pitch", 8.4, 1.25, true, 8.4 + 2 * kernel::thread_form_depth(1.25), ""},
      {"a boss", 6, 1, false, 6, ""},
  };
  for (const Case& c : cases) {
    const ThreadSize size = thread_size(c.wall, c.pitch, false, c.internal);
    EXPECT_NEAR(size.nominal, c.nominal, kNear) << c.what;
    EXPECT_EQ(size.unified, c.unified) << c.what;
    EXPECT_EQ(size.pitch, c.pitch) << c.what;
  }
}

// A thread on walls no hole feature drilled (bores cut by cylinders) is found on each wall and on
// each copy a joined pattern made of one, by which of its faces the wall is or came from.
TEST_F(HoleFacts, ThreadedWallsAreTheThreadsFacesAndTheirCopies) {
  plate();
  for (const double x : {10.0, 30.0}) {
    const std::string pin =
        made("body.cylinder", {{"radius", 2.5}, {"height", 20}, {"origin", xyz(x, 15, -5)}})["bodyId"];
    made("feature.combine", {{"target", "bd:1"}, {"tools", {pin}}, {"operation", "cut"}});
  }
  // The bores' walls by where they stand.
  std::map<double, std::string> walls;
  const std::size_t faces = document().find(doc::BodyNumber{1})->face_numbers.size();
  for (std::size_t i = 0; i < faces; ++i) {
    const std::string id = "fc:1." + std::to_string(i);
    const json measured = made("query.measure", {{"entities", {id}}})["entities"][0];
    if (measured.dump().find("\"cylinder\"") == std::string::npos) continue;
    walls[std::round(measured["centroid"]["x"].get<double>())] = id;
  }
  ASSERT_EQ(walls.size(), 2u);
  const std::string thread =
      made("feature.thread", {{"faces", {walls[30], walls[10]}}, {"pitch", 0.8}})["featureId"];
  made("feature.pattern", {{"body", "bd:1"}, {"type", "rectangular"}, {"count", 2}, {"direction", xyz(1, 0, 0)},
                           {"spacing", 60}, {"operation", "join"}});

  const doc::Body& body = *document().find(doc::BodyNumber{1});
  const BodyHoleFacts facts = body_hole_facts(document(), body);
  EXPECT_TRUE(facts.holes.empty()) << "no hole feature drilled them";
  // Which of the thread's faces each wall came from, by its x: the bore at 30 is named first.
  std::map<double, std::uint64_t> named;
  for (const ThreadedWall& wall : facts.threaded_walls) {
    EXPECT_EQ(wall.thread, doc::parse_feature_id(thread));
    EXPECT_NEAR(wall.diameter, 5, kNear);
    EXPECT_NEAR(wall.depth, 10, kNear);
    EXPECT_TRUE(wall.internal);
    EXPECT_TRUE(wall.through);
    EXPECT_NEAR(wall.axis_point.y, 15, kNear);
    named[std::round(wall.axis_point.x)] = wall.named;
  }
  EXPECT_EQ(named, (std::map<double, std::uint64_t>{{10, 1}, {30, 0}, {70, 1}, {90, 0}}));
}

}  // namespace
}  // namespace kelvo::feature
