#pragma once
// A drawing of real bodies for the dimension tests: a 100 x 50 x 20 block (optionally with a
// 10 mm hole straight down through its middle) on one sheet, and finders that name its corners and
// edges by where they are, so no test depends on the kernel's numbering.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "document/body_creation.hpp"
#include "document/document.hpp"
#include "document/drawing_steps.hpp"
#include "kernel/combine.hpp"
#include "kernel/naming_capture.hpp"
#include "kernel/primitives.hpp"
#include "kernel/solid.hpp"
#include "sheet_fixture.hpp"

namespace kelvo::drawing::testing {

inline kernel::Solid dimension_block(bool hole) {
  kernel::KernelError error;
  kernel::Solid solid = kernel::make_box({0, 0, 0}, 100, 50, 20, error);
  if (hole) {
    const kernel::Solid drill = kernel::make_cylinder({50, 25, -5}, 5, 30, error);
    solid = kernel::combine_without_history(solid, drill, kernel::combine_cut, error);
  }
  EXPECT_FALSE(error.reports_failure()) << error.message;
  return solid;
}

class DimensionDrawing : public SheetOfBodies {
protected:
  DimensionDrawing() : SheetOfBodies(doc::DraftingStandard::iso, doc::ProjectionAngle::first, "block") {}

  const doc::Body& body(
      const std::string& id = "bd:1") { return *document.find(doc::parse_number<doc::BodyNumber>(id)); }
  const kernel::Shape& shape(const std::string& id = "bd:1") { return body(id).brep_solid().shape; }

  static bool near(const Vec3& a, const Vec3& b) {
    return std::abs(a.x - b.x) < 1e-6 && std::abs(a.y - b.y) < 1e-6 && std::abs(a.z - b.z) < 1e-6;
  }

  // The corner at a point, as an id.
  std::string corner(Vec3 at, const std::string& id = "bd:1") {
    kernel::KernelError error;
    const std::vector<kernel::VertexInfo> vertices = kernel::vertices(shape(id), error);
    for (std::uint64_t n = 0; n < vertices.size(); ++n) {
      if (near(vertices[n].position, at)) return body(id).vertex_id(n);
    }
    ADD_FAILURE() << "no corner at " << at.x << " " << at.y << " " << at.z;
    return "";
  }

  // The straight edge between two points, as an id.
  std::string edge(Vec3 from, Vec3 to, const std::string& id = "bd:1") {
    kernel::KernelError error;
    const std::vector<kernel::VertexInfo> vertices = kernel::vertices(shape(id), error);
    for (std::uint64_t n = 0; n < shape(id).edge_count(); ++n) {
      const kernel::EdgeEnds ends = kernel::edge_end_vertices(shape(id), n, error);
      if (!ends.found) continue;
      const Vec3 a = vertices[ends.first].position;
      const Vec3 b = vertices[ends.last].position;
      if ((near(a, from) && near(b, to)) || (near(a, to) && near(b, from))) return body(id).edge_id(n);
    }
    ADD_FAILURE() << "no edge there";
    return "";
  }

  // The first edge of the given curve kind whose centre (or midpoint) has this height.
  std::string curved_edge(const char* curve, double z, const std::string& id = "bd:1") {
    for (std::uint64_t n = 0; n < shape(id).edge_count(); ++n) {
      kernel::KernelError error;
      const kernel::EdgeMeasure measured = kernel::measure_edge(shape(id), n, error);
      if (measured.curve == curve && measured.has_centre && std::abs(measured.centre.z - z) < 1e-6) {
        return body(id).edge_id(n);
      }
    }
    ADD_FAILURE() << "no " << curve << " edge at z " << z;
    return "";
  }

};

}  // namespace kelvo::drawing::testing
