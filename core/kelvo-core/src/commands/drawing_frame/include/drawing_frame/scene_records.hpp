#pragma once
// A view's dimensions, annotations and GD&T symbols copied out of its geometry reply into scene
// records: the reply already holds everything measured and worded afresh, so this only reads, in
// the reply's order, with the records' defaults for whatever is missing or of another type.
#include <string_view>

#include "drawing/sheet_scene.hpp"
#include "kelvo/json.hpp"

namespace kelvo::drawing {

// `units` is the document's, the same on every dimension of the sheet.
SceneDimension scene_dimension(const json& item, std::string_view units);
SceneAnnotation scene_annotation(const json& item);
SceneGdt scene_gdt(const json& item);
// The reply's "dimensions", "annotations" and "gdt" appended to the view's lists.
void add_scene_records(const json& reply, std::string_view units, SceneView& view);

}  // namespace kelvo::drawing
