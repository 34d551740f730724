#pragma once
// What the end-to-end tests of the joints between two pieces share: a session on the core with the
// test bodies, boxes placed by their corner, and the questions asked of the pieces a joint leaves.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core_runner.hpp"

namespace kelvo::e2e {

class JointSession : public CoreSession {
 protected:
  void SetUp() override {
    start(geometry_core_binary());
    ok("doc.new");
  }

  std::string box(double width, double depth, double height, double x, double y, double z) {
    return result_of("body.box", {{"width", width}, {"depth", depth}, {"height", height}, {"origin", xyz(x, y, z)}})
        ["bodyId"];
  }
  json face_ids(const std::string& body) { return result_of("query.tessellate", {{"bodyId", body}})["faceIds"]; }
  // How many solids the body holds: what of it lies inside a box round everything comes apart into
  // that many bodies. Both steps are undone.
  std::size_t solids_in(const std::string& body) {
    const std::string around = box(2000, 2000, 2000, -1000, -1000, -1000);
    const json kept = result_of("feature.combine", {{"target", body}, {"tools", {around}}, {"operation", "intersect"}});
    ok("doc.undo");
    ok("doc.undo");
    return kept["bodyIds"].size();
  }
  // The seeds of the faces in `after` that `before` did not hold, each made by `feature`.
  std::set<std::string> new_face_seeds(const json& after, const json& before, const std::string& feature) {
    const std::set<std::string> old(before.begin(), before.end());
    std::set<std::string> seeds;
    for (const json& id : after) {
      if (old.contains(id)) continue;
      const json traced = result_of("query.provenance", {{"entity", id}});
      EXPECT_EQ(traced["madeBy"], feature) << id;
      for (const json& seed : traced["seeds"]) seeds.insert(seed);
    }
    return seeds;
  }
};

}  // namespace kelvo::e2e
