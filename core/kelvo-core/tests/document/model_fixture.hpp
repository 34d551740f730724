#pragma once
// A small document holding a few records of every kind, and a snapshot of everything an undo
// record can touch, so that a test can say "exactly as before" and name the list that differs.
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "document/assembly_records.hpp"
#include "document/document.hpp"
#include "document/drawing_records.hpp"
#include "document/organisation_records.hpp"
#include "document/recipe_json.hpp"
#include "kelvo/entity_id.hpp"

namespace kelvo::doc {

// A kind by its name in a failure's message.
inline void PrintTo(UndoKind kind, std::ostream* out) { *out << kind->name(); }

}  // namespace kelvo::doc

namespace kelvo::doc::testing {

inline std::string id_of(EntityKind kind, std::uint64_t number) {
  return format_entity_id(make_entity_id(kind, number));
}

inline Body make_body(std::uint64_t number, std::string name) {
  Body body;
  body.id = id_of(EntityKind::body, number);
  body.number = number;
  body.name = std::move(name);
  body.shape_text = "box";
  body.face_names = {"top", "bottom", "side"};
  return body;
}

inline sketch::Sketch make_sketch(std::uint64_t number) {
  return sketch::Sketch(number, "Sketch" + std::to_string(number), sketch::Support{});
}

// A record of a numbered kind with its id text (where it keeps one) and number only.
template <typename T>
T make_item(EntityKind kind, std::uint64_t number) {
  T record{};
  if constexpr (requires { record.id; }) record.id = id_of(kind, number);
  record.number = number;
  return record;
}

// A record of a numbered kind with its id text and a name made from a stem and the number.
template <typename T>
T make_record(EntityKind kind, std::uint64_t number, const std::string& stem) {
  T record = make_item<T>(kind, number);
  record.name = stem + std::to_string(number);
  return record;
}

inline Feature make_feature(std::uint64_t number, std::string command = "feature.extrude") {
  Feature feature;
  feature.number = number;
  feature.command = std::move(command);
  feature.label = "Extrude" + std::to_string(number);
  feature.arguments = recorded(json{{"distance", number}});
  return feature;
}

inline Occurrence make_occurrence(std::uint64_t number, std::uint64_t component) {
  Occurrence occurrence;
  occurrence.number = number;
  occurrence.component = ComponentNumber{component};
  return occurrence;
}

inline IntentNote make_note(std::string text) {
  IntentNote note;
  note.note = std::move(text);
  note.at = "2026-01-02T03:04:05.006Z";
  note.author = "cl:1";
  return note;
}

// Puts every record into its table, as a loaded model holds them.
template <typename Table, typename T>
void put_all(Table& table, std::initializer_list<T> records) {
  for (const T& record : records) table.put(record);
}

// The table holds exactly these records (its counter stays as high as it was).
template <typename Table, typename T>
void replace_records(Table& table, std::initializer_list<T> records) {
  table.clear();
  put_all(table, records);
}

// Numbers leave gaps, so a record put back has neighbours on both sides.
inline Document make_model() {
  Document d("Model", "mm");
  Body cylinder = make_body(3, "Cylinder3");
  cylinder.material = Material{"Steel", 7.85, std::nullopt};
  Body wedge = make_body(5, "Wedge5");
  wedge.face_numbers = {0, 4, 7};
  put_all(d.bodies(), {make_body(1, "Box1"), cylinder, wedge});
  put_all(d.sketches(), {make_sketch(2), make_sketch(4)});
  put_all(d.planes(), {make_record<ConstructionPlane>(EntityKind::construction_plane, 1, "Plane"),
                       make_record<ConstructionPlane>(EntityKind::construction_plane, 3, "Plane")});
  put_all(d.axes(), {make_record<ConstructionAxis>(EntityKind::construction_axis, 1, "Axis"),
                     make_record<ConstructionAxis>(EntityKind::construction_axis, 3, "Axis")});
  put_all(d.points(), {make_record<ConstructionPoint>(EntityKind::construction_point, 1, "Point"),
                       make_record<ConstructionPoint>(EntityKind::construction_point, 3, "Point")});
  put_all(d.coordinate_systems(), {make_record<CoordinateSystem>(EntityKind::coordinate_system, 1, "Frame"),
                                   make_record<CoordinateSystem>(EntityKind::coordinate_system, 3, "Frame")});
  put_all(d.reference_meshes(), {make_record<ReferenceMesh>(EntityKind::reference_mesh, 1, "Scan"),
                                 make_record<ReferenceMesh>(EntityKind::reference_mesh, 3, "Scan")});
  put_all(d.canvases(), {make_record<Canvas>(EntityKind::canvas, 1, "Canvas"),
                         make_record<Canvas>(EntityKind::canvas, 3, "Canvas")});
  put_all(d.components(), {make_record<Component>(EntityKind::component, 1, "Wheel"),
                           make_record<Component>(EntityKind::component, 3, "Axle")});
  Occurrence grouped = make_occurrence(5, 3);
  grouped.rigid_group = RigidGroupNumber{2};
  put_all(d.occurrences(), {make_occurrence(1, 1), make_occurrence(3, 1), grouped});
  Joint joint = make_record<Joint>(EntityKind::joint, 1, "Revolute");
  joint.parent = PlacementNumber{1};
  joint.child = PlacementNumber{3};
  joint.parent_origin = "fc:1.0";
  joint.child_origin = "fc:3.0";
  Joint second = make_record<Joint>(EntityKind::joint, 3, "Slider");
  second.parent = PlacementNumber{3};
  second.child = PlacementNumber{5};
  put_all(d.joints(), {joint, second});
  d.rigid_groups().put(make_record<RigidGroup>(EntityKind::rigid_group, 2, "Group"));
  d.ignored_interference_pairs() = {{1, 5}};
  d.metadata().partNumber = "P-100";
  d.features() = {make_feature(1), make_feature(2), make_feature(4)};
  d.raise_number_marks(FeatureNumber{4}, BodyNumber{0});
  d.parameters() = {DocumentParameter{"width", "10 mm", ParameterKind::length, std::nullopt},
                    DocumentParameter{"count", "4", ParameterKind::count, std::nullopt}};
  Drawing drawing = make_record<Drawing>(EntityKind::drawing, 1, "Drawing");
  Sheet sheet = make_record<Sheet>(EntityKind::sheet, 1, "Sheet");
  sheet.views.push_back(make_record<View>(EntityKind::drawing_view, 1, "Front"));
  drawing.sheets.push_back(sheet);
  d.drawings().put(drawing);
  return d;
}

// Everything of a document that an undo record can reach. Copies of the tables share their
// records, so a snapshot is cheap and compares by value.
struct ModelSnapshot {
  BodyTable bodies;
  SketchTable sketches;
  PlaneTable planes;
  AxisTable axes;
  PointTable points;
  CoordinateSystemTable coordinate_systems;
  ReferenceMeshTable reference_meshes;
  CanvasTable canvases;
  ComponentTable components;
  OccurrenceTable occurrences;
  PartMetadata metadata;
  JointTable joints;
  RigidGroupTable rigid_groups;
  InterferencePairs ignored_interference_pairs;
  FolderTable folders;
  TimelineGroupTable timeline_groups;
  DrawingTable drawings;
  FeatureList features;
  ParameterList parameters;
};

inline ModelSnapshot snapshot(const Document& d) {
  return {d.bodies(),     d.sketches(),           d.planes(),          d.axes(),      d.points(),
          d.coordinate_systems(), d.reference_meshes(), d.canvases(),  d.components(), d.occurrences(),
          d.metadata(),   d.joints(),             d.rigid_groups(),    d.ignored_interference_pairs(),
          d.folders(),    d.timeline_groups(),    d.drawings(),        d.features(),  d.parameters()};
}

// The names of the lists in which two snapshots differ; empty when they are equal.
inline std::string differences(const ModelSnapshot& a, const ModelSnapshot& b) {
  std::string out;
  const auto note = [&out](bool equal, const char* name) {
    if (!equal) out += std::string(out.empty() ? "" : ", ") + name;
  };
  note(a.bodies == b.bodies, "bodies");
  note(a.sketches == b.sketches, "sketches");
  note(a.planes == b.planes, "planes");
  note(a.axes == b.axes, "axes");
  note(a.points == b.points, "points");
  note(a.coordinate_systems == b.coordinate_systems, "coordinate_systems");
  note(a.reference_meshes == b.reference_meshes, "reference_meshes");
  note(a.canvases == b.canvases, "canvases");
  note(a.components == b.components, "components");
  note(a.occurrences == b.occurrences, "occurrences");
  note(a.metadata == b.metadata, "metadata");
  note(a.joints == b.joints, "joints");
  note(a.rigid_groups == b.rigid_groups, "rigid_groups");
  note(a.ignored_interference_pairs == b.ignored_interference_pairs, "ignored_interference_pairs");
  note(a.folders == b.folders, "folders");
  note(a.timeline_groups == b.timeline_groups, "timeline_groups");
  note(a.drawings == b.drawings, "drawings");
  note(a.features == b.features, "features");
  note(a.parameters == b.parameters, "parameters");
  return out;
}

// Step options of a test command sent by client cl:1.
inline StepOptions options(std::string label = "") { return StepOptions{"doc.test", std::move(label), "cl:1", ""}; }

// The kinds of a step's records, in order.
inline std::vector<UndoKind> record_kinds(const UndoStep& step) {
  std::vector<UndoKind> kinds;
  for (const UndoRecord& record : step.records) kinds.push_back(record.kind());
  return kinds;
}

// The numbers of the steps that can be undone, oldest first.
inline std::vector<std::uint64_t> step_numbers(const Document& d) {
  std::vector<std::uint64_t> numbers;
  for (const UndoStep& step : d.undo_steps()) numbers.push_back(step.step);
  return numbers;
}

}  // namespace kelvo::doc::testing
