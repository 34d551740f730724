#pragma once
// A fresh input for every iteration of a benchmark over Open CASCADE. A sweep records the surfaces
// it builds on the edges of the face it sweeps (their curves on those surfaces), so a face reused
// across iterations grows with each one and so does the time of every later sweep: each iteration
// gets its own deep copy, made with the timer paused.
#include <benchmark/benchmark.h>

#include <BRepBuilderAPI_Copy.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Wire.hxx>

namespace kelvo::bench {

inline TopoDS_Face fresh_copy(benchmark::State& state, const TopoDS_Face& face) {
  state.PauseTiming();
  TopoDS_Face copy = TopoDS::Face(BRepBuilderAPI_Copy(face).Shape());
  state.ResumeTiming();
  return copy;
}

inline TopoDS_Wire fresh_copy(benchmark::State& state, const TopoDS_Wire& wire) {
  state.PauseTiming();
  TopoDS_Wire copy = TopoDS::Wire(BRepBuilderAPI_Copy(wire).Shape());
  state.ResumeTiming();
  return copy;
}

}  // namespace kelvo::bench
