// Creating construction geometry, reference meshes and canvases, each as one undo step; editing a
// plane or a canvas frame in place; and the small lookups the same commands use.
#include "document/construction_steps.hpp"

#include <algorithm>

#include "document/document.hpp"
#include "document/step_labels.hpp"
#include "kelvo/entity_id.hpp"
#include "domain_record_sets.hpp"

namespace kelvo::doc {
namespace {

// Moves the four texts out of the draft, so they are spent afterwards. The add methods call it
// last, once the geometry fields have been taken.
template <typename Draft>
NewRecordTexts texts_of(Draft& draft) {
  return {std::move(draft.name), std::move(draft.command), std::move(draft.client_id), std::move(draft.group)};
}

}  // namespace

// Shared tail of the add methods: it numbers the record, names it, stores it, raises the revision
// and records one undo step. An empty name becomes the stem plus the number, so stem "Plane" and
// number 3 give "Plane3".
template <typename Table, typename Record>
std::uint64_t Document::add_new_record(Table& table, Record record, const char* default_stem, bool imported,
                                       NewRecordTexts texts) {
  const std::uint64_t number = table.take_number();
  record.number = number;
  record.name = texts.name.empty() ? default_stem + std::to_string(number) : std::move(texts.name);
  record.visible = true;
  // The label and the undo entry are built from the stored record, so the record must be in the
  // table before either is made.
  const Record& added = table.put(std::move(record));
  ++revision_;
  // Imports use a plain "Import " prefix, while created geometry takes its verb from the step
  // label table.
  std::string label =
      imported ? "Import " + added.name : label_with_name(step_label("history.label.create"), added.name);
  record_step(undo::added(table, number), std::move(texts.command), std::move(label), std::move(texts.client_id),
              std::move(texts.group));
  return number;
}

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
  return add_new_record(planes_, std::move(plane), "Plane", false, texts_of(draft));
}

std::uint64_t Document::add_construction_axis(AxisDraft draft) {
  ConstructionAxis axis;
  axis.type = std::move(draft.type);
  axis.cylinder = std::move(draft.cylinder);
  axis.origin = draft.origin;
  axis.direction = draft.direction;
  return add_new_record(axes_, std::move(axis), "Axis", false, texts_of(draft));
}

std::uint64_t Document::add_construction_point(PointDraft draft) {
  ConstructionPoint point;
  point.type = std::move(draft.type);
  point.entity = std::move(draft.entity);
  point.position = draft.position;
  return add_new_record(points_, std::move(point), "Point", false, texts_of(draft));
}

std::uint64_t Document::add_coordinate_system(CoordinateSystemDraft draft) {
  CoordinateSystem system;
  system.type = std::move(draft.type);
  system.origin = draft.origin;
  system.x_axis = draft.x_axis;
  system.y_axis = draft.y_axis;
  return add_new_record(coordinate_systems_, std::move(system), "CS", false,
                                                   texts_of(draft));
}

std::uint64_t Document::add_reference_mesh(ReferenceDraft draft) {
  ReferenceMesh mesh;
  mesh.format = std::move(draft.format);
  mesh.positions = std::move(draft.positions);
  mesh.triangles = std::move(draft.triangles);
  mesh.self_intersection = draft.self_intersection;
  mesh.bounds_min = draft.bounds_min;
  mesh.bounds_max = draft.bounds_max;
  mesh.scale = draft.scale;
  return add_new_record(reference_meshes_, std::move(mesh), "Reference", true, texts_of(draft));
}

std::uint64_t Document::add_canvas(CanvasDraft draft) {
  Canvas canvas;
  canvas.format = std::move(draft.format);
  canvas.picture = std::move(draft.picture);
  canvas.width_px = draft.width_px;
  canvas.height_px = draft.height_px;
  canvas.placement = std::move(draft.placement);
  // Never under a group token: a picture import is always a step of its own.
  return add_new_record(canvases_, std::move(canvas), "Canvas", true,
                                         {std::move(draft.name), std::move(draft.command), std::move(draft.client_id), {}});
}

