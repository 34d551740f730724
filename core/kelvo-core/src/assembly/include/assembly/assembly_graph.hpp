#pragma once
// The walks over the assembly graph the assembly commands share: placements nested in placements,
// joints from a parent placement to a child, and rigid groups that move as one. Also the labels
// that name entities in undo steps and the rules of a mirrored component's name and metadata.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/assembly.hpp"
#include "document/body.hpp"
#include "kelvo/geometry.hpp"

namespace kelvo::doc {
class Document;
}

namespace kelvo::assembly {

// The joint through which jointing `child` to `parent` would close a loop; null when it would not.
const doc::Joint* joint_loop_through(const doc::Document& document, std::uint64_t parent, std::uint64_t child);
// Whether `a` is `b` or contains it through the placement hierarchy.
bool occurrence_within(const doc::Document& document, std::uint64_t a, std::uint64_t b);
// The bodies that move when the placement moves, ascending, each once.
std::vector<std::uint64_t> bodies_moved_with(const doc::Document& document, std::uint64_t occurrence);
// The bodies an assembly step put where they stand as it ended: for the step that made a placement
// (a component made, placed or inserted), the bodies under it; for the step that made a joint, the
// bodies it carried with the child. Ascending, each once; empty for any other step.
std::vector<std::uint64_t> bodies_placed_by(const doc::Document& document, std::uint64_t feature);
// The placements reached from this one through joints either way and through rigid groups, this
// one first; empty for 0.
std::vector<std::uint64_t> connected_occurrences(const doc::Document& document, std::uint64_t occurrence);

// Boxes that touch, or lie less than 1e-7 mm apart on every axis, meet.
bool boxes_overlap(const Box& a, const Box& b);
// The same with another reach: no axis holds a gap wider than `reach` between them.
bool boxes_within(const Box& a, const Box& b, double reach);
// A body's name, a face's body name, a placement's component name and ordinal; else the text.
std::string entity_label(const doc::Document& document, std::string_view id);

std::string mirror_name(const std::string& name);
doc::PartMetadata mirrored_metadata(const doc::PartMetadata& metadata);
bool metadata_empty(const doc::PartMetadata& metadata);

}  // namespace kelvo::assembly
