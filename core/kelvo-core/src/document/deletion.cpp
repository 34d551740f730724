// Deleting bodies, sketches and construction geometry by id, all together as one undo step.
// Nothing cascades: what was built on a deleted body stays and reports the body as gone.
#include <algorithm>
#include <set>

#include "document/document.hpp"
#include "kelvo/entity_id.hpp"

namespace kelvo::doc {
namespace {

// The record whose redo removes what the id names; nothing when it names nothing deletable here.
std::optional<UndoRecord> deletion_record(const Document& document, std::string_view text) {
  const std::optional<EntityId> id = parse_entity_id(text);
  if (!id) return std::nullopt;
  const auto held = [text](const auto& table) {
    const auto* record = table.find(text);
    return record ? table.share(record->number) : nullptr;
  };
  undo::DeleteConstruction record;
  switch (id->kind) {
    case EntityKind::body:
      if (Shared<Body> body = held(document.bodies())) return undo::DeleteBody{std::move(body)};
      return std::nullopt;
    case EntityKind::sketch: record.sketch = held(document.sketches()); break;
    case EntityKind::construction_plane: record.plane = held(document.planes()); break;
    case EntityKind::construction_axis: record.axis = held(document.axes()); break;
    case EntityKind::construction_point: record.point = held(document.points()); break;
    case EntityKind::coordinate_system: record.coordinate_system = held(document.coordinate_systems()); break;
    default: return std::nullopt;
  }
  const bool found = record.sketch || record.plane || record.axis || record.point || record.coordinate_system;
  return found ? std::optional<UndoRecord>(std::move(record)) : std::nullopt;
}

}  // namespace

bool Document::delete_entities(std::vector<std::string> ids, StepOptions options) {
  if (ids.empty()) return false;
  // One entity named twice would be removed once and put back twice by undo.
  if (std::set<std::string_view>(ids.begin(), ids.end()).size() != ids.size()) return false;
  std::vector<UndoRecord> records;
  records.reserve(ids.size());
  for (const std::string& id : ids) {
    std::optional<UndoRecord> record = deletion_record(*this, id);
    if (!record) return false;
    records.push_back(std::move(*record));
  }
  std::string label = std::move(options.label);
  if (label.empty() && ids.size() == 1) {
    const std::optional<std::string> name = entity_name(ids.front());
    label = "Delete " + (name && !name->empty() ? *name : ids.front());
  } else if (label.empty()) {
    label = "Delete " + std::to_string(ids.size()) + " items";
  }
  for (const UndoRecord& record : records) redo_record(record);
  ++revision_;
  record_step(std::move(records), std::move(options.command), std::move(label), std::move(options.client_id),
              std::move(options.group));
  return true;
}

}  // namespace kelvo::doc
