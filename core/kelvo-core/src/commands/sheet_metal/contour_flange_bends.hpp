#pragma once
// The run a contour flange is swept along: its spine with a bend of the stock's radius put into
// every sharp corner between two straight runs.
#include <optional>
#include <string>
#include <vector>

#include "bus/command/outcome.hpp"
#include "kelvo/curve_geometry.hpp"

namespace kelvo::bus {

// `members` are the spine's curves in chain order, each directed along the run, and `ids` their id
// texts; `radius` is the bend radius of the run itself, the middle of the metal. Lines come out
// shortened to where their bends start and end, each bend an arc after the line it leaves; tangent
// joints and arcs are carried through as drawn.
std::optional<Outcome> contour_flange_bends(const std::vector<CurveGeometry>& members,
                                            const std::vector<std::string>& ids, double radius,
                                            std::vector<CurveGeometry>& run);

}  // namespace kelvo::bus
