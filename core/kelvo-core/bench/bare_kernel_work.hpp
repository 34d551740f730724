#pragma once
// The library work a kernel call must do beyond the builder it wraps, for bare partners that do the
// same work: the volume integration a size check reads, the whole-shape check, and the maps of
// faces, edges and vertices every wrapped result is indexed by. A command measured beside one of
// these is compared like for like; beside the builder alone, it is charged for its checks.
#include <BRepBuilderAPI_MakeShape.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRepOffsetAPI_DraftAngle.hxx>
#include <GProp_GProps.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Pln.hxx>
#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

namespace kelvo::bench {

inline double bare_volume(const TopoDS_Shape& shape) {
  GProp_GProps properties;
  BRepGProp::VolumeProperties(shape, properties, Standard_False, Standard_False, Standard_False);
  return properties.Mass();
}

// The integrations a body's measures come from, at the relative `precision`: its volume (mass,
// centre, inertia) and its surface (area, shared faces counted).
struct BareIntegrals {
  GProp_GProps volume;
  GProp_GProps surface;
};

inline BareIntegrals bare_volume_and_surface(const TopoDS_Shape& shape, double precision) {
  BareIntegrals integrals;
  BRepGProp::VolumeProperties(shape, integrals.volume, precision, Standard_False, Standard_False);
  BRepGProp::SurfaceProperties(shape, integrals.surface, precision, Standard_False);
  return integrals;
}

// Each solid's volume, as a result's "has it any volume" check integrates them.
inline double bare_solid_volumes(const TopoDS_Shape& shape) {
  double largest = 0.0;
  for (TopExp_Explorer solids(shape, TopAbs_SOLID); solids.More(); solids.Next()) {
    const double volume = bare_volume(solids.Current());
    if (volume > largest) largest = volume;
  }
  return largest;
}

inline bool bare_shape_check(const TopoDS_Shape& shape) {
  return BRepCheck_Analyzer(shape, Standard_True, Standard_False).IsValid();
}

inline void bare_index_sub_shapes(const TopoDS_Shape& shape) {
  TopTools_IndexedMapOfShape faces;
  TopTools_IndexedMapOfShape edges;
  TopTools_IndexedMapOfShape vertices;
  TopExp::MapShapes(shape, TopAbs_FACE, faces);
  TopExp::MapShapes(shape, TopAbs_EDGE, edges);
  TopExp::MapShapes(shape, TopAbs_VERTEX, vertices);
  benchmark::DoNotOptimize(faces.Extent() + edges.Extent() + vertices.Extent());
}

// Each sub-shape of the source looked up in the builder, as a history records where each went.
inline void bare_modified_sub_shapes(BRepBuilderAPI_MakeShape& builder, const TopoDS_Shape& source) {
  for (const TopAbs_ShapeEnum kind : {TopAbs_FACE, TopAbs_EDGE, TopAbs_VERTEX}) {
    TopTools_IndexedMapOfShape elements;
    TopExp::MapShapes(source, kind, elements);
    for (int i = 1; i <= elements.Extent(); ++i) benchmark::DoNotOptimize(builder.Modified(elements(i)).Extent());
  }
}

// A draft's like-for-like partner: the taper about the plane z = 0 pulling along +z, then what a
// draft must do beyond it. A taper too large for the body turns it inside out, so each solid's
// volume is integrated to refuse that; the result is mapped, and the source looked up for the
// history. False when the taper is not done.
inline bool bare_checked_draft(const TopoDS_Shape& body, const std::vector<std::pair<TopoDS_Face, double>>& walls) {
  const gp_Dir pull(0, 0, 1);
  const gp_Pln neutral(gp_Pnt(0, 0, 0), pull);
  BRepOffsetAPI_DraftAngle taper(body);
  for (const auto& [face, radians] : walls) taper.Add(face, pull, radians, neutral, Standard_True);
  taper.Build();
  if (!taper.IsDone()) return false;
  benchmark::DoNotOptimize(bare_solid_volumes(taper.Shape()));
  bare_index_sub_shapes(taper.Shape());
  bare_modified_sub_shapes(taper, body);
  return true;
}

}  // namespace kelvo::bench
