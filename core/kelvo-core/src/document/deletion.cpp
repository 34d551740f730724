// Deleting bodies, sketches and construction geometry by id, all together as one undo step.
// Nothing cascades: what was built on a deleted body stays and reports the body as gone.
#include <algorithm>
#include <set>

#include "document/document.hpp"
#include "document/entity_id.hpp"

namespace kelvo::doc {
namespace {

template <typename Record>
std::optional<Record> copy_with_id(const std::vector<Record>& list, std::string_view id) {
  auto found = std::find_if(list.begin(), list.end(), [id](const Record& record) { return record.id == id; });
  return found == list.end() ? std::nullopt : std::optional<Record>(*found);
}

// The record whose redo removes what the id names; nothing when it names nothing deletable here.
std::optional<UndoRecord> deletion_record(const Document& document, std::string_view text) {
  const std::optional<EntityId> id = parse_entity_id(text);
  if (!id) return std::nullopt;
  UndoRecord record;
  record.kind = UndoKind::delete_construction;
  const auto holding = [&record](const auto& copy) { return copy ? std::optional(record) : std::nullopt; };
  switch (id->kind) {
    case EntityKind::body: {
      const Body* body = document.find_body(text);
      if (!body) return std::nullopt;
      record.kind = UndoKind::delete_body;
      record.body = *body;
      return record;
    }
    case EntityKind::sketch:
      record.sketch = document.copy_sketch(text);
      return holding(record.sketch);
    case EntityKind::construction_plane:
      record.plane = copy_with_id(document.planes, text);
      return holding(record.plane);
    case EntityKind::construction_axis:
      record.axis = copy_with_id(document.axes, text);
      return holding(record.axis);
    case EntityKind::construction_point:
      record.point = copy_with_id(document.points, text);
      return holding(record.point);
    case EntityKind::coordinate_system:
      record.coordinate_system = copy_with_id(document.coordinate_systems, text);
      return holding(record.coordinate_system);
    default:
      return std::nullopt;
  }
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
  ++revision;
  record_step(std::move(records), std::move(options.command), std::move(label), std::move(options.client_id),
              std::move(options.group));
  return true;
}

}  // namespace kelvo::doc
