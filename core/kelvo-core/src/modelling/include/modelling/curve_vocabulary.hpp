#pragma once
// The 2-D curve vocabulary of the JSON the core writes for flat patterns, views and sections: one
// object per exact curve, angles in degrees, lengths in millimetres; and its reading back. A writer
// asked to mark reversal adds `reversed: true` to a curve its loop runs backwards.
#include <optional>
#include <vector>

#include "kelvo/json.hpp"
#include "kernel/types.hpp"

namespace kelvo::doc {
struct Body;
}  // namespace kelvo::doc
namespace kelvo::kernel {
struct FlatPattern;
}  // namespace kelvo::kernel

namespace kelvo::bus {

// Null for a kind the vocabulary has no word for (holding only `reversed` when that is marked).
json curve2d_to_json(const kernel::Curve2d& curve, bool mark_reversal);
// Reversal marked.
json curve2d_list_to_json(const std::vector<kernel::Curve2d>& curves);
// Every number is read leniently (missing or not a number: 0); nothing for anything but an object
// of a known `type`. The curve comes back forward.
std::optional<kernel::Curve2d> curve2d_from_json(const json& value);
// The curves of an array that read, in order; anything but an array gives none.
std::vector<kernel::Curve2d> curve2d_list_from_json(const json& value);
// The curve as its written record reads back, without the writing: forward, only the members its
// kind writes, its angles carried through the degrees the record holds them in. What is drawn from
// it matches what is drawn from the record to the last digit.
kernel::Curve2d curve2d_as_written(const kernel::Curve2d& curve);
// Summed over the curves whose length is positive and finite, in mm.
double curve2d_list_length(const std::vector<kernel::Curve2d>& curves);
// The "eg:" ids of the pattern's joined edges, in its order.
json joined_edges_json(const doc::Body& body, const kernel::FlatPattern& pattern);

}  // namespace kelvo::bus
