#pragma once
// The JSON object an edge record is sent as.
#include <string_view>

#include "kelvo/json.hpp"
#include "kernel/tessellation.hpp"

namespace kelvo::kernel {

// Exactly "id", "curve", "closed", "length", "points" (flat x, y, z list) and "bisector" (null, or
// its "origin" and "direction" as x, y, z objects).
json edge_record_json(std::string_view id, const EdgeRecord& record);

}  // namespace kelvo::kernel
