#pragma once
// Document bodies over real Open CASCADE shapes, for the feature measures that read a document's
// bodies without a document around them.
#include <gtest/gtest.h>

#include <memory>

#include "document/body.hpp"
#include "kernel/primitives.hpp"

namespace kelvo::feature::test {

inline doc::Body exact_body(kernel::Solid solid) {
  doc::Body body;
  body.set_brep(std::make_shared<const kernel::Solid>(std::move(solid)));
  return body;
}

// An axis-aligned box from `corner`, built by the kernel as a feature would.
inline doc::Body box_body(const Vec3& corner, double dx, double dy, double dz) {
  kernel::KernelError error;
  kernel::Solid box = kernel::make_box(corner, dx, dy, dz, error);
  EXPECT_FALSE(box.empty());
  return exact_body(std::move(box));
}

// One triangle reaching 100 along x, y and z: far, but never an exact solid.
inline doc::Body mesh_body() {
  doc::Body body;
  body.set_mesh({{0, 0, 0, 100, 0, 0, 0, 100, 100}, {0, 1, 2}});
  return body;
}

}  // namespace kelvo::feature::test
