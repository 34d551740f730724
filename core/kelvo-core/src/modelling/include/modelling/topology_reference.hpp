#pragma once
// Face, edge and corner ids in arguments carry stable element numbers ("fc:1.5"): they keep naming
// the same element through later features while its position in the body's current shape moves.
// A command turns such a number into the current position before it asks the kernel anything,
// and refuses in one wording everywhere when a later feature consumed or divided the element.
#include <cstdint>
#include <string_view>

#include "bus/command/outcome.hpp"
#include "document/body.hpp"

namespace kelvo::bus {

enum class ReferenceResolution : std::uint8_t {
  resolved = 0,   // `index` holds the element's current position
  refused = 1,    // `refusal` holds the command's answer
  not_found = 2,  // nothing was written; the caller refuses in its own words
};

// `reference` is the id text as the caller received it and `body_id` the body's "bd:<n>", both for
// the refusal; `number` is the stable number taken from the reference. Without a numbering table
// a face number is its position while below the face count, and an edge or corner number its
// position unchecked: the caller compares it with the shape's count. Reads only.
ReferenceResolution resolve_topology_reference(const doc::Body& body, naming::ElementKind kind,
                                               std::string_view reference, std::string_view body_id,
                                               std::uint64_t number, std::uint64_t& index, Outcome& refusal);

}  // namespace kelvo::bus
