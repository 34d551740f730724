/*
 * Compares `Recorded` values through the JSON they hold, reading one that holds nothing as null,
 * and writes part metadata as JSON.
 */
#include "document/recipe_json.hpp"

#include "document/timeline.hpp"

namespace kelvo::doc {

Recorded Recorded::object() { return recorded(json::object()); }

bool Recorded::is_null() const { return recorded_json(*this).is_null(); }

bool Recorded::operator==(const Recorded& other) const {
  // The same holder on both sides settles it without a deep comparison.
  return held_ == other.held_ || recorded_json(*this) == recorded_json(other);
}

const json& recorded_json(const Recorded& value) {
  // Static, because a reference to it is returned.
  static const json null_value;
  return value.held() != nullptr ? value.held()->value : null_value;
}

json metadata_to_json(const PartMetadata& metadata) {
  json out = json::object();
  // Empty texts are left out, so metadata with nothing set gives {}.
  const auto put_text = [&out](const char* key, const std::string& value) {
    if (!value.empty()) out[key] = value;
  };
  put_text("partNumber", metadata.partNumber);
  put_text("description", metadata.description);
  put_text("material", metadata.material);
  put_text("revision", metadata.revision);
  if (metadata.excludeFromBom) out["excludeFromBom"] = true;
  if (!metadata.custom.empty()) out["custom"] = metadata.custom;
  return out;
}

}  // namespace kelvo::doc