// Hands out a copy that a caller can change and pass back to edit_construction_plane, which finds
// the stored plane by the number inside it. An unknown number gives nullopt.
std::optional<ConstructionPlane> Document::copy_construction_plane(PlaneNumber number) const {
  const ConstructionPlane* plane = find(number);
  return plane ? std::optional<ConstructionPlane>(*plane) : std::nullopt;
}

// Replaces the whole plane stored under plane.number, not single fields. An unknown number returns
// false before the revision or the history is touched.
bool Document::edit_construction_plane(ConstructionPlane plane, StepOptions options) {
  const std::uint64_t number = plane.number;
  // This must be taken before put, because it keeps the old plane for the undo entry and supplies
  // the old name for the default label.
  Shared<ConstructionPlane> before = planes_.share(number);
  if (!before) return false;
  std::string label = options.label.empty() ? "Edit " + before->name : std::move(options.label);
  planes_.put(std::move(plane));
  ++revision_;
  record_step(undo::edited(planes_, std::move(before)), std::move(options.command),
              std::move(label), std::move(options.client_id), std::move(options.group));
  return true;
}

// Changes only the placement, and the undo entry holds just the old and new frames rather than the
// whole canvas with its picture. An unknown number does nothing and tells the caller nothing.
void Document::edit_canvas_frame(std::uint64_t number, CanvasFrame frame, StepSource source) {
  const Canvas* canvas = canvases_.find(number);
  if (!canvas) return;
  // The frame is copied here because the edit below moves it away, and the old placement has to be
  // read before that edit overwrites it.
  undo::CanvasFrameEdit record{number, canvas->placement, frame};
  std::string label = "Edit " + canvas->name;
  canvases_.edit(number, [&frame](Canvas& changed) { changed.placement = std::move(frame); });
  ++revision_;
  record_step(std::move(record), std::move(source.command), std::move(label), std::move(source.client_id),
              std::move(source.group));
}

// Accepts only a face id that names its owning body. The pointer leads into that body's appearance
// map, so it should not be kept across changes to the body. Null covers a malformed id, a missing
// body or face, and a face without a colour of its own.
const Colour* Document::face_colour(std::string_view text) const {
  const std::optional<EntityId> id = parse_entity_id(text);
  if (!id || id->kind != EntityKind::face || !id->owner) return nullptr;
  const Body* body = bodies_.find(*id->owner);
  // An appearance entry alone is not enough: the body must also have a face with that number.
  if (!body || !body->has_face_number(id->index)) return nullptr;
  auto colour = body->face_appearances.find(id->index);
  return colour == body->face_appearances.end() ? nullptr : &colour->second;
}

// Null means either that no such placement was found or that it has no colour of its own, and
// callers cannot tell the two apart.
const Colour* Document::placement_colour(std::string_view id) const {
  const Occurrence* placement = find(parse_number<PlacementNumber>(id));
  return placement && placement->appearance ? &*placement->appearance : nullptr;
}

// Indices run from 0 to 2, and any other value reads as not visible. The range test comes first,
// so a negative index never reaches the unsigned cast.
bool Document::is_origin_plane_visible(std::int32_t index) const {
  return index >= 0 && index < 3 && origin_plane_visible_[static_cast<std::size_t>(index)];
}

// Looks the id up among explode states, section states and named views. A removal raises the
// revision but records no step here, and an id found in none of them leaves the revision alone.
bool Document::remove_display_state(std::string_view id) {
  const auto remove_from = [id](auto& table) {
    const auto* state = table.find(id);
    return state && table.erase(state->number) != nullptr;
  };
  // The single | is deliberate in effect: unlike ||, it runs the removal on all three tables even
  // after one has succeeded.
  const bool removed = remove_from(assembly_->explode_states) | remove_from(organisation_->section_states) |
                       remove_from(assembly_->named_views);
  if (!removed) return false;
  ++revision_;
  return true;
}

}  // namespace kelvo::doc
