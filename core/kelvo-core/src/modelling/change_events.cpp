/*
 * Turns undo steps and whole-part rebuilds into the events that tell listeners what changed. One
 * builder serves a single step, and another merges several steps into one set of events with
 * repeated IDs folded together. The steps say which things were touched, while names, parameters
 * and metadata are read from the document as it stands, so the document must already be in its new
 * state when a builder runs.
 */
#include "modelling/change_events.hpp"

#include <algorithm>

#include "document/recipe_json.hpp"
#include "kelvo/entity_id.hpp"
#include "modelling/parameter_rows.hpp"
#include "document/assembly_records.hpp"

namespace kelvo::bus {

// Keeps first-seen order and skips what is already held: {a, b} with {b, c, c} becomes {a, b, c}.
// Each ID costs a scan of the list so far.
void append_missing(std::vector<std::string>& into, const std::vector<std::string>& more) {
  for (const std::string& id : more) {
    if (std::find(into.begin(), into.end(), id) == into.end()) into.push_back(id);
  }
}

// Folds one step into the running union, kind by kind. Calling it for several steps in turn keeps
// the IDs in the order in which the steps first named them.
void StepIdLists::append(const doc::UndoStep& step) {
  append_missing(bodies, step.body_ids());
  append_missing(sketches, step.sketch_ids());
  append_missing(planes, step.plane_ids());
  append_missing(axes, step.axis_ids());
  append_missing(points, step.point_ids());
  append_missing(joints, step.joint_ids());
  append_missing(groups, step.group_ids());
  append_missing(canvases, step.canvas_ids());
  append_missing(coordinate_systems, step.coordinate_system_ids());
}

// Joins two unions by the same rule: IDs already held keep their places and new ones follow.
void StepIdLists::append(const StepIdLists& more) {
  append_missing(bodies, more.bodies);
  append_missing(sketches, more.sketches);
  append_missing(planes, more.planes);
  append_missing(axes, more.axes);
  append_missing(points, more.points);
  append_missing(joints, more.joints);
  append_missing(groups, more.groups);
  append_missing(canvases, more.canvases);
  append_missing(coordinate_systems, more.coordinate_systems);
}

// Sets a member for each kind even when its list is empty, so a reader finds an empty array rather
// than a missing key. Other members already in the result are left alone.
void StepIdLists::write(json& result) const {
  result["bodyIds"] = bodies;
  result["sketchIds"] = sketches;
  result["planeIds"] = planes;
  result["axisIds"] = axes;
  result["pointIds"] = points;
  result["jointIds"] = joints;
  result["groupIds"] = groups;
  result["canvasIds"] = canvases;
  result["coordinateSystemIds"] = coordinate_systems;
}

namespace change_events_detail {

// One event carries the whole list, unlike per_id_events, which sends a separate event for each
// ID.
Event id_list_event(std::string type, const char* member, const std::vector<std::string>& ids) {
  return Event{std::move(type), {{member, ids}}};
}

// An empty list adds nothing, so callers need no check of their own. Two IDs give two events, in
// list order.
void per_id_events(std::vector<Event>& events, const char* type, const char* member,
                   const std::vector<std::string>& ids) {
  for (const std::string& id : ids) events.push_back(Event{type, {{member, id}}});
}

// A client that missed a rename reads the name the entity has now; a gone entity has none.
void rename_events(std::vector<Event>& events, const std::vector<std::string>& ids, const doc::Document& document) {
  for (const std::string& id : ids) {
    if (const std::optional<std::string> name = document.entity_name(id)) {
      events.push_back(Event{"entity.renamed", {{"entityId", id}, {"name", *name}}});
    }
  }
}

// The organisation and annotation events both builders end with, from the unions of their ids.
struct OwnedChanges {
  // An empty optional is an owner too: it is the metadata that belongs to no component. Two empty
  // optionals compare equal, so append holds that entry once however many steps touch it.
  std::vector<std::optional<doc::ComponentNumber>> metadata;
  std::vector<std::string> materials, appearances, sheet_metal_rules, feature_intents, parameter_intents;

