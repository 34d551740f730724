#pragma once
// A body's row of the shape index file, as the file writes it.
#include <optional>

#include "kelvo/json.hpp"
#include "stores/shape_index.hpp"

namespace kelvo {

json shape_body_to_json(const ShapeBodyRecord& record);
// None for a row the file could not have written; the file entry holding it is then dropped.
std::optional<ShapeBodyRecord> shape_body_from_json(const json& value);

}  // namespace kelvo
