#pragma once
// The document's records that are neither bodies nor sketches: construction planes, axes,
// points and coordinate systems, reference meshes and canvases. Construction geometry remembers
// what it was built from as id texts, so that it can be re-derived and a broken reference
// reported; none of it belongs to a body.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "document/record_numbers.hpp"
#include "kelvo/mesh_triangles.hpp"
#include "kelvo/values.hpp"
#include "sketch/sketch.hpp"

namespace kelvo::doc {

class Document;

struct ConstructionPlane {
  static constexpr EntityKind kind = EntityKind::construction_plane;
  std::uint64_t number = 0;
  std::string name;
  std::string type;  // the construction method the creating command named
  std::vector<sketch::Support> bases;
  std::optional<double> distance;  // mm
  std::optional<double> angle;     // degrees
  std::string edge;                // eg: id it was built from; empty when not used
  std::string cylinder;            // fc: id of a cylindrical face
  std::string point;               // a vertex, a construction point or a sketch point
  std::string normal;              // the element that gives the normal
  std::vector<std::string> points;
  std::string curve;
  std::optional<double> fraction;  // position along the curve
  sketch::PlaneFrame frame;        // the plane as it now lies
  bool visible = true;

  bool operator==(const ConstructionPlane&) const = default;
};

struct ConstructionAxis {
  static constexpr EntityKind kind = EntityKind::construction_axis;
  std::uint64_t number = 0;
  std::string name;
  std::string type;
  std::string cylinder;  // fc: id of the cylindrical face it was taken from
  Vec3 origin;
  Vec3 direction;
  bool visible = true;

  bool operator==(const ConstructionAxis&) const = default;
};

struct ConstructionPoint {
  static constexpr EntityKind kind = EntityKind::construction_point;
  std::uint64_t number = 0;
  std::string name;
  std::string type;
  std::string entity;  // the element it was taken from
  Vec3 position;
  bool visible = true;

  bool operator==(const ConstructionPoint&) const = default;
};

struct CoordinateSystem {
  static constexpr EntityKind kind = EntityKind::coordinate_system;
  std::uint64_t number = 0;
  std::string name;
  std::string type;
  Vec3 origin;
  Vec3 x_axis;
  Vec3 y_axis;
  bool visible = true;

  bool operator==(const CoordinateSystem&) const = default;
};

// Shown, hidden, renamed and deleted like other entities, but not a body: commands that take
// bodies do not accept its id.
struct ReferenceMesh {
  static constexpr EntityKind kind = EntityKind::reference_mesh;
  std::uint64_t number = 0;
  std::string name;
  std::string format;  // the file format it came from
  std::vector<double> positions;         // x, y, z per vertex
  std::vector<std::uint32_t> triangles;  // three vertex indices per triangle
  // Whether the triangles pass through themselves, checked as they came in.
  mesh::SelfIntersection self_intersection = mesh::SelfIntersection::unknown;
  Vec3 bounds_min;  // already multiplied by `scale`
  Vec3 bounds_max;
  double scale = 1.0;  // the factor the import applied
  bool visible = true;

  bool operator==(const ReferenceMesh&) const = default;
};

// Where and how large a canvas's picture lies; read and replaced as a whole.
struct CanvasFrame {
  double mm_per_pixel = 0.0;
  std::string calibration;  // "sent", "density" or "assumed"
  sketch::Support support;
  double origin_u = 0.0;  // the picture's centre in the support's plane, mm
  double origin_v = 0.0;
  double rotation = 0.0;  // degrees, turning the support's u axis towards its v axis
  bool flip = false;      // mirrored about the picture's own vertical axis

  bool operator==(const CanvasFrame&) const = default;
};

// A picture placed in the model, to trace over.
struct Canvas {
  static constexpr EntityKind kind = EntityKind::canvas;
  std::uint64_t number = 0;
  std::string name;
  std::string format;   // "png" or "jpeg"
  std::string picture;  // the file's bytes exactly as read
  std::uint32_t width_px = 0;
  std::uint32_t height_px = 0;
  CanvasFrame placement;
  bool visible = true;

  bool operator==(const Canvas&) const = default;
};

// A coordinate system's frame: its stored axes and normal = x axis x y axis, not renormalised.
sketch::PlaneFrame coordinate_system_frame(const CoordinateSystem& system);

}  // namespace kelvo::doc
