// The camera's wire form.
#include <gtest/gtest.h>

#include "modelling/camera_json.hpp"

namespace kelvo::doc {
namespace {

// Compares a default-constructed camera with parsed JSON rather than text, so spacing does not
// matter but a missing, extra or renamed key fails.
TEST(CameraJson, TheDefaultCamerasWireForm) {
  EXPECT_EQ(camera_to_json(ViewCamera{}), json::parse(R"({"target": {"x": 0.0, "y": 0.0, "z": 0.0}, "distance": 250.0,
                                                          "azimuth": -90.0, "elevation": 30.0,
                                                          "projection": "perspective"})"));
}

}  // namespace
}  // namespace kelvo::doc
