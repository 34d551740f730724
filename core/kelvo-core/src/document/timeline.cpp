#include "document/timeline.hpp"

namespace kelvo::doc {

std::optional<ParameterKind> parse_parameter_kind(std::string_view text) {
  if (text == "length") return ParameterKind::length;
  if (text == "angle") return ParameterKind::angle;
  if (text == "count") return ParameterKind::count;
  return std::nullopt;
}

std::string_view parameter_kind_name(ParameterKind kind) {
  switch (kind) {
    case ParameterKind::angle: return "angle";
    case ParameterKind::count: return "count";
    default: return "length";
  }
}

json PartMetadata::to_json() const {
  json out = json::object();
  const auto put_text = [&out](const char* key, const std::string& value) {
    if (!value.empty()) out[key] = value;
  };
  put_text("partNumber", partNumber);
  put_text("description", description);
  put_text("material", material);
  put_text("revision", revision);
  if (excludeFromBom) out["excludeFromBom"] = true;
  if (!custom.empty()) out["custom"] = custom;
  return out;
}

}  // namespace kelvo::doc
