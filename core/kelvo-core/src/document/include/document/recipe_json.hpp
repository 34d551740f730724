#pragma once
// The JSON of the document file's recipe: what a recorded step keeps as the file writes it (its
// command's and its label's arguments, a linked component's recipe) and the metadata fields a
// recorded step sets.
#include <memory>
#include <utility>

#include "document/recorded.hpp"
#include "kelvo/json.hpp"

namespace kelvo::doc {

struct PartMetadata;

struct Recorded::Held {
  json value;
};

inline Recorded recorded(json value) {
  return Recorded(std::make_shared<const Recorded::Held>(Recorded::Held{std::move(value)}));
}

// The value as it was made; null for a default-made one.
const json& recorded_json(const Recorded& value);

// A sparse object of what is set; the empty record is {}.
json metadata_to_json(const PartMetadata& metadata);

}  // namespace kelvo::doc
