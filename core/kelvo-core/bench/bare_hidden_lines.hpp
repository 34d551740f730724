#pragma once
// One bare hidden-line removal of a shape seen along a direction, down to the 3-D edge compounds a
// drawing view is made from (sharp edges and outlines of both visibilities, smooth edges seen):
// what the projections of views and sheets are measured beside.
#include <HLRAlgo_Projector.hxx>
#include <HLRBRep_Algo.hxx>
#include <HLRBRep_HLRToShape.hxx>
#include <TopoDS_Shape.hxx>
#include <benchmark/benchmark.h>
#include <gp_Ax2.hxx>

namespace kelvo::bench {

inline void bare_view_hidden_lines(const TopoDS_Shape& shape, const gp_Ax2& frame) {
  Handle(HLRBRep_Algo) algorithm = new HLRBRep_Algo();
  algorithm->Add(shape, 0);
  algorithm->Projector(HLRAlgo_Projector(frame));
  algorithm->Update();
  algorithm->Hide();
  HLRBRep_HLRToShape extractor(algorithm);
  for (const bool visible : {true, false}) {
    benchmark::DoNotOptimize(extractor.CompoundOfEdges(HLRBRep_Sharp, visible, Standard_True));
    benchmark::DoNotOptimize(extractor.CompoundOfEdges(HLRBRep_OutLine, visible, Standard_True));
  }
  benchmark::DoNotOptimize(extractor.CompoundOfEdges(HLRBRep_Rg1Line, Standard_True, Standard_True));
}

}  // namespace kelvo::bench
