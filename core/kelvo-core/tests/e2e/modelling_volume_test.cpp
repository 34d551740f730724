// Huge but finite numbers on the real kelvo-core: every length, offset and coordinate that would
// reach the kernel beyond the modelling volume is refused, whether it is sent as it is, comes out of
// a parameter, or adds up from several that each fit, and the document is left as it was.
#include <gtest/gtest.h>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

json at(const std::string& curve, const std::string& point) { return {{"curve", curve}, {"point", point}}; }
json offset_from(const char* base_kind, const char* base, double distance) {
  return {{"type", "offset"}, {base_kind, base}, {"distance", distance}};
}

// bd:1, a 10 mm cube at the origin; bd:2, the same near the edge of the volume; sk:1 on XY with a
// rectangle and a driving dimension cn:1.8; pl:1 and pl:2, each 9,000 km above XY; the parameter
// `big`, 1e300.
class ModellingVolume : public CoreSession {
protected:
  void SetUp() override {
    start();
    result_of("doc.new");
    result_of("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
    result_of("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}, {"origin", xyz(9e6, 9e6, 0)}});
    result_of("sketch.new", {{"plane", "XY"}});
    result_of("sketch.draw", {{"sketchId", "sk:1"},
                              {"curves", {{{"type", "rectangle"}, {"start", xy(0, 0)}, {"end", xy(20, 10)}}}}});
    result_of("sketch.constrain",
              {{"sketchId", "sk:1"},
               {"constraints", {{{"type", "distance"}, {"points", {at("cu:1.0", "start"), at("cu:1.0", "end")}},
                                 {"value", 20}}}}});
    result_of("construct.plane", offset_from("plane", "XY", 9e6));
    result_of("construct.plane", offset_from("plane", "XY", 9e6));
    result_of("param.create", {{"name", "big"}, {"expression", "1e300"}});
  }
};

TEST_F(ModellingVolume, HugeButFiniteNumbersAreRefusedAndChangeNothing) {
  const json far = xyz(1e308, 0, 0);
  struct Case {
    const char* what;
    const char* command;
    json args;
    const char* code;
    const char* message_id = nullptr;  // null: a schema refusal, whose code says it all
  };
  const Case cases[] = {
      {"an offset", "construct.plane", offset_from("plane", "XY", 1e308), "SCHEMA_VALIDATION_FAILED"},
      {"an offset from a parameter", "construct.plane",
       {{"type", "offset"}, {"plane", "XY"}, {"expressions", {{"distance", "big"}}}}, "SCHEMA_VALIDATION_FAILED"},
      {"an offset of an offset", "construct.plane", offset_from("constructionPlane", "pl:1", 9e6), "INVALID_ARGUMENT",
       "construction.plane_outside_modelling_volume"},
      {"a plane's point", "construct.plane", {{"type", "coordinates"}, {"origin", far}, {"direction", xyz(0, 0, 1)}},
       "SCHEMA_VALIDATION_FAILED"},
      {"an edited offset", "construct.edit", {{"planeId", "pl:1"}, {"distance", 1e308}}, "SCHEMA_VALIDATION_FAILED"},
      {"a plane moved onto another", "construct.reattach", {{"planeId", "pl:2"}, {"constructionPlane", "pl:1"}},
       "INVALID_ARGUMENT", "construction.plane_outside_modelling_volume"},
      {"a dimension", "sketch.constrain",
       {{"sketchId", "sk:1"},
        {"constraints", {{{"type", "distance"}, {"points", {at("cu:1.1", "start"), at("cu:1.1", "end")}},
                          {"value", 1e308}}}}},
       "SCHEMA_VALIDATION_FAILED"},
      {"a dimension changed", "sketch.set_constraint",
       {{"sketchId", "sk:1"}, {"constraints", {{{"constraint", "cn:1.8"}, {"value", 1e308}}}}},
       "SCHEMA_VALIDATION_FAILED"},
      {"a sketch point", "sketch.draw",
       {{"sketchId", "sk:1"}, {"curves", {{{"type", "point"}, {"start", xy(1e308, 0)}}}}}, "SCHEMA_VALIDATION_FAILED"},
      {"a box's corner", "body.box", {{"width", 1}, {"depth", 1}, {"height", 1}, {"origin", far}},
       "SCHEMA_VALIDATION_FAILED"},
      {"an extrusion", "feature.extrude",
       {{"profiles", {"pr:1.0"}}, {"extent", {{"end", {{"type", "distance"}, {"distance", 1e308}}}}}},
       "SCHEMA_VALIDATION_FAILED"},
      {"a slide", "feature.move", {{"type", "translate"}, {"bodies", {"bd:1"}}, {"delta", far}},
       "SCHEMA_VALIDATION_FAILED"},
      {"a slide out of the volume", "feature.move",
       {{"type", "translate"}, {"bodies", {"bd:1"}}, {"delta", xyz(1e7, 0, 0)}}, "INVALID_ARGUMENT",
       "feature_move.outside_modelling_volume"},
      {"a turn", "feature.move",
       {{"type", "rotate"}, {"bodies", {"bd:2"}}, {"axis", {{"direction", xyz(0, 0, 1)}}}, {"angle", 45}},
       "INVALID_ARGUMENT", "feature_move.outside_modelling_volume"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const json error = refused_unchanged(c.command, c.args);
    EXPECT_EQ(error["code"], c.code) << error;
    if (!c.message_id) continue;
    EXPECT_EQ(error["messageId"], c.message_id) << error;
    EXPECT_EQ(error["messageArgs"]["maximum"], "10000000.000000") << error;
  }

  const json turn = error_of("feature.move", {{"type", "rotate"},
                                              {"bodies", {"bd:2"}},
                                              {"axis", {{"direction", xyz(0, 0, 1)}}},
                                              {"angle", 45}});
  EXPECT_EQ(turn["message"], "That turn would carry bd:2 outside the modelling volume.");
  EXPECT_EQ(turn["entities"], json::array({"bd:2"}));
  EXPECT_EQ(error_of("construct.plane", offset_from("constructionPlane", "pl:1", 9e6))["hint"],
            "Keep its origin within 10000000.000000 mm of the document's origin on every axis; an offset counts from "
            "its base plane, so offsets of offsets add up.");
}

// What stays within the volume, to its very edge, is built.
TEST_F(ModellingVolume, WhatReachesTheEdgeExactlyIsBuilt) {
  EXPECT_EQ(result_of("construct.plane", offset_from("constructionPlane", "pl:1", 1e6))["frame"]["origin"]["z"], 1e7);
  const json moved = result_of("feature.move", {{"type", "translate"}, {"bodies", {"bd:1"}}, {"delta", xyz(-1e7, 0, 0)}});
  EXPECT_EQ(moved["boundingBoxes"]["bd:1"]["min"]["x"], -1e7);
}

}  // namespace
}  // namespace kelvo
