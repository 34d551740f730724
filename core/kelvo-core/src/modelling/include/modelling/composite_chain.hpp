#pragma once
// A run of sketch curves and body edges in any mixture, from any number of sketches and bodies,
// chained by where their ends meet in model space and turned into the members the kernel joins
// into one wire. Unlike a feature's path, which is all one sketch or all one body, this is the
// one place the two kinds may be mixed. Nothing here changes the document.
#include <optional>
#include <vector>

#include "bus/command/outcome.hpp"
#include "document/document.hpp"
#include "feature/curve_chain.hpp"
#include "kelvo/json.hpp"
#include "kernel/composite_curve.hpp"

namespace kelvo::bus {

struct CompositeChain {
  // Ends in model space; `sketch` and `body` stay unset, since the members have many owners.
  feature::CurveChain chain;
  // One per member of `chain.order`, in that order, each travelled as the chain travels it.
  std::vector<kernel::CompositeCurveMember> segments;
};

// `curves` is the argument as its schema let it through: an array of at least one string. The
// first item that cannot be read, a repeat, a point, a ring among other curves, a gap, a fork or a
// curve the kernel cannot travel is refused, naming the items at fault.
std::optional<Outcome> resolve_composite_chain(const doc::Document& document, const json& curves,
                                               CompositeChain& resolved);

}  // namespace kelvo::bus
