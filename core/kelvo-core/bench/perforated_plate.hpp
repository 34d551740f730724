#pragma once
// The plate the offset benchmarks work on: 100 x 100 x 10 with 64 through holes of radius 3 on a
// 12.5 mm grid, made once; its top face; and the bare Open CASCADE hollow of it.
#include <benchmark/benchmark.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepLib.hxx>
#include <BRepOffsetAPI_MakeOffsetShape.hxx>
#include <BRep_Builder.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Solid.hxx>

#include <cstdint>

#include "drilled_plate.hpp"
#include "kernel/kernel.hpp"
#include "kernel/solid.hpp"
#include "shape/shape_impl.hpp"

namespace kelvo::bench {

inline const kernel::Solid& perforated_plate() {
  static const kernel::Solid plate = kernel::wrap_shape(drilled_plate_shape(
      100.0, 100.0, 10.0, {.count = 64, .per_row = 8, .pitch = 12.5, .radius = 3.0, .first_x = 6.25, .first_y = 6.25}));
  return plate;
}

// The first face of the plate whose outward normal points up.
inline std::uint64_t perforated_plate_top() {
  for (std::uint64_t f = 0; f < perforated_plate().shape.face_count(); ++f) {
    kernel::KernelError error;
    const kernel::Face face = kernel::face_at(perforated_plate().shape, f, error);
    if (face.has_normal && face.normal.z > 0.5) return f;
  }
  return 0;
}

// The inner skin 1 mm in, cut from the plate, with the builders alone; a builder that fails skips
// the run with its word.
inline TopoDS_Shape bare_hollowed_plate(benchmark::State& state) {
  const TopoDS_Shape& plate = kernel::occt_shape(perforated_plate().shape);
  BRepOffsetAPI_MakeOffsetShape inner;
  inner.PerformByJoin(plate, -1.0, 1e-6, BRepOffset_Skin, Standard_False, Standard_False, GeomAbs_Intersection,
                      Standard_False);
  if (!inner.IsDone()) state.SkipWithError("offset not done");
  // The builder hands this skin back as a closed shell: it cuts only once it bounds a solid.
  TopoDS_Solid skin;
  BRep_Builder().MakeSolid(skin);
  BRep_Builder().Add(skin, TopExp_Explorer(inner.Shape(), TopAbs_SHELL).Current());
  BRepLib::OrientClosedSolid(skin);
  BRepAlgoAPI_Cut cut;
  TopTools_ListOfShape arguments, tools;
  arguments.Append(plate);
  tools.Append(skin);
  cut.SetArguments(arguments);
  cut.SetTools(tools);
  cut.SetNonDestructive(Standard_True);
  cut.Build();
  if (!cut.IsDone()) state.SkipWithError("cut not done");
  return cut.Shape();
}

}  // namespace kelvo::bench
