// Restoring one undo record: its before-image on undo, its after-image on redo. Every table a
// record can touch is kept in ascending number, so everything put back goes to its sorted place.
// A target that has gone since the record was made is skipped, never an error. Saved records are
// put back shared: the document copies one again only if it is changed later.
#include <algorithm>

#include "document/document.hpp"
#include "kelvo/entity_id.hpp"
#include "domain_record_sets.hpp"
#include "restore_support.hpp"

namespace kelvo::doc {
namespace {

// Looks the body up by its id text but erases by the number the live record carries. A null saved
// body, or one no longer in the table, leaves the table as it is.
void remove_body_with_id(BodyTable& bodies, const Shared<Body>& saved) {
  if (!saved) return;
  if (const Body* body = bodies.find(saved->id)) bodies.erase(body->number);
}

// An undone creation: what the body was last shown as is kept for its redo.
void remove_created_body(Document& document, const Shared<Body>& saved) {
  if (!saved) return;
  if (const Body* body = document.bodies().find(saved->id)) {
    // Must run before the erase: `body` points at the table's own record, whose visible flag and
    // opacity may differ from those in the saved image.
    document.keep_undone_display(*body);
    document.bodies().erase(body->number);
  }
}

// Bodies keep their current visible flag and opacity; a body the document no longer holds is
// skipped.
void assign_bodies(BodyTable& bodies, const std::vector<Shared<Body>>& saved) {
  for (const Shared<Body>& body : saved) {
    const Body* existing = bodies.find(body->number);
    if (!existing) continue;
    // Both values are copied out before the put, because the put replaces the record `existing`
    // points to.
    const bool visible = existing->visible;
    const double opacity = existing->opacity;
    bodies.put(body);
    // With equal display values the saved record stays shared; an edit here would copy the body
    // for nothing. For example, a body now at opacity 0.5 whose image holds 1.0 is put back at 1.0
    // and then edited to 0.5.
    if (body->visible == visible && body->opacity == opacity) continue;
    bodies.edit(body->number, [&](Body& restored) {
      restored.visible = visible;
      restored.opacity = opacity;
    });
  }
}

// One kind's restore per overload; `undo` picks the before-image.
struct RecordRestore {
  // Held by reference, so the const call operators can still change the document.
  Document& document;
  bool undo;

