// Organising a document without touching its geometry: user folders and timeline groups (undo
// steps), named views and section states, renaming (an undo step), visibility, opacity and units.
#include <algorithm>
#include <cmath>
#include <optional>
#include <type_traits>

#include "document/camera.hpp"
#include "document/document.hpp"
#include "document/step_labels.hpp"
#include "kelvo/entity_id.hpp"
#include "sketch/sketch.hpp"
#include "tables_by_kind.hpp"

namespace kelvo::doc {
namespace {

// A zero vector has no direction and comes back unchanged, so the division never sees a zero
// length. For example, (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8).
Vec3 normalised(Vec3 v) {
  // hypot: a squared component as small as 1e-200 underflows to zero, and the normal with it.
  const double length = std::hypot(v.x, v.y, v.z);
  if (length > 0.0) v = Vec3{v.x / length, v.y / length, v.z / length};
  return v;
}

// The folder a body, a sketch or a placement with this id is filed in; none when none has it.
std::optional<std::uint64_t> filed_folder(const Document& document, std::string_view id) {
  // A record that is found but filed nowhere gives 0, not none, so callers can tell an unfiled
  // entity from an id that belongs to no body, sketch or placement.
  if (const Body* body = document.find(parse_number<BodyNumber>(id))) return body->folder;
  if (const sketch::Sketch* sketch = document.find(parse_number<SketchNumber>(id))) return sketch->folder;
  if (const Occurrence* placement = document.occurrences().find(id)) return placement->folder.value;
  return std::nullopt;
}

// Files the body, the sketch or the placement with this id (the first of them that has it).
void file_in_folder(Document& document, std::string_view id, std::uint64_t folder) {
  // Bodies and sketches keep the bare number, placements the typed one.
  const auto file = [folder](auto& record) { record.folder = decltype(record.folder){folder}; };
  // The tables are tried in the same order as in filed_folder, so the folder noted there as the
  // old one belongs to the record that is changed here.
  if (document.bodies().edit(id, file)) return;
  if (document.sketches().edit(id, file)) return;
  document.occurrences().edit(id, file);
}

// Puts every feature `wanted` picks into `group`, noting in the record each one's group before and
// after; how many it moved.
template <typename Wanted>
std::uint64_t regroup_features(FeatureList& features, undo::TimelineGroups& record, Wanted wanted,
                               std::uint64_t group) {
  std::uint64_t moved = 0;
  for (std::size_t i = 0; i < features.size(); ++i) {
    const Feature& feature = features[i];
    if (!wanted(feature)) continue;
    // Both links are noted before the edit: `feature` refers into the list being changed, so its
    // old group has to be read first.
    record.group_links_before.push_back({feature.number, feature.group_index});
    record.group_links_after.push_back({feature.number, group});
    features.edit_at(i, [group](Feature& regrouped) { regrouped.group_index = group; });
    ++moved;
  }
  return moved;
}

}  // namespace

// --- Folders -----------------------------------------------------------------------------------

const Folder& Document::create_folder(std::string folder_name, std::uint64_t parent, StepOptions options) {
  // The number is taken before the first snapshot and the folder is put in after it, so
  // `folders_before` lacks the new folder and `folders_after` holds it.
  const std::uint64_t number = organisation_->folders.take_number();
  undo::Folders record;
  record.folders_before = organisation_->folders.records();
  Folder folder;
  folder.number = number;
  // An empty name is replaced by one built from the number: folder 3 becomes "Folder3". A given
  // name is kept as it is, even when another folder already has it.
  folder.name = folder_name.empty() ? "Folder" + std::to_string(number) : std::move(folder_name);
  folder.parent = FolderNumber{parent};
  const Folder& added = organisation_->folders.put(std::move(folder));
  record.folders_after = organisation_->folders.records();
  std::string label = label_with_name(step_label("history.label.create_folder"), added.name);
  record_model_step(std::move(record), std::move(options), std::move(label));
  // Looked up afresh by number, so the reference handed out does not rest on `added` having stayed
  // in place while the step was recorded.
  return *organisation_->folders.find(number);
}

// What was filed in the folder and the folders directly inside it part ways: bodies, sketches and
// placements end up in no folder, while inner folders move up to the deleted one's parent.
// Deleting folder 4 inside folder 2, with three bodies and one inner folder, leaves the bodies at
// 0, gives the inner folder parent 2 and returns 4. An unknown number returns 0 and records no
// step.
std::uint64_t Document::delete_folder(std::uint64_t number, StepOptions options) {
  const Folder* folder = organisation_->folders.find(number);
  if (!folder) return 0;
  // The parent and the name are copied out now, because `folder` points into the table that is
  // edited and erased from below, and both are needed after that.
  const FolderNumber parent = folder->parent;
  const std::string folder_name = folder->name;
  undo::Folders record;
  record.folders_before = organisation_->folders.records();
  std::uint64_t released = 0;
  const auto release = [&](auto& table) {
    // The decltype lets one lambda serve all three tables, whether the record keeps its folder as
    // a bare number or as a typed one.
    released += table.edit_where([number](const auto& filed) { return filed.folder == decltype(filed.folder){number}; },
                                 [&](auto& filed) {
                                   // Links are kept by id text because undo and redo look the
                                   // entity up by it, trying bodies, sketches and placements in
                                   // turn.
                                   const std::string id = table.id_text(filed);
                                   record.folder_links_before.push_back({id, number});
                                   record.folder_links_after.push_back({id, 0});
                                   filed.folder = {};
                                 });
  };
  release(bodies_);
  release(sketches_);
  release(assembly_->occurrences);
  // Inner folders need no links of their own: their parents are part of the folder records, which
  // are saved whole before and after.
  released += organisation_->folders.edit_where([number](const Folder& inner) { return inner.parent.value == number; },
                                  [parent](Folder& inner) { inner.parent = parent; });
  organisation_->folders.erase(number);
  record.folders_after = organisation_->folders.records();
  record_model_step(std::move(record), std::move(options), "Delete folder " + folder_name);
  return released;
}

// Returns how many entities and folders really moved. Ids that match nothing and entries already
// in the target are passed over, so an id listed twice counts once: by its second turn it is
// already there.
std::uint64_t Document::move_to_folder(std::vector<std::string> ids, std::uint64_t target, StepOptions options) {
  undo::Folders record;
  record.folders_before = organisation_->folders.records();
  for (const std::string& id : ids) {
    const std::optional<std::uint64_t> filed_in = filed_folder(*this, id);
    if (!filed_in || *filed_in == target) continue;
    record.folder_links_before.push_back({id, *filed_in});
    record.folder_links_after.push_back({id, target});
    file_in_folder(*this, id, target);
  }
  std::uint64_t moved_folders = 0;
  // Folder ids get a pass of their own, since filed_folder knows only bodies, sketches and
  // placements and skips them in the first loop.
  for (const std::string& id : ids) {
    const Folder* folder = organisation_->folders.find(id);
    if (!folder || folder->parent.value == target) continue;
    organisation_->folders.edit(folder->number, [target](Folder& moved) { moved.parent = FolderNumber{target}; });
    ++moved_folders;
  }
  const std::uint64_t changed = record.folder_links_after.size() + moved_folders;
  // Nothing moved, so no step is recorded and the undo history gains no entry that would do
  // nothing.
  if (changed == 0) return 0;
  record.folders_after = organisation_->folders.records();
  record_model_step(std::move(record), std::move(options), "Move to folder");
  return changed;
}

// Climbs from `start` through the parents, `start` itself included, and gives `sought` if it is
// met. With the folder to be moved as `sought` and its new parent as `start`, a result means the
// move would close a loop. None is returned when either number is 0, at the top of the chain, or
// where a parent is not in the table.
std::optional<std::uint64_t> Document::folder_chain_meets(std::uint64_t sought, std::uint64_t start) const {
  if (sought == 0 || start == 0) return std::nullopt;
  std::uint64_t current = start;
  std::uint64_t steps = 0;
  while (current != 0) {
    if (current == sought) return current;
    const Folder* folder = organisation_->folders.find(current);
    if (!folder) return std::nullopt;
    current = folder->parent.value;
    // A chain without a loop takes at most as many steps as there are folders. If folders 5 and 6
    // are the only two and are each other's parent, a search for 9 from 5 stops on its third step
    // and returns 6, so a result need not equal `sought`.
    if (++steps > organisation_->folders.size()) return current;  // the parent links form a loop
  }
  return std::nullopt;
}

// --- Timeline groups ---------------------------------------------------------------------------

const TimelineGroup& Document::create_timeline_group(std::string group_name, std::vector<std::uint64_t> members,
                                                     StepOptions options) {
  const std::uint64_t number = organisation_->timeline_groups.take_number();
  undo::TimelineGroups record;
  record.timeline_groups_before = organisation_->timeline_groups.records();
  TimelineGroup group;
  group.number = number;
  group.name = group_name.empty() ? "Group" + std::to_string(number) : std::move(group_name);
  const TimelineGroup& added = organisation_->timeline_groups.put(std::move(group));
  record.timeline_groups_after = organisation_->timeline_groups.records();
  // Membership lives in the features and not in the group record, which is why the group snapshot
  // above can be taken first. A feature already in another group is taken out of it, its old group
  // being kept in the link; member numbers that no feature has are ignored.
  regroup_features(features_, record, [&members](const Feature& feature) {
    return std::find(members.begin(), members.end(), feature.number) != members.end();
  }, number);
  std::string label = label_with_name(step_label("history.label.create_timeline_group"), added.name);
  record_model_step(std::move(record), std::move(options), std::move(label));
  return *organisation_->timeline_groups.find(number);
}

std::uint64_t Document::delete_timeline_group(std::uint64_t number, StepOptions options) {
  const TimelineGroup* group = organisation_->timeline_groups.find(number);
  if (!group) return 0;
  // Copied because the group is erased before its name is used in the label.
  const std::string group_name = group->name;
  undo::TimelineGroups record;
  record.timeline_groups_before = organisation_->timeline_groups.records();
  // Features go back to group 0 and stay in the timeline; only the grouping is removed.
  const std::uint64_t released =
      regroup_features(features_, record, [number](const Feature& feature) { return feature.group_index == number; },
                       0);
  organisation_->timeline_groups.erase(number);
  record.timeline_groups_after = organisation_->timeline_groups.records();
  record_model_step(std::move(record), std::move(options), "Delete timeline group " + group_name);
  return released;
}

std::uint64_t Document::move_to_timeline_group(std::vector<std::uint64_t> members, std::uint64_t target,
                                               StepOptions options) {
  undo::TimelineGroups record;
  record.timeline_groups_before = organisation_->timeline_groups.records();
  // A move leaves the groups themselves alone, yet both snapshots must be filled: undo and redo
  // each hand one of them to restore_records.
  record.timeline_groups_after = organisation_->timeline_groups.records();
  const std::uint64_t changed = regroup_features(features_, record, [&](const Feature& feature) {
    // Features already in the target are left out here, so they are neither counted nor recorded,
    // and a call that changes nothing ends without a step.
    return feature.group_index != target &&
           std::find(members.begin(), members.end(), feature.number) != members.end();
  }, target);
  if (changed == 0) return 0;
  record_model_step(std::move(record), std::move(options), "Move to timeline group");
  return changed;
}

// --- Named views and section states ------------------------------------------------------------

const NamedView& Document::add_named_view(NamedView view) {
  // Any number the caller left in the view is overwritten. Adding a view raises the revision but
  // records no undo step.
  const std::uint64_t number = assembly_->named_views.take_number();
  view.number = number;
  if (view.name.empty()) view.name = "View" + std::to_string(number);
  view.camera.azimuth = normalize_angle(view.camera.azimuth);
  ++revision_;
  return assembly_->named_views.put(std::move(view));
}

// An empty optional leaves its field alone, whereas an empty value inside one is stored: an empty
// `hidden_ids` list clears the list. False means either that there is no such view or that nothing
// differed.
bool Document::update_named_view(std::uint64_t number, std::optional<ViewCamera> camera,
                                 std::optional<std::string> display_style,
                                 std::optional<SectionStateNumber> section, std::optional<ExplodeStateNumber> explode,
                                 std::optional<std::vector<std::string>> hidden_ids) {
  const NamedView* current = assembly_->named_views.find(number);
  if (!current) return false;
  // The changes are made on a copy, which goes back into the table only if some field differs, so
  // a call without effect touches neither the table nor the revision.
  NamedView view = *current;
  bool changed = false;
  if (camera) {
    // Normalised before the comparison, as add_named_view does before storing; otherwise the same
    // direction written as another angle would count as a change.
    camera->azimuth = normalize_angle(camera->azimuth);
    changed = changed || !(*camera == view.camera);
    view.camera = std::move(*camera);
  }
  const auto store = [&changed](auto& field, auto& given) {
    if (!given || *given == field) return;
    field = std::move(*given);
    changed = true;
  };
  store(view.display_style, display_style);
  store(view.section, section);
  store(view.explode, explode);
  store(view.hidden_ids, hidden_ids);
  if (!changed) return false;
  assembly_->named_views.put(std::move(view));
  ++revision_;
  return true;
}

const SectionState& Document::add_section_state(std::string state_name, Vec3 origin, Vec3 normal) {
  const std::uint64_t number = organisation_->section_states.take_number();
  SectionState state;
  state.number = number;
  state.name = state_name.empty() ? "Section" + std::to_string(number) : std::move(state_name);
  state.origin = origin;
  // Stored at unit length, which set_section_plane relies on when it compares normals.
  state.normal = normalised(normal);
  ++revision_;
  return organisation_->section_states.put(std::move(state));
}

bool Document::set_section_plane(std::uint64_t number, Vec3 origin, Vec3 normal) {
  const SectionState* state = organisation_->section_states.find(number);
  if (!state) return false;
  // Scaling comes before the comparison, so a normal of (0, 0, 2) matches a stored (0, 0, 1) and,
  // with the same origin, returns false without raising the revision.
  normal = normalised(normal);
  if (state->origin == origin && state->normal == normal) return false;
  organisation_->section_states.edit(number, [&](SectionState& moved) {
    moved.origin = origin;
    moved.normal = normal;
  });
  ++revision_;
  return true;
}

// --- Names, visibility, opacity and units ------------------------------------------------------

bool Document::rename(std::string_view id, std::string new_name, StepOptions options) {
  std::optional<std::string> old_name = entity_name(id);
  if (!old_name) return false;
  // The record takes its own copy of the new name here, before the next line moves it away. The
  // old name was read before the change, so undo has both.
  undo::Rename record{std::string(id), *old_name, new_name};
  set_entity_name(id, std::move(new_name));
  record_model_step(std::move(record), std::move(options), "Rename " + *old_name);
  return true;
}

bool Document::set_visible(std::string_view id, bool visible) {
  if (const std::optional<sketch::Plane> plane = sketch::parse_base_plane_id(id)) {
    // Origin planes have no record in a table; their flags sit in an array indexed by the plane's
    // enum value, so they are handled before the id is parsed as an entity.
    origin_plane_visible_[static_cast<std::size_t>(*plane)] = visible;
    ++revision_;
    return true;
  }
  const std::optional<EntityId> parsed = parse_entity_id(id);
  bool found = false;
  if (parsed) {
    visit_kind_table(*this, parsed->kind, [&](auto& table) {
      using Record = std::remove_cvref_t<decltype(table.front())>;
      // The lambda is compiled for each table type, and this test drops the edit for records
      // without a `visible` field. An id of such a kind leaves `found` false, as an unknown id
      // does.
      if constexpr (requires(Record record) { record.visible; }) {
        found = table.edit(id, [visible](Record& shown) { shown.visible = visible; });
      }
    });
  }
  if (!found) return false;
  ++revision_;
  return true;
}

std::optional<bool> Document::visibility_of(std::string_view id) const {
  if (const std::optional<sketch::Plane> plane = sketch::parse_base_plane_id(id)) {
    return origin_plane_visible_[static_cast<std::size_t>(*plane)];
  }
  const std::optional<EntityId> parsed = parse_entity_id(id);
  std::optional<bool> visible;
  if (parsed) {
    visit_kind_table(*this, parsed->kind, [&](const auto& table) {
      // `front()` is only inspected for its type and never called, so an empty table does no harm.
      // None is returned for an unknown id or a kind that cannot be hidden, which keeps it apart
      // from "hidden".
      if constexpr (requires { table.front().visible; }) {
        if (const auto* record = table.find(id)) visible = record->visible;
      }
    });
  }
  return visible;
}

bool Document::set_body_opacity(std::string_view id, double opacity) {
  // The value is stored as given, without clamping; false means that no body has this id.
  if (!bodies_.edit(id, [opacity](Body& body) { body.opacity = opacity; })) return false;
  ++revision_;
  return true;
}

// Only the unit's text changes; no stored length is converted here. Setting the same units again
// returns false and leaves the revision alone.
bool Document::set_units(std::string new_units) {
  if (new_units == units_) return false;
  units_ = std::move(new_units);
  ++revision_;
  return true;
}

}  // namespace kelvo::doc
