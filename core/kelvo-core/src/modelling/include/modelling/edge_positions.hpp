#pragma once
// Places on edges and sketch curves that construction commands stand on: the point a share of the
// way along a curve with its tangent, and a straight edge read as a line. Both only read the
// document; on false the refusal is in `refusal` and the out values mean nothing.
#include <string_view>

#include "bus/command/outcome.hpp"
#include "document/document.hpp"
#include "kelvo/geometry.hpp"
#include "kernel/kernel_error.hpp"

namespace kelvo::bus {

// `fraction` is a share of arc length, 0 at the curve's start and 1 at its end; `curve` is an edge
// id ("eg:1.3") or a sketch curve id ("cu:1.2"). The tangent is unit length and runs the way the
// curve is parametrised. A closed sketch curve wraps round, so 1 lands where 0 does.
bool point_along_curve(const doc::Document& document, std::string_view curve, double fraction, Vec3& place,
                       Vec3& tangent, Outcome& refusal);

// A straight edge as its polyline's first point and the vector to its last: not normalised, so its
// length is the edge's.
bool resolve_edge_axis(const doc::Document& document, std::string_view edge, Vec3& start, Vec3& vector,
                       Outcome& refusal);

// "entity.unreadable_edge": the kernel could not read the edge, its failure as the reason.
Outcome unreadable_edge_refusal(std::string_view edge, const kernel::KernelError& failure);

}  // namespace kelvo::bus