  void operator()(const undo::AddBody& r) const {
    if (undo) {
      remove_created_body(document, r.body);
    } else if (r.body) {
      // The body has to be in the table before its display is restored, since that step looks it
      // up by number. The saved image alone would show it as it was when recorded, not as it was
      // last shown.
      document.bodies().put(r.body);
      document.restore_undone_display(BodyNumber{r.body->number});
    }
  }
  // The mirror of an added body, except that no display state is carried over: an undone deletion
  // brings the body back with the visible flag and opacity in the saved record.
  void operator()(const undo::DeleteBody& r) const {
    if (!undo) remove_body_with_id(document.bodies(), r.body);
    else if (r.body) document.bodies().put(r.body);
  }
  void operator()(const undo::ModifyBodies& r) const {
    assign_bodies(document.bodies(), undo ? r.bodies_before : r.bodies_after);
  }
  void operator()(const undo::Rename& r) const {
    document.set_entity_name(r.entity_id, undo ? r.name_before : r.name_after);
  }
  // Replaces the whole table, so a parameter absent from the chosen image disappears and no
  // merging takes place.
  void operator()(const undo::Parameters& r) const {
    document.parameters() = undo ? r.parameters_before : r.parameters_after;
  }
  // Restoring this kind changes nothing, so Document::undo_step and redo_step only move the
  // position and raise the revision for it.
  void operator()(const undo::Rebuild&) const {}
  // The feature itself hangs on the step, not on the record: undo_step erases it and redo_step
  // inserts it again.
  void operator()(const undo::FeatureOnly&) const {}
  void operator()(const undo::CanvasFrameEdit& r) const {
    // Only the placement is written, so the canvas keeps its other current fields.
    document.canvases().edit(r.canvas_number, [&](Canvas& canvas) {
      canvas.placement = undo ? r.canvas_frame_before : r.canvas_frame_after;
    });
  }
  void operator()(const undo::Metadata& r) const {
    const PartMetadata& value = undo ? r.metadata_before : r.metadata_after;
    if (!r.metadata_owner) {
      document.metadata() = value;
    } else {
      document.components().edit(r.metadata_owner->value, [&value](Component& component) { component.metadata = value; });
    }
  }
  // Entries are applied front to back in both directions; if a list names one body twice, the
  // later entry stands.
  void operator()(const undo::Materials& r) const {
    for (const MaterialChange& change : undo ? r.before : r.after) {
      document.bodies().edit(change.body_id, [&change](Body& body) { body.material = change.material; });
    }
  }
  void operator()(const undo::SheetMetalRules& r) const {
    for (const SheetMetalRuleChange& change : undo ? r.before : r.after) {
      document.bodies().edit(change.body_id, [&change](Body& body) { body.sheet_metal_rule = change.rule; });
    }
  }
  void operator()(const undo::Appearances& r) const {
    for (const AppearanceChange& change : undo ? r.before : r.after) {
      // The id text is resolved anew at each restore. One that no longer matches anything resolves
      // to an all-zero target, which apply_appearance ignores.
      document.apply_appearance(document.resolve_appearance_target(change.entity_id), change.colour);
    }
  }
  void operator()(const undo::FeatureIntents& r) const {
    for (const FeatureIntentChange& change : undo ? r.before : r.after) {
      document.features().edit(change.feature, [&change](Feature& feature) { feature.intent = change.note; });
    }
  }
  void operator()(const undo::ParameterIntents& r) const {
    for (const ParameterIntentChange& change : undo ? r.before : r.after) {
      document.parameters().edit(change.parameter,
                                 [&change](DocumentParameter& parameter) { parameter.intent = change.note; });
    }
  }
  void operator()(const undo::DeleteConstruction& r) const {
    // Deleted records come back on undo and go again on redo, always in this order.
    add_or_remove(document.sketches(), r.sketch, undo);
    add_or_remove(document.planes(), r.plane, undo);
    add_or_remove(document.axes(), r.axis, undo);
    add_or_remove(document.points(), r.point, undo);
    add_or_remove(document.coordinate_systems(), r.coordinate_system, undo);
  }
};

// Filled before main, one kind at a time as each domain's kinds are set up; only read after.
std::vector<UndoKind>& undo_kind_list() {
  // A function-local static is built on the first call, so a kind defined in another translation
  // unit can register during static initialisation whichever unit is initialised first.
  static std::vector<UndoKind> kinds;
  return kinds;
}

}  // namespace

// Registers its own address, so a kind must stay in place for as long as the list is read; the
// kinds defined below are static members and do.
UndoKindInfo::UndoKindInfo(std::string_view name, Restore restore) : name_(name), restore_(restore) {
  undo_kind_list().push_back(this);
}

// Kinds defined in this file stand in definition order, but the language fixes no order between
// translation units, so a position in the list is no stable identifier.
const std::vector<UndoKind>& registered_undo_kinds() { return undo_kind_list(); }

// The template arguments tie the kind to the RecordRestore overload for its record type. A new
// kind handled this way needs both an overload and a definition here.
const UndoKindInfo undo::AddBody::undo_kind{"add_body", &restore_by<RecordRestore, undo::AddBody>};
const UndoKindInfo undo::DeleteBody::undo_kind{"delete_body", &restore_by<RecordRestore, undo::DeleteBody>};
const UndoKindInfo undo::ModifyBodies::undo_kind{"modify_bodies", &restore_by<RecordRestore, undo::ModifyBodies>};
const UndoKindInfo undo::Rename::undo_kind{"rename", &restore_by<RecordRestore, undo::Rename>};
const UndoKindInfo undo::Parameters::undo_kind{"parameters", &restore_by<RecordRestore, undo::Parameters>};
const UndoKindInfo undo::Rebuild::undo_kind{"rebuild", &restore_by<RecordRestore, undo::Rebuild>};
const UndoKindInfo undo::FeatureOnly::undo_kind{"feature_only", &restore_by<RecordRestore, undo::FeatureOnly>};
// From here to the canvases, the kinds differ only in the table they restore, so they share one
// function template and a captureless lambda, passed as a template argument, picks the table.
template <>
const UndoKindInfo undo::Sketches::undo_kind{
    "sketches", &restore_record_images<SketchTable, [](Document& d) -> SketchTable& { return d.sketches(); }>};
template <>
const UndoKindInfo undo::Planes::undo_kind{
    "planes", &restore_record_images<PlaneTable, [](Document& d) -> PlaneTable& { return d.planes(); }>};
template <>
const UndoKindInfo undo::Axes::undo_kind{
    "axes", &restore_record_images<AxisTable, [](Document& d) -> AxisTable& { return d.axes(); }>};
template <>
const UndoKindInfo undo::Points::undo_kind{
    "points", &restore_record_images<PointTable, [](Document& d) -> PointTable& { return d.points(); }>};
template <>
const UndoKindInfo undo::CoordinateSystems::undo_kind{
    "coordinate_systems",
    &restore_record_images<CoordinateSystemTable, [](Document& d) -> CoordinateSystemTable& {
      return d.coordinate_systems();
    }>};
template <>
const UndoKindInfo undo::ReferenceMeshes::undo_kind{
    "reference_meshes",
    &restore_record_images<ReferenceMeshTable, [](Document& d) -> ReferenceMeshTable& { return d.reference_meshes(); }>};
template <>
const UndoKindInfo undo::Canvases::undo_kind{
    "canvases", &restore_record_images<CanvasTable, [](Document& d) -> CanvasTable& { return d.canvases(); }>};
const UndoKindInfo undo::CanvasFrameEdit::undo_kind{"canvas_frame", &restore_by<RecordRestore, undo::CanvasFrameEdit>};
const UndoKindInfo undo::Metadata::undo_kind{"metadata", &restore_by<RecordRestore, undo::Metadata>};
// The kinds from here to the parameter intents are instances of one template, so each change type
// needs its own specialisation to get its own name and restore.
template <>
const UndoKindInfo undo::BeforeAfter<MaterialChange>::undo_kind{
    "material", &restore_by<RecordRestore, undo::Materials>};
template <>
const UndoKindInfo undo::BeforeAfter<SheetMetalRuleChange>::undo_kind{
    "sheet_metal_rule", &restore_by<RecordRestore, undo::SheetMetalRules>};
template <>
const UndoKindInfo undo::BeforeAfter<AppearanceChange>::undo_kind{
    "appearance", &restore_by<RecordRestore, undo::Appearances>};
template <>
const UndoKindInfo undo::BeforeAfter<FeatureIntentChange>::undo_kind{
    "feature_intent", &restore_by<RecordRestore, undo::FeatureIntents>};
template <>
const UndoKindInfo undo::BeforeAfter<ParameterIntentChange>::undo_kind{
    "parameter_intent", &restore_by<RecordRestore, undo::ParameterIntents>};
const UndoKindInfo undo::DeleteConstruction::undo_kind{
    "delete_construction", &restore_by<RecordRestore, undo::DeleteConstruction>};

// An occurrence number wins over a body number, and a target with both at 0 changes nothing. An
// empty colour clears the appearance.
void Document::apply_appearance(const AppearanceTarget& target, const std::optional<Colour>& colour) {
  if (target.occurrence != 0) {
    assembly_->occurrences.edit(target.occurrence,
                                [&colour](Occurrence& occurrence) { occurrence.appearance = colour; });
  } else if (target.body != 0) {
    bodies_.edit(target.body, [&](Body& body) {
      if (!target.is_face) {
        body.appearance = colour;
      } else if (colour) {
        body.face_appearances.insert_or_assign(target.face, *colour);
      } else {
        // Clearing a face removes its entry, so the map holds only faces with a colour of their
        // own.
        body.face_appearances.erase(target.face);
      }
    });
  }
}

// Text that does not parse, a kind that takes no appearance and an entity that is gone all give
// the same all-zero target, so callers need no separate error path.
AppearanceTarget Document::resolve_appearance_target(std::string_view text) const {
  const std::optional<EntityId> id = parse_entity_id(text);
  if (!id) return {};
  switch (id->kind) {
    case EntityKind::body: {
      const Body* body = find(parse_number<BodyNumber>(text));
      return body ? AppearanceTarget{body->number, 0, false, 0} : AppearanceTarget{};
    }
    case EntityKind::occurrence: {
      const Occurrence* occurrence = assembly_->occurrences.find(text);
      return occurrence ? AppearanceTarget{0, 0, false, occurrence->number} : AppearanceTarget{};
    }
    case EntityKind::face: {
      const Body* body = id->owner ? bodies_.find(*id->owner) : nullptr;
      // For "fc:3.7" the owner is body 3 and the index is face 7, giving {3, 7, true, 0}. If body
      // 3 no longer has a face 7, the result is empty and no colour is stored for a face that does
      // not exist.
      if (!body || !body->has_face_number(id->index)) return {};
      return AppearanceTarget{body->number, id->index, true, 0};
    }
    default:
      return {};
  }
}

// Restores the record's content only; undo_step calls it from the last record to the first and
// moves the position and revision itself.
void Document::undo_record(const UndoRecord& record) { record.restore(*this, true); }

void Document::keep_undone_display(const Body& body) {
  // Keyed by body number, so undoing the same creation again overwrites the earlier entry.
  undone_display_[body.number] = {body.visible, body.opacity};
}

void Document::restore_undone_display(BodyNumber body) {
  const auto kept = undone_display_.find(body.value);
  if (kept == undone_display_.end()) return;
  // The pair is copied because the erase below ends the entry. Erasing before the body is looked
  // up means a kept display is used at most once, even when the body is missing.
  const auto [visible, opacity] = kept->second;
  undone_display_.erase(kept);
  const Body* restored = bodies_.find(body.value);
  // For example, a body recorded as visible at opacity 1 and hidden at 0.4 when undone returns
  // from redo as visible at 1, differs here, and is edited back to hidden at 0.4. When nothing
  // differs, the record stays shared.
  if (!restored || (restored->visible == visible && restored->opacity == opacity)) return;
  bodies_.edit(body.value, [visible, opacity](Body& shown) {
    shown.visible = visible;
    shown.opacity = opacity;
  });
}

// Called by redo_step in recorded order, the reverse of undo, so a record that builds on an
// earlier one finds that one's result in place.
void Document::redo_record(const UndoRecord& record) { record.restore(*this, false); }

}  // namespace kelvo::doc