  void append(const doc::UndoStep& step) {
    for (const std::optional<doc::ComponentNumber>& owner : step.metadata_owners()) {
      if (std::find(metadata.begin(), metadata.end(), owner) == metadata.end()) metadata.push_back(owner);
    }
    append_missing(materials, step.material_change_ids());
    append_missing(appearances, step.appearance_change_ids());
    append_missing(sheet_metal_rules, step.sheet_metal_rule_change_ids());
    append_missing(feature_intents, step.intent_feature_ids());
    append_missing(parameter_intents, step.intent_parameter_names());
  }
  // Counts metadata as well, although owned_change_tail does not send it. step_change_events uses
  // the answer to decide whether a step changed something other than geometry, so a new list added
  // to this struct has to be added here too.
  bool any() const {
    return !metadata.empty() || !materials.empty() || !appearances.empty() || !sheet_metal_rules.empty() ||
           !feature_intents.empty() || !parameter_intents.empty();
  }
};

// Sends one event per non-empty list, in a fixed order. Metadata is left to the builders, because
// its event needs the document and is sent once per owner.
void owned_change_tail(std::vector<Event>& events, const OwnedChanges& changes) {
  if (!changes.materials.empty()) events.push_back(material_changed_event(changes.materials));
  if (!changes.appearances.empty()) events.push_back(appearance_changed_event(changes.appearances));
  if (!changes.sheet_metal_rules.empty()) events.push_back(sheet_metal_rule_changed_event(changes.sheet_metal_rules));
  if (!changes.feature_intents.empty()) events.push_back(feature_intent_changed_event(changes.feature_intents));
  if (!changes.parameter_intents.empty()) events.push_back(param_intent_changed_event(changes.parameter_intents));
}

// The bodyIds member is present even when empty, while canvasIds appears only when there are
// canvases to name.
json geometry_payload(const std::vector<std::string>& bodies, const std::vector<std::string>& canvases) {
  json payload = {{"bodyIds", bodies}};
  if (!canvases.empty()) payload["canvasIds"] = canvases;
  return payload;
}

}  // namespace change_events_detail

// Carries the whole parameter list rather than the entries that changed, so a listener can replace
// its copy outright.
Event parameters_changed_event(const doc::ParameterList& parameters) {
  return Event{"document.parameters_changed",
               {{"parameters", parameter_list_json(ParameterRecords(parameters.begin(), parameters.end()))}}};
}

// Announces the whole part when there is no step to say what changed: the document first, then one
// geometry event naming the bodies it holds now, then one event per sketch. Bodies and sketches
// that are gone are not named, so a listener has to treat these lists as the full set.
std::vector<Event> rebuilt_part_events(const doc::Document& document) {
  std::vector<std::string> bodies;
  for (const doc::Body& body : document.bodies()) bodies.push_back(body.id);
  std::vector<Event> events{Event{"document.changed", {{"documentId", document.id()}}},
                            Event{"geometry.changed", {{"bodyIds", std::move(bodies)}}}};
  for (const auto& sketch : document.sketches()) {
    const std::string id = doc::format_entity_id(doc::make_entity_id(doc::EntityKind::sketch, sketch.number));
    events.push_back(Event{"sketch.changed", {{"sketchId", id}}});
  }
  return events;
}

// An absent owner is written as a null entityId. An owner with no stored metadata gets an empty
// object, which is how a removal reaches the listener.
Event metadata_changed_event(const doc::Document& document, std::optional<doc::ComponentNumber> owner) {
  const doc::PartMetadata* stored = document.find_metadata(owner);
  // Both arms of each conditional are built as json, because the ID text and the null need one
  // common type.
  return Event{"metadata.changed",
               {{"entityId", owner ? json(doc::format_entity_id(doc::make_entity_id(doc::EntityKind::component,
                                                                                    owner->value)))
                                   : json(nullptr)},
                {"metadata", stored ? doc::metadata_to_json(*stored) : json::object()}}};
}

Event material_changed_event(const std::vector<std::string>& ids) {
  using namespace change_events_detail;
  return id_list_event("material.changed", "entityIds", ids);
}
Event sheet_metal_rule_changed_event(const std::vector<std::string>& ids) {
  using namespace change_events_detail;
  return id_list_event("sheet_metal_rule.changed", "entityIds", ids);
}
Event appearance_changed_event(const std::vector<std::string>& ids) {
  using namespace change_events_detail;
  return id_list_event("appearance.changed", "entityIds", ids);
}
Event feature_intent_changed_event(const std::vector<std::string>& ids) {
  using namespace change_events_detail;
  return id_list_event("feature.intent_changed", "featureIds", ids);
}
Event param_intent_changed_event(const std::vector<std::string>& names) {
  using namespace change_events_detail;
  return id_list_event("param.intent_changed", "parameterNames", names);
}

// Builds the events for one step. What was touched is collected first, because whether
// geometry.changed is sent, and where it stands in the list, depends on the other kinds of change.
// The events then follow in a fixed order, with values such as parameters and metadata taken from
// the document.
std::vector<Event> step_change_events(const doc::UndoStep& step, const doc::Document& document) {
  using namespace change_events_detail;
  const std::vector<std::string> bodies = step.body_ids();
  const std::vector<std::string> sketches = step.sketch_ids();
  const std::vector<std::string> planes = step.plane_ids();
  const std::vector<std::string> axes = step.axis_ids();
  const std::vector<std::string> points = step.point_ids();
  const std::vector<std::string> systems = step.coordinate_system_ids();
  const std::vector<std::string> joints = step.joint_ids();
  const std::vector<std::string> groups = step.group_ids();
  const std::vector<std::string> canvases = step.canvas_ids();
  const std::vector<std::string> renamed = step.renamed_entity_ids();
  OwnedChanges owned;
  owned.append(step);
  // Occurrences and interference pairs have events of their own and never stand in for geometry.
  const bool other_change = !sketches.empty() || !planes.empty() || !axes.empty() || !points.empty() ||
                            !systems.empty() || !joints.empty() || !groups.empty() || !renamed.empty() ||
                            step.touches_parameters() || step.touches_folders() || step.touches_timeline_groups() ||
                            step.touches_drawings() || owned.any();

  std::vector<Event> events;
  // Geometry leads when bodies changed or when nothing in other_change did. A step with one sketch
  // and no bodies sends only sketch.changed. A step that only replaced an occurrence still opens
  // with geometry.changed and an empty bodyIds, then sends component.changed.
  const bool geometry_first = !bodies.empty() || !other_change;
  if (geometry_first) events.push_back(Event{"geometry.changed", geometry_payload(bodies, canvases)});
  per_id_events(events, "sketch.changed", "sketchId", sketches);
  per_id_events(events, "plane.changed", "planeId", planes);
  per_id_events(events, "axis.changed", "axisId", axes);
  per_id_events(events, "point.changed", "pointId", points);
  per_id_events(events, "coordinate_system.changed", "coordinateSystemId", systems);
  // Canvases have no event of their own. If the leading geometry event was sent, it already
  // carries them; if not, as for a step with one sketch and one canvas, they get a geometry event
  // here with an empty bodyIds.
  if (!canvases.empty() && !geometry_first) events.push_back(Event{"geometry.changed", geometry_payload({}, canvases)});
  // One event stands for the step's joints and names the first of them; groups below are handled
  // alike. jump_change_events sends one event per ID for both.
  if (!joints.empty()) events.push_back(Event{"joint.changed", {{"jointId", joints.front()}}});
  for (const std::string& occurrence : step.replaced_placement_ids()) {
    json payload = {{"occurrenceId", occurrence}};
    // An occurrence that the step removed is no longer found, so its event names the occurrence
    // without a componentId.
    if (const doc::Occurrence* held = document.find(doc::parse_number<doc::PlacementNumber>(occurrence))) {
      payload["componentId"] = doc::format_entity_id(doc::make_entity_id(doc::EntityKind::component, held->component.value));
    }
    events.push_back(Event{"component.changed", std::move(payload)});
  }
  if (!groups.empty()) events.push_back(Event{"component.changed", {{"groupId", groups.front()}}});
  if (step.touches_parameters()) events.push_back(parameters_changed_event(document.parameters()));
  // Interference names no occurrence or group, so its payload is an empty object.
  if (step.touches_interference()) events.push_back(Event{"component.changed", json::object()});
  for (const std::optional<doc::ComponentNumber>& owner : owned.metadata) {
    events.push_back(metadata_changed_event(document, owner));
  }
  rename_events(events, renamed, document);
  // The null ID says that folders changed without saying which. Timeline groups and drawings are
  // announced the same way.
  if (step.touches_folders()) events.push_back(Event{"folder.changed", {{"folderId", nullptr}}});
  if (step.touches_timeline_groups()) {
    events.push_back(Event{"timeline_group.changed", {{"timelineGroupId", nullptr}}});
  }
  owned_change_tail(events, owned);
  if (step.touches_drawings()) events.push_back(Event{"drawing.changed", {{"drawingId", nullptr}}});
  return events;
}

// Merges the steps before building events, so a body touched by three steps is named once and the
// parameters are sent once. The events describe where the jump ended, not the states passed on the
// way. The step pointers are followed unchecked and must not be null.
std::vector<Event> jump_change_events(const std::vector<const doc::UndoStep*>& steps, const doc::Document& document) {
  using namespace change_events_detail;
  std::vector<Event> events;
  // Without this return, an empty jump would reach the geometry test below with nothing named and
  // would send geometry.changed.
  if (steps.empty()) return events;
  StepIdLists ids;
  std::vector<std::string> renamed;
  OwnedChanges owned;
  bool parameters = false;
  for (const doc::UndoStep* step : steps) {
    append_missing(renamed, step->renamed_entity_ids());
    ids.append(*step);
    owned.append(*step);
    parameters = parameters || step->touches_parameters();
  }
  // Parameters and owned changes do not count here, unlike in step_change_events. A jump that
  // changed only parameters therefore sends geometry.changed with an empty bodyIds, then
  // document.parameters_changed.
  const bool named_kinds = !ids.sketches.empty() || !ids.planes.empty() || !ids.axes.empty() || !ids.points.empty() ||
                           !ids.coordinate_systems.empty() || !ids.joints.empty() || !ids.groups.empty() ||
                           !renamed.empty();
  // Canvases are enough to send this event, so bodies and canvases always travel together at the
  // front and no second geometry event is needed later.
  if (!ids.bodies.empty() || !ids.canvases.empty() || !named_kinds) {
    events.push_back(Event{"geometry.changed", geometry_payload(ids.bodies, ids.canvases)});
  }
  per_id_events(events, "sketch.changed", "sketchId", ids.sketches);
  per_id_events(events, "plane.changed", "planeId", ids.planes);
  per_id_events(events, "axis.changed", "axisId", ids.axes);
  per_id_events(events, "point.changed", "pointId", ids.points);
  per_id_events(events, "coordinate_system.changed", "coordinateSystemId", ids.coordinate_systems);
  per_id_events(events, "joint.changed", "jointId", ids.joints);
  per_id_events(events, "component.changed", "groupId", ids.groups);
  if (parameters) events.push_back(parameters_changed_event(document.parameters()));
  for (const std::optional<doc::ComponentNumber>& owner : owned.metadata) {
    events.push_back(metadata_changed_event(document, owner));
  }
  rename_events(events, renamed, document);
  owned_change_tail(events, owned);
  return events;
}

}  // namespace kelvo::bus
