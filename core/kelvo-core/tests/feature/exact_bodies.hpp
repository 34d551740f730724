#pragma once
// Document bodies over real Open CASCADE shapes, for the feature measures that read a document's
// bodies without a document around them.
#include <gtest/gtest.h>

#include <memory>

#include "document/body.hpp"
#include "feature/boolean_results.hpp"
#include "kernel/primitives.hpp"

namespace kelvo::feature::test {

inline doc::Body exact_body(kernel::Solid solid) {
  doc::Body body;
  body.set_brep(std::make_shared<const kernel::Solid>(std::move(solid)));
  return body;
}

// An axis-aligned box from `corner`, built by the kernel as a feature would.
inline kernel::Solid box_solid(const Vec3& corner, double dx, double dy, double dz) {
  kernel::KernelError error;
  kernel::Solid box = kernel::make_box(corner, dx, dy, dz, error);
  EXPECT_FALSE(box.empty()) << error.message;
  return box;
}
inline doc::Body box_body(const Vec3& corner, double dx, double dy, double dz) {
  return exact_body(box_solid(corner, dx, dy, dz));
}

// The material a solid holds, 0 for none; a failure to measure fails the test.
inline double solid_volume(const kernel::Solid& solid) {
  kernel::KernelError error;
  const double volume = result_volume(solid, error);
  EXPECT_FALSE(error.reports_failure()) << error.message;
  return volume;
}

// One triangle reaching 100 along x, y and z: far, but never an exact solid.
inline doc::Body mesh_body() {
  doc::Body body;
  body.set_mesh({{0, 0, 0, 100, 0, 0, 0, 100, 100}, {0, 1, 2}});
  return body;
}

}  // namespace kelvo::feature::test
