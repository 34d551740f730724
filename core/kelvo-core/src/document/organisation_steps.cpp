// Organising a document without touching its geometry: user folders and timeline groups (undo
// steps), named views and section states, renaming (an undo step), visibility, opacity and units.
#include <algorithm>
#include <cmath>

#include "document/document.hpp"
#include "document/entity_id.hpp"
#include "document/sketch_names.hpp"
#include "document/step_labels.hpp"

namespace kelvo::doc {
namespace {

template <typename T>
auto with_number(std::uint64_t number) {
  return [number](const T& record) { return record.number == number; };
}

template <typename List>
auto first_with_id(List& list, std::string_view id) -> decltype(&list.front()) {
  auto found = std::find_if(list.begin(), list.end(), [id](const auto& record) { return record.id == id; });
  return found == list.end() ? nullptr : &*found;
}

std::string label_or(std::string label, std::string fallback) {
  return label.empty() ? std::move(fallback) : std::move(label);
}

void record_with(Document& document, UndoRecord record, std::string default_label, StepOptions options) {
  ++document.revision;
  document.record_step(std::move(record), std::move(options.command),
                       label_or(std::move(options.label), std::move(default_label)), std::move(options.client_id),
                       std::move(options.group));
}

// The folder number a body, sketch or placement with this id is filed in; null when none has it.
std::uint64_t* folder_slot(Document& document, std::string_view id) {
  if (Body* body = document.find_body(id)) return &body->folder;
  if (sketch::Sketch* sketch = document.find_sketch(id)) return &sketch->folder;
  if (Occurrence* placement = first_with_id(document.occurrences, id)) return &placement->folder;
  return nullptr;
}

// Into (-180, 180]: -180 and 540 become 180, 190 becomes -170.
double wrap_azimuth(double azimuth) {
  double a = std::fmod(azimuth + 180.0, 360.0);
  if (a <= 0.0) a += 360.0;
  return a - 180.0;
}

Vec3 normalised(Vec3 v) {
  const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (length > 0.0) v = Vec3{v.x / length, v.y / length, v.z / length};
  return v;
}

// The visible flag of the first entity with this id, searched in the fixed order; origin planes last.
template <typename Doc>
auto visible_flag(Doc& document, std::string_view id) -> decltype(&document.bodies.front().visible) {
  decltype(&document.bodies.front().visible) flag = nullptr;
  const auto look_in = [&](auto& list) {
    if (flag) return;
    if (auto* record = first_with_id(list, id)) flag = &record->visible;
  };
  look_in(document.bodies);
  if (!flag) {
    if (auto* sketch = document.find_sketch(id)) flag = &sketch->visible;
  }
  look_in(document.planes);
  look_in(document.axes);
  look_in(document.points);
  look_in(document.coordinate_systems);
  look_in(document.reference_meshes);
  look_in(document.canvases);
  if (!flag) {
    if (std::optional<std::int32_t> plane = sketch::parse_base_plane_id(id)) {
      flag = &document.origin_plane_visible[static_cast<std::size_t>(*plane)];
    }
  }
  return flag;
}

}  // namespace

// --- Folders -----------------------------------------------------------------------------------

const Folder& Document::create_folder(std::string folder_name, std::uint64_t parent, StepOptions options) {
  const std::uint64_t number = ++folder_counter;
  UndoRecord record;
  record.kind = UndoKind::folders;
  record.folders_before = folders;
  Folder& folder = folders.emplace_back();
  folder.id = format_entity_id(make_entity_id(EntityKind::folder, number));
  folder.number = number;
  folder.name = folder_name.empty() ? "Folder" + std::to_string(number) : std::move(folder_name);
  folder.parent = parent;
  record.folders_after = folders;
  record_with(*this, std::move(record), label_with_name(step_label("history.label.create_folder"), folder.name),
              std::move(options));
  return folders.back();
}

std::uint64_t Document::delete_folder(std::uint64_t number, StepOptions options) {
  auto folder = std::find_if(folders.begin(), folders.end(), with_number<Folder>(number));
  if (folder == folders.end()) return 0;
  const std::uint64_t parent = folder->parent;
  const std::string folder_name = folder->name;
  UndoRecord record;
  record.kind = UndoKind::folders;
  record.folders_before = folders;
  std::uint64_t released = 0;
  const auto release = [&](std::uint64_t& filed_in, const std::string& id) {
    if (filed_in != number) return;
    record.folder_links_before.push_back({id, number});
    record.folder_links_after.push_back({id, 0});
    filed_in = 0;
    ++released;
  };
  for (Body& body : bodies) release(body.folder, body.id);
  for (sketch::Sketch& sketch : sketches) release(sketch.folder, sketch::sketch_id_text(sketch));
  for (Occurrence& placement : occurrences) release(placement.folder, placement.id);
  for (Folder& inner : folders) {
    if (inner.parent != number) continue;
    inner.parent = parent;
    ++released;
  }
  folders.erase(std::find_if(folders.begin(), folders.end(), with_number<Folder>(number)));
  record.folders_after = folders;
  record_with(*this, std::move(record), "Delete folder " + folder_name, std::move(options));
  return released;
}

std::uint64_t Document::move_to_folder(std::vector<std::string> ids, std::uint64_t target, StepOptions options) {
  UndoRecord record;
  record.kind = UndoKind::folders;
  record.folders_before = folders;
  for (const std::string& id : ids) {
    std::uint64_t* filed_in = folder_slot(*this, id);
    if (!filed_in || *filed_in == target) continue;
    record.folder_links_before.push_back({id, *filed_in});
    record.folder_links_after.push_back({id, target});
    *filed_in = target;
  }
  std::uint64_t moved_folders = 0;
  for (const std::string& id : ids) {
    Folder* folder = first_with_id(folders, id);
    if (!folder || folder->parent == target) continue;
    folder->parent = target;
    ++moved_folders;
  }
  const std::uint64_t changed = record.folder_links_after.size() + moved_folders;
  if (changed == 0) return 0;
  record.folders_after = folders;
  record_with(*this, std::move(record), "Move to folder", std::move(options));
  return changed;
}

const Folder* Document::find_folder(std::string_view id) const { return first_with_id(folders, id); }

std::optional<std::uint64_t> Document::folder_chain_meets(std::uint64_t sought, std::uint64_t start) const {
  if (sought == 0 || start == 0) return std::nullopt;
  std::uint64_t current = start;
  std::uint64_t steps = 0;
  while (current != 0) {
    if (current == sought) return current;
    auto folder = std::find_if(folders.begin(), folders.end(), with_number<Folder>(current));
    if (folder == folders.end()) return std::nullopt;
    current = folder->parent;
    if (++steps > folders.size()) return current;  // the parent links form a loop
  }
  return std::nullopt;
}

// --- Timeline groups ---------------------------------------------------------------------------

const TimelineGroup& Document::create_timeline_group(std::string group_name, std::vector<std::uint64_t> members,
                                                     StepOptions options) {
  const std::uint64_t number = ++timeline_group_counter;
  UndoRecord record;
  record.kind = UndoKind::timeline_groups;
  record.timeline_groups_before = timeline_groups;
  TimelineGroup& group = timeline_groups.emplace_back();
  group.id = format_entity_id(make_entity_id(EntityKind::timeline_group, number));
  group.number = number;
  group.name = group_name.empty() ? "Group" + std::to_string(number) : std::move(group_name);
  record.timeline_groups_after = timeline_groups;
  for (Feature& feature : features) {
    if (std::find(members.begin(), members.end(), feature.number) == members.end()) continue;
    record.group_links_before.push_back({feature.number, feature.group_index});
    feature.group_index = number;
    record.group_links_after.push_back({feature.number, number});
  }
  record_with(*this, std::move(record),
              label_with_name(step_label("history.label.create_timeline_group"), group.name), std::move(options));
  return timeline_groups.back();
}

std::uint64_t Document::delete_timeline_group(std::uint64_t number, StepOptions options) {
  auto group = std::find_if(timeline_groups.begin(), timeline_groups.end(), with_number<TimelineGroup>(number));
  if (group == timeline_groups.end()) return 0;
  const std::string group_name = group->name;
  UndoRecord record;
  record.kind = UndoKind::timeline_groups;
  record.timeline_groups_before = timeline_groups;
  std::uint64_t released = 0;
  for (Feature& feature : features) {
    if (feature.group_index != number) continue;
    record.group_links_before.push_back({feature.number, number});
    record.group_links_after.push_back({feature.number, 0});
    feature.group_index = 0;
    ++released;
  }
  timeline_groups.erase(group);
  record.timeline_groups_after = timeline_groups;
  record_with(*this, std::move(record), "Delete timeline group " + group_name, std::move(options));
  return released;
}

std::uint64_t Document::move_to_timeline_group(std::vector<std::uint64_t> members, std::uint64_t target,
                                               StepOptions options) {
  UndoRecord record;
  record.kind = UndoKind::timeline_groups;
  record.timeline_groups_before = timeline_groups;
  record.timeline_groups_after = timeline_groups;
  for (Feature& feature : features) {
    if (feature.group_index == target ||
        std::find(members.begin(), members.end(), feature.number) == members.end()) {
      continue;
    }
    record.group_links_before.push_back({feature.number, feature.group_index});
    record.group_links_after.push_back({feature.number, target});
    feature.group_index = target;
  }
  const std::uint64_t changed = record.group_links_after.size();
  if (changed == 0) return 0;
  record_with(*this, std::move(record), "Move to timeline group", std::move(options));
  return changed;
}

const TimelineGroup* Document::find_timeline_group(std::string_view id) const {
  return first_with_id(timeline_groups, id);
}

// --- Named views and section states ------------------------------------------------------------

const NamedView& Document::add_named_view(NamedView view) {
  const std::uint64_t number = ++named_view_counter;
  view.id = format_entity_id(make_entity_id(EntityKind::named_view, number));
  view.number = number;
  if (view.name.empty()) view.name = "View" + std::to_string(number);
  view.camera.azimuth = wrap_azimuth(view.camera.azimuth);
  named_views.push_back(std::move(view));
  ++revision;
  return named_views.back();
}

bool Document::update_named_view(std::uint64_t number, std::optional<ViewCamera> camera,
                                 std::optional<std::string> display_style, std::optional<std::string> section,
                                 std::optional<std::string> explode,
                                 std::optional<std::vector<std::string>> hidden_ids) {
  auto view = std::find_if(named_views.begin(), named_views.end(), with_number<NamedView>(number));
  if (view == named_views.end()) return false;
  bool changed = false;
  if (camera) {
    camera->azimuth = wrap_azimuth(camera->azimuth);
    changed = changed || !(*camera == view->camera);
    view->camera = std::move(*camera);
  }
  const auto store = [&changed](auto& field, auto& given) {
    if (!given || *given == field) return;
    field = std::move(*given);
    changed = true;
  };
  store(view->display_style, display_style);
  store(view->section, section);
  store(view->explode, explode);
  store(view->hidden_ids, hidden_ids);
  if (changed) ++revision;
  return changed;
}

const NamedView* Document::find_named_view(std::string_view id) const { return first_with_id(named_views, id); }

const SectionState& Document::add_section_state(std::string state_name, Vec3 origin, Vec3 normal) {
  const std::uint64_t number = ++section_state_counter;
  SectionState& state = section_states.emplace_back();
  state.id = format_entity_id(make_entity_id(EntityKind::section_state, number));
  state.number = number;
  state.name = state_name.empty() ? "Section" + std::to_string(number) : std::move(state_name);
  state.origin = origin;
  state.normal = normalised(normal);
  ++revision;
  return state;
}

bool Document::set_section_plane(std::uint64_t number, Vec3 origin, Vec3 normal) {
  auto state = std::find_if(section_states.begin(), section_states.end(), with_number<SectionState>(number));
  if (state == section_states.end()) return false;
  normal = normalised(normal);
  if (state->origin == origin && state->normal == normal) return false;
  state->origin = origin;
  state->normal = normal;
  ++revision;
  return true;
}

const SectionState* Document::find_section_state(std::string_view id) const {
  return first_with_id(section_states, id);
}

// --- Names, visibility, opacity and units ------------------------------------------------------

bool Document::rename(std::string_view id, std::string new_name, StepOptions options) {
  std::optional<std::string> old_name = entity_name(id);
  if (!old_name) return false;
  UndoRecord record;
  record.kind = UndoKind::rename;
  record.entity_id = std::string(id);
  record.name_before = *old_name;
  record.name_after = new_name;
  set_entity_name(id, std::move(new_name));
  record_with(*this, std::move(record), "Rename " + *old_name, std::move(options));
  return true;
}

bool Document::set_visible(std::string_view id, bool visible) {
  bool* flag = visible_flag(*this, id);
  if (!flag) return false;
  *flag = visible;
  ++revision;
  return true;
}

std::optional<bool> Document::visibility_of(std::string_view id) const {
  const bool* flag = visible_flag(*this, id);
  return flag ? std::optional<bool>(*flag) : std::nullopt;
}

bool Document::set_body_opacity(std::string_view id, double opacity) {
  Body* body = find_body(id);
  if (!body) return false;
  body->opacity = opacity;
  ++revision;
  return true;
}

bool Document::set_units(std::string new_units) {
  if (new_units == units) return false;
  units = std::move(new_units);
  ++revision;
  return true;
}

}  // namespace kelvo::doc
