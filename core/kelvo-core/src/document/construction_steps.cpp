// Creating construction geometry, reference meshes and canvases, each as one undo step; editing a
// plane or a canvas frame in place; and the small lookups the same commands use.
#include "document/construction_steps.hpp"

#include <algorithm>

#include "document/document.hpp"
#include "document/entity_id.hpp"
#include "document/step_labels.hpp"

namespace kelvo::doc {
namespace {

// How one kind of record enters the document.
template <typename Record>
struct NewRecordKind {
  EntityKind kind;
  const char* default_stem;  // the default name is the stem and the number: Axis3
  UndoKind undo_kind;
  std::optional<Record> UndoRecord::*undo_slot;
  bool imported;  // labelled "Import <name>" rather than "Create <name>"
};

struct StepTextsOf {
  std::string name;
  std::string command;
  std::string client_id;
  std::string group;
};

template <typename Record>
std::uint64_t add_new_record(Document& document, std::vector<Record>& list, std::uint64_t& counter,
                             const NewRecordKind<Record>& how, Record record, StepTextsOf texts) {
  const std::uint64_t number = ++counter;
  record.id = format_entity_id(make_entity_id(how.kind, number));
  record.number = number;
  record.name = texts.name.empty() ? how.default_stem + std::to_string(number) : std::move(texts.name);
  record.visible = true;
  list.push_back(std::move(record));
  ++document.revision;
  const Record& added = list.back();
  UndoRecord undo;
  undo.kind = how.undo_kind;
  undo.*how.undo_slot = added;
  std::string label =
      how.imported ? "Import " + added.name : label_with_name(step_label("history.label.create"), added.name);
  document.record_step(std::move(undo), std::move(texts.command), std::move(label), std::move(texts.client_id),
                       std::move(texts.group));
  return number;
}

template <typename Draft>
StepTextsOf texts_of(Draft& draft) {
  return {std::move(draft.name), std::move(draft.command), std::move(draft.client_id), std::move(draft.group)};
}

}  // namespace

std::uint64_t Document::add_construction_plane(PlaneDraft draft) {
  ConstructionPlane plane;
  plane.type = std::move(draft.type);
  plane.bases = std::move(draft.bases);
  plane.distance = draft.distance;
  plane.angle = draft.angle;
  plane.edge = std::move(draft.edge);
  plane.cylinder = std::move(draft.cylinder);
  plane.point = std::move(draft.point);
  plane.normal = std::move(draft.normal);
  plane.points = std::move(draft.points);
  plane.curve = std::move(draft.curve);
  plane.fraction = draft.fraction;
  plane.frame = draft.frame;
  static const NewRecordKind<ConstructionPlane> how{EntityKind::construction_plane, "Plane", UndoKind::add_plane,
                                                    &UndoRecord::plane, false};
  return add_new_record(*this, planes, plane_counter, how, std::move(plane), texts_of(draft));
}

std::uint64_t Document::add_construction_axis(AxisDraft draft) {
  ConstructionAxis axis;
  axis.type = std::move(draft.type);
  axis.cylinder = std::move(draft.cylinder);
  axis.origin = draft.origin;
  axis.direction = draft.direction;
  static const NewRecordKind<ConstructionAxis> how{EntityKind::construction_axis, "Axis", UndoKind::add_axis,
                                                   &UndoRecord::axis, false};
  return add_new_record(*this, axes, axis_counter, how, std::move(axis), texts_of(draft));
}

std::uint64_t Document::add_construction_point(PointDraft draft) {
  ConstructionPoint point;
  point.type = std::move(draft.type);
  point.entity = std::move(draft.entity);
  point.position = draft.position;
  static const NewRecordKind<ConstructionPoint> how{EntityKind::construction_point, "Point", UndoKind::add_point,
                                                    &UndoRecord::point, false};
  return add_new_record(*this, points, point_counter, how, std::move(point), texts_of(draft));
}

std::uint64_t Document::add_coordinate_system(CoordinateSystemDraft draft) {
  CoordinateSystem system;
  system.type = std::move(draft.type);
  system.origin = draft.origin;
  system.x_axis = draft.x_axis;
  system.y_axis = draft.y_axis;
  static const NewRecordKind<CoordinateSystem> how{EntityKind::coordinate_system, "CS",
                                                   UndoKind::add_coordinate_system, &UndoRecord::coordinate_system,
                                                   false};
  return add_new_record(*this, coordinate_systems, coordinate_system_counter, how, std::move(system), texts_of(draft));
}

std::uint64_t Document::add_reference_mesh(ReferenceDraft draft) {
  ReferenceMesh mesh;
  mesh.format = std::move(draft.format);
  mesh.positions = std::move(draft.positions);
  mesh.triangles = std::move(draft.triangles);
  mesh.bounds_min = draft.bounds_min;
  mesh.bounds_max = draft.bounds_max;
  mesh.scale = draft.scale;
  static const NewRecordKind<ReferenceMesh> how{EntityKind::reference_mesh, "Reference", UndoKind::add_reference_mesh,
                                                &UndoRecord::reference_mesh, true};
  return add_new_record(*this, reference_meshes, reference_mesh_counter, how, std::move(mesh), texts_of(draft));
}

std::uint64_t Document::add_canvas(CanvasDraft draft) {
  Canvas canvas;
  canvas.format = std::move(draft.format);
  canvas.picture = std::move(draft.picture);
  canvas.width_px = draft.width_px;
  canvas.height_px = draft.height_px;
  canvas.placement = std::move(draft.placement);
  static const NewRecordKind<Canvas> how{EntityKind::canvas, "Canvas", UndoKind::add_canvas, &UndoRecord::canvas, true};
  // Never under a group token: a picture import is always a step of its own.
  return add_new_record(*this, canvases, canvas_counter, how, std::move(canvas),
                        {std::move(draft.name), std::move(draft.command), std::move(draft.client_id), {}});
}

std::optional<ConstructionPlane> Document::copy_construction_plane(std::string_view id) const {
  const ConstructionPlane* plane = find_plane(id);
  return plane ? std::optional<ConstructionPlane>(*plane) : std::nullopt;
}

bool Document::edit_construction_plane(ConstructionPlane plane, StepOptions options) {
  auto current = std::find_if(planes.begin(), planes.end(),
                              [&](const ConstructionPlane& p) { return p.number == plane.number; });
  if (current == planes.end()) return false;
  UndoRecord record;
  record.kind = UndoKind::edit_plane;
  record.plane_before = *current;
  record.plane = plane;
  std::string label = options.label.empty() ? "Edit " + current->name : std::move(options.label);
  *current = std::move(plane);
  ++revision;
  record_step(std::move(record), std::move(options.command), std::move(label), std::move(options.client_id),
              std::move(options.group));
  return true;
}

void Document::edit_canvas_frame(std::uint64_t number, CanvasFrame frame, StepSource source) {
  auto canvas = std::find_if(canvases.begin(), canvases.end(), [&](const Canvas& c) { return c.number == number; });
  if (canvas == canvases.end()) return;
  UndoRecord record;
  record.kind = UndoKind::canvas_frame;
  record.canvas_number = number;
  record.canvas_frame_before = canvas->placement;
  record.canvas_frame_after = frame;
  canvas->placement = std::move(frame);
  ++revision;
  record_step(std::move(record), std::move(source.command), "Edit " + canvas->name, std::move(source.client_id),
              std::move(source.group));
}

const Colour* Document::face_colour(std::string_view text) const {
  const std::optional<EntityId> id = parse_entity_id(text);
  if (!id || id->kind != EntityKind::face || !id->owner) return nullptr;
  auto body = std::find_if(bodies.begin(), bodies.end(), [&](const Body& b) { return b.number == *id->owner; });
  if (body == bodies.end() || !body->has_face_number(id->index)) return nullptr;
  auto colour = body->face_appearances.find(id->index);
  return colour == body->face_appearances.end() ? nullptr : &colour->second;
}

const Colour* Document::placement_colour(std::string_view id) const {
  const Occurrence* placement = find_occurrence(id);
  return placement && placement->appearance ? &*placement->appearance : nullptr;
}

bool Document::is_origin_plane_visible(std::int32_t index) const {
  return index >= 0 && index < 3 && origin_plane_visible[static_cast<std::size_t>(index)];
}

bool Document::remove_display_state(std::string_view id) {
  const auto with_id = [id](const auto& state) { return state.id == id; };
  const std::size_t removed = std::erase_if(explode_states, with_id) + std::erase_if(section_states, with_id) +
                              std::erase_if(named_views, with_id);
  if (removed == 0) return false;
  ++revision;
  return true;
}

}  // namespace kelvo::doc
