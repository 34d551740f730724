#pragma once
// What a feature was recorded with, as typed records for the libraries that read it, and which
// feature already says something about a face: a thread on a wall, a fit on a round. Every read of
// a step's recorded arguments by a domain goes through here, once per feature, so no domain reads
// a wire member by name or tells features apart by their command's text. Faces are matched by the
// id text the feature recorded, byte for byte.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/timeline.hpp"

namespace kelvo::doc {

class Document;

// A feature.fit: the rounds it sizes and the band it states, each member as recorded where it is
// of its kind (a member of another kind reads as absent).
struct FitParameters {
  std::vector<std::string> faces;
  std::optional<double> nominal;
  std::optional<std::string> designation;
  std::optional<double> lower;
  std::optional<double> upper;
};

// None unless the feature is a feature.fit.
std::optional<FitParameters> fit_parameters(const Feature& feature);

// The first fit in timeline order, not suppressed, whose recorded `faces` hold `face` as one of
// their texts; null when there is none. A thread's is `feature::thread_naming_face`.
const Feature* fit_feature_of_face(const Document& document, std::string_view face);

}  // namespace kelvo::doc
