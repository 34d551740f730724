// What stands on what among construction planes, on graphs a file could hold but no command would
// build, and the words a repair's undo step is labelled with.
#include <gtest/gtest.h>

#include "plane_reattachment.hpp"
#include "document/construction.hpp"
#include "document/construction_steps.hpp"
#include "document/document.hpp"

namespace kelvo::bus {
namespace {

sketch::Support on_construction_plane(const std::string& id) {
  sketch::Support support;
  support.kind = 2;
  support.construction_plane = id;
  return support;
}

// Planes numbered in order, each standing on the planes its entry names.
void add_planes_on(doc::Document& document, const std::vector<std::vector<std::string>>& bases_of_each) {
  for (const std::vector<std::string>& bases : bases_of_each) {
    doc::PlaneDraft draft;
    draft.type = bases.size() == 2 ? "midplane" : "offset";
    for (const std::string& id : bases) draft.bases.push_back(on_construction_plane(id));
    if (bases.empty()) draft.bases.push_back(sketch::Support{});
    document.add_construction_plane(std::move(draft));
  }
}

TEST(PlaneDependsOn, FollowsChainsAndSecondBasesAndEndsOnCycles) {
  doc::Document document("Part", "mm");
  // pl:1 on XY; pl:2 on pl:1; pl:3 between pl:9 (none) and pl:2; pl:4 and pl:5 on each other;
  // pl:6 on the cycle.
  add_planes_on(document, {{}, {"pl:1"}, {"pl:9", "pl:2"}, {"pl:5"}, {"pl:4"}, {"pl:4"}});
  struct Case {
    const char* candidate;
    const char* plane;
    bool depends;
  };
  const Case cases[] = {
      {"pl:1", "pl:1", true},   // itself
      {"pl:2", "pl:1", true},   // directly
      {"pl:3", "pl:1", true},   // through its second base and a chain
      {"pl:1", "pl:2", false},  // the other way round
      {"pl:3", "pl:9", true},   // a base naming no plane still counts as named
      {"pl:9", "pl:1", false},  // a candidate that names no plane
      {"pl:6", "pl:1", false},  // ends on the cycle it reaches
      {"pl:6", "pl:5", true},
      {"pl:4", "pl:4", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plane_depends_on(document, c.candidate, c.plane), c.depends) << c.candidate << " on " << c.plane;
  }
}

TEST(ReattachLabel, NamesWhatThePlaneNowStandsOnByTheFirstRuleThatApplies) {
  doc::ConstructionPlane plane;
  plane.name = "Plane1";
  sketch::Support face;
  face.kind = 1;
  face.face = "fc:1.5";
  sketch::Support xz;
  xz.plane = sketch::Plane::xz;
  struct Case {
    ReattachTargets targets;
    const char* label;
  };
  const Case cases[] = {
      {{.base_sent = true, .base = xz}, "Reattach Plane1 to plane XZ"},
      {{.base_sent = true, .base = face, .edge = "eg:1.3"}, "Reattach Plane1 to face fc:1.5 and edge eg:1.3"},
      {{.base_sent = true, .base = on_construction_plane("pl:2"), .cylinder = "fc:2.2"},
       "Reattach Plane1 to construction plane pl:2 and cylinder fc:2.2"},
      {{.points = {"vx:1.1", "cu:1.0", "vx:1.4"}}, "Reattach Plane1 to points vx:1.1, cu:1.0, vx:1.4"},
      {{.point = "cu:1.0"}, "Reattach Plane1 to point cu:1.0"},
      {{.normal = "eg:1.2"}, "Reattach Plane1 to normal eg:1.2"},
      {{.point = "cu:1.0", .normal = "eg:1.2"}, "Reattach Plane1 to point cu:1.0 and normal eg:1.2"},
      {{.edge = "eg:1.3"}, "Reattach Plane1 to edge eg:1.3"},
      {{.cylinder = "fc:2.2"}, "Reattach Plane1 to cylinder fc:2.2"},
      {{.curve = "eg:1.3"}, "Reattach Plane1 to curve eg:1.3"},
  };
  for (const Case& c : cases) EXPECT_EQ(reattach_label(plane, c.targets), c.label);
}

}  // namespace
}  // namespace kelvo::bus
