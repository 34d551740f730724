#pragma once
// Offset surfaces as the exchange formats carry them. An offset of a freeform face is exact in the
// model, but most readers cannot evaluate one (they integrate it to nothing or refuse the file),
// and the IGES translator faults on some. So what leaves the program lies on surfaces every reader
// knows: the plane, cylinder, cone, sphere or torus the offset is, where it is one, and otherwise a
// B-spline that follows the offset within a tolerance over the face's own extent, in the same
// parameters, so that every edge's curve on the face keeps its meaning.
#include <TopoDS_Shape.hxx>

#include <cstdint>
#include <string>

namespace kelvo::kernel {

struct CarriedOffsets {
  TopoDS_Shape shape;            // null when a face could not be carried
  std::uint64_t exact = 0;       // faces moved onto the elementary surface their offset is
  std::uint64_t approximated = 0;
  double deviation = 0.0;        // the largest distance of an approximation from its offset, mm
  std::string failure;           // why not, when the shape is null
};

// The shape itself (sharing everything) when none of its faces lies on an offset surface; else a
// copy with those faces moved. Open CASCADE failures pass to the caller.
CarriedOffsets carry_offset_faces(const TopoDS_Shape& shape, double tolerance);

// Whether any face lies on an offset surface, trimmed or not.
bool has_offset_faces(const TopoDS_Shape& shape);

}  // namespace kelvo::kernel
