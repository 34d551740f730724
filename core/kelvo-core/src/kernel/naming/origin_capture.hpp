#pragma once
// Origin capture of features swept from a profile (prisms and revolutions): each face, edge and
// vertex of the sweep is named after the profile edges it came from, and the caps at the
// feature's start and end are marked. Also the two moves of origin records between forms: per
// element records appended to a history, and edges or vertices inheriting their faces' origins.
// Kernel-private; Open CASCADE failures raised by the builders reach the caller's guard.
#include <TopAbs_ShapeEnum.hxx>
#include <TopoDS_Shape.hxx>

#include <optional>
#include <vector>

#include "kernel/lineage.hpp"
#include "naming/lineage_capture.hpp"
#include "naming/naming_history.hpp"

class BRepPrimAPI_MakePrism;
class BRepPrimAPI_MakeRevol;

namespace kelvo::kernel {

// One profile edge and its origin numbers (seed_shape_origins gives edge k the number k).
using ProfileEdge = OriginSeed;

// Whether a shape of the sweep lies at the feature's start and whether at its end.
struct CapFlags {
  bool at_start = false;
  bool at_end = false;
};

// Fills `history` (appending; nothing sorted) from a built sweep: the whole first and last shapes
// get their flags (when any is set), the images of each profile edge and of each profile vertex
// get its numbers, and their first and last shapes the cap flags too.
void capture_prism_history(BRepPrimAPI_MakePrism& builder, const std::vector<ProfileEdge>& profile,
                           CapFlags first, CapFlags last, OriginHistory& history);
void capture_revolve_history(BRepPrimAPI_MakeRevol& builder,
                             const std::vector<ProfileEdge>& profile, CapFlags first,
                             CapFlags last, OriginHistory& history);
// The prism of one piece of a feature, from `a` (its first shape) to `b` (its last): a shape is
// flagged at the feature's start or end when its distance equals that one exactly.
void capture_prism_history_between(BRepPrimAPI_MakePrism& builder,
                                   const std::vector<ProfileEdge>& profile, double a, double b,
                                   std::optional<double> start, std::optional<double> end,
                                   OriginHistory& history);

// Appends one entry per pair of a shape and its record, while both lists last; no lookup, so a
// shape already listed gets a second entry.
void append_origin_entries(SubShapeList shapes, const std::vector<ElementOrigins>& origins,
                           std::vector<OriginEntry>& list);

// Each element of `elements` (sub-shapes of `shape` of the given kind, an edge or a vertex) gets
// the origins and flags of the faces of `faces` around it, sorted without repeats. `output` holds
// one entry per element; an element `shape` does not hold keeps its entry as it was.
void inherit_face_origins(SubShapeList faces, const std::vector<ElementOrigins>& face_origins,
                          const TopoDS_Shape& shape, TopAbs_ShapeEnum kind, SubShapeList elements,
                          std::vector<ElementOrigins>& output);

}  // namespace kelvo::kernel
