#pragma once
// A run of sketch curves or body edges named as one argument (a sweep's path, a rib's spine, a
// surface run, a bend line ...), resolved against the open document into a `CurveChain`, ordered
// by where the members' ends meet rather than by the order they were named, and turned into the
// typed curves the kernel travels along. Every refusal speaks of the role the chain plays in its
// command. None of these changes the document.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "bus/command/outcome.hpp"
#include "document/document.hpp"
#include "feature/curve_chain.hpp"
#include "kelvo/curve_geometry.hpp"
#include "kelvo/geometry.hpp"
#include "kernel/kernel_error.hpp"

namespace kelvo::bus {

struct ChainRole {
  std::string label;  // "Path", "Guide", "Bend line" ...
  std::string noun;   // "path", "guide rail", "bend line" ...
  std::string owner;  // the command family: "sweep", "contour flange", "extrude" ...
};

// `ids` is the argument as its schema let it through: an array of at least one string. On a
// refusal the chain's contents are to be discarded.
std::optional<Outcome> resolve_curve_chain(const doc::Document& document, const json& ids, const ChainRole& role,
                                           feature::CurveChain& chain);

// Fills `order` and each member's nodes and direction from the members' `id`, `text`, `start` and
// `end`. Commands that make their members themselves call it directly; the chain holds at least
// one member.
std::optional<Outcome> order_curve_chain(feature::CurveChain& chain, const ChainRole& role,
                                         std::vector<std::size_t>& order);

// For a chain of sketch curves: appends one record per member, in travel order and direction.
std::optional<Outcome> check_chain_travellable(const feature::CurveChain& chain, const ChainRole& role,
                                               std::vector<CurveGeometry>& geometries);

// A member for curve `number` of the sketch (which holds it), its ends and closure read off the curve.
feature::ChainMember sketch_chain_member(const sketch::Sketch& sketch, std::uint64_t number);
// A member for edge `edge` of `body`, named `text`: its ends read off `points`, the edge's polyline
// (x, y, z of at least two points), and whether it closes measured on the body. Nothing once
// `member` is filled; else the refusal of an edge the kernel cannot read.
std::optional<Outcome> edge_chain_member(const doc::Body& body, std::uint64_t edge, const std::string& text,
                                         const std::vector<double>& points, feature::ChainMember& member);

// The run's two free ends meet within 1e-7 mm, or its first member is closed: a loop has an inside,
// which makes it a profile rather than a spine.
bool chain_closes(const feature::CurveChain& chain);

// A wall along a spine that the kernel refused: one that cannot exist (a kernel result_invalid) is
// `cannot_be_built` with the kernel's sentence as its `reason`; any other failure is shown in the
// kernel's own words, capitalised, with `hint` and no ids a client could mistake for the command's
// own refusal. Both name `spine_ids`.
Outcome refuse_spine_wall_failure(const kernel::KernelError& failure, const Refusal& cannot_be_built,
                                  std::string hint, const std::vector<std::string>& spine_ids);

// The members' id texts in the order they were named: the entities of a refusal about the chain.
std::vector<std::string> chain_member_ids(const feature::CurveChain& chain);

// The index of the first node within 1e-7 mm of `point`, appending it when there is none, so that
// chain ends which meet get one number.
std::size_t chain_node_index(std::vector<Vec3>& nodes, const Vec3& point);

}  // namespace kelvo::bus
