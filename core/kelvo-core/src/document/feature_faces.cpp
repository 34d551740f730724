/*
 * Reads fits back out of the arguments recorded with features, and finds the feature that fits a
 * given face. Both paths parse the recorded JSON on each call and share one reader for the face
 * list, so they agree on which faces a fit names. Members of the wrong type are treated as absent.
 */
#include "document/feature_faces.hpp"

#include "document/document.hpp"
#include "document/recipe_json.hpp"

namespace kelvo::doc {
namespace feature_faces_detail {

constexpr std::string_view kFit = "feature.fit";

// A number written as text, such as "12", counts as missing; a whole number is accepted and
// converted.
std::optional<double> number_member(const json& arguments, std::string_view key) {
  const auto member = arguments.find(key);
  if (member == arguments.end() || !member->is_number()) return std::nullopt;
  return member->get<double>();
}

// The texts of the recorded `faces`; what is not a text names no face.
std::vector<std::string> recorded_faces(const json& arguments) {
  std::vector<std::string> faces;
  const auto named = arguments.find("faces");
  if (named == arguments.end() || !named->is_array()) return faces;
  for (const json& face : *named) {
    if (face.is_string()) faces.push_back(face.get<std::string>());
  }
  return faces;
}

const Feature* feature_naming_face(const Document& document, std::string_view command, std::string_view face) {
  for (const Feature& feature : document.features()) {
    const json& arguments = recorded_json(feature.arguments);
    // Suppressed features are passed over, so a later active one naming the same face can be
    // found. The first match in the document's feature order wins.
    if (feature.command != command || feature.suppressed || !arguments.is_object()) continue;
    for (const std::string& named : recorded_faces(arguments)) {
      if (named == face) return &feature;
    }
  }
  return nullptr;
}

}  // namespace feature_faces_detail

std::optional<FitParameters> fit_parameters(const Feature& feature) {
  using namespace feature_faces_detail;
  if (feature.command != kFit) return std::nullopt;
  const json& arguments = recorded_json(feature.arguments);
  FitParameters fit;
  // An empty result still says the feature is a fit; nothing at all means it is another command.
  if (!arguments.is_object()) return fit;
  fit.faces = recorded_faces(arguments);
  fit.nominal = number_member(arguments, "nominal");
  fit.lower = number_member(arguments, "lower");
  fit.upper = number_member(arguments, "upper");
  const auto designation = arguments.find("designation");
  if (designation != arguments.end() && designation->is_string()) fit.designation = designation->get<std::string>();
  return fit;
}

const Feature* fit_feature_of_face(const Document& document, std::string_view face) {
  return feature_faces_detail::feature_naming_face(document, feature_faces_detail::kFit, face);
}

}  // namespace kelvo::doc
