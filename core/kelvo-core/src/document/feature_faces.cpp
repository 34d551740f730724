#include "document/feature_faces.hpp"
#include "document/recipe_json.hpp"

#include "document/document.hpp"

namespace kelvo::doc {

const Feature* feature_naming_face(const Document& document, std::string_view command, std::string_view face) {
  for (const Feature& feature : document.features()) {
    const json& arguments = recorded_json(feature.arguments);
    if (feature.command != command || feature.suppressed || !arguments.is_object()) continue;
    const auto faces = arguments.find("faces");
    if (faces == arguments.end() || !faces->is_array()) continue;
    for (const json& named : *faces) {
      if (named.is_string() && named.get_ref<const std::string&>() == face) return &feature;
    }
  }
  return nullptr;
}

const Feature* fit_feature_of_face(const Document& document, std::string_view face) {
  return feature_naming_face(document, "feature.fit", face);
}

}  // namespace kelvo::doc
