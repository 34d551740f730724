#pragma once
// What the commands that create construction geometry, reference meshes and canvases hand to the
// document: the new record's own fields, an optional name and the texts of the undo step. The
// document numbers, names and files the record; the labels of these steps are fixed.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "document/construction.hpp"
#include "kelvo/values.hpp"
#include "sketch/sketch.hpp"

namespace kelvo::doc {

struct PlaneDraft {
  std::string type;
  std::vector<sketch::Support> bases;
  std::optional<double> distance;
  std::optional<double> angle;
  std::string edge;
  std::string cylinder;
  std::string point;
  std::string normal;
  std::vector<std::string> points;
  std::string curve;
  std::optional<double> fraction;
  sketch::PlaneFrame frame;
  std::string name;  // empty: the default name
  std::string command;
  std::string client_id;
  std::string group;
};

struct AxisDraft {
  std::string type;
  std::string cylinder;
  Vec3 origin;
  Vec3 direction;
  std::string name;
  std::string command;
  std::string client_id;
  std::string group;
};

struct PointDraft {
  std::string type;
  std::string entity;
  Vec3 position;
  std::string name;
  std::string command;
  std::string client_id;
  std::string group;
};

struct CoordinateSystemDraft {
  std::string type;
  Vec3 origin;
  Vec3 x_axis;
  Vec3 y_axis;
  std::string name;
  std::string command;
  std::string client_id;
  std::string group;
};

struct ReferenceDraft {
  std::string format;
  std::vector<double> positions;
  std::vector<std::uint32_t> triangles;
  mesh::SelfIntersection self_intersection = mesh::SelfIntersection::unknown;
  Vec3 bounds_min;
  Vec3 bounds_max;
  double scale = 1.0;
  std::string name;
  std::string command;
  std::string client_id;
  std::string group;
};

// A canvas import is always an undo step of its own, so it carries no group token.
struct CanvasDraft {
  std::string format;
  std::string picture;
  std::uint32_t width_px = 0;
  std::uint32_t height_px = 0;
  CanvasFrame placement;
  std::string name;
  std::string command;
  std::string client_id;
};

// What a creation step takes from its draft: the name asked for and the step's texts.
struct NewRecordTexts {
  std::string name;
  std::string command;
  std::string client_id;
  std::string group;
};

// The texts `doc.set_canvas_frame` hands to its step; its label is fixed.
struct StepSource {
  std::string command;
  std::string client_id;
  std::string group;
};

}  // namespace kelvo::doc
