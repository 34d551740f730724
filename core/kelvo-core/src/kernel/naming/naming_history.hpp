#pragma once
// The naming history of features built from a profile. While a feature builds, it tracks the
// interesting sub-shapes of its intermediate result with the profile curves they came from and
// their cap flags, carries them through every later builder, and finally matches them against the
// wrapped result's canonical lists (NamingHistory, kernel/lineage.hpp). Kernel-private.
//
// Sameness is same underlying shape and location, orientation ignored. These routines report and
// catch nothing: Open CASCADE failures reach the calling operation's guard.
#include <NCollection_DataMap.hxx>
#include <TopTools_ShapeMapHasher.hxx>
#include <TopoDS_Shape.hxx>

#include <cstdint>
#include <vector>

#include "kernel/lineage.hpp"
#include "kernel/solid.hpp"

class BRepBuilderAPI_MakeShape;
class BRepBuilderAPI_ModifyShape;

namespace kelvo::kernel {

// A profile piece and the origin numbers it stands for.
struct OriginSeed {
  TopoDS_Shape shape;
  IndexList origins;
};

// A sub-shape of the current intermediate result. Origins keep the order they were recorded in,
// repeats allowed; a flag once set stays set.
struct TrackedShape {
  TopoDS_Shape shape;  // with the orientation it had when recorded
  IndexList origins;
  bool at_start = false;
  bool at_end = false;
};

struct TrackedShapes {
  std::vector<TrackedShape> faces;
  std::vector<TrackedShape> edges;
  std::vector<TrackedShape> vertices;
};

// The profile features' origin history is this record under the names their captures use.
using OriginEntry = TrackedShape;
using OriginHistory = TrackedShapes;

// Seed k holds shape k and the single origin k.
std::vector<OriginSeed> seed_shape_origins(const std::vector<TopoDS_Shape>& shapes);

// A list of tracked shapes whose entries are found by shape in constant time: a capture that looks
// up every image of a long profile would otherwise walk the whole list for each. The list grows
// only through the index while the index lives, and only by appending, so a shape's first entry
// stays the one found.
class TrackedShapeIndex {
public:
  explicit TrackedShapeIndex(std::vector<TrackedShape>& list);

  // The entry for `shape` (the first that is the same shape), appended empty when there is none.
  // The reference stays valid until the list next grows.
  TrackedShape& find_or_add(const TopoDS_Shape& shape);

private:
  std::vector<TrackedShape>& list_;
  NCollection_DataMap<TopoDS_Shape, std::size_t, TopTools_ShapeMapHasher> positions_;
};

// Replaces each list by its images through a finished builder: an entry becomes one entry per
// modified, then per generated image (same origins and flags); it stays as it is when it has no
// image and was not deleted, and is dropped when it was.
void carry_history_through_builder(TrackedShapes& tracked, BRepBuilderAPI_MakeShape& builder);
// Replaces the shape of every entry by the modifier's modified shape of it, when there is one.
void carry_history_through_modifier(TrackedShapes& tracked,
                                    const BRepBuilderAPI_ModifyShape& modifier);
// The builder's first modified image of `shape`, or `shape` itself when it has none (or is null).
TopoDS_Shape modified_or_same(const TopoDS_Shape& shape, BRepBuilderAPI_MakeShape& builder);

// Moves the entries of each list of `more` to the end of the same list of `into`.
void append_tracked(TrackedShapes& into, TrackedShapes&& more);

// One entry per face, edge and vertex of `result`: the origins of every tracked shape that is that
// element (sorted, no repeats) and the OR of their flags. Tracked shapes that are no element of the
// result are dropped.
void apply_tracked_shapes(const TrackedShapes& tracked, const Solid& result,
                          NamingHistory& history);

// The reverse: each element of `solid`, in canonical order, with its entry of `history`, ready to
// be carried through a further builder.
TrackedShapes solid_history_entries(const Solid& solid, const NamingHistory& history);

}  // namespace kelvo::kernel
