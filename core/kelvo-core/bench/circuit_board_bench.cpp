// A 500-part circuit board from its board file and library: the reader of both files alone, the
// whole build (both files read, every loop turned into curves, the board's prism cut by 20 holes
// and checked, and 500 component prisms), beside Open CASCADE's bare prisms of the same outlines
// (a polygon or circle wire, a face, a prism, nothing checked).
#include <benchmark/benchmark.h>

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <GC_MakeCircle.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "kernel/idf.hpp"

namespace {

constexpr int kColumns = 25;
constexpr int kRows = 20;
constexpr int kHoles = 20;

struct BoardFiles {
  std::string board;
  std::string library;
};

// A 200 x 150 board with 20 holes along its edges, and 500 parts of a 4 x 2 package in a grid,
// every other one turned a quarter and every third one below.
const BoardFiles& board_files() {
  static const BoardFiles files = [] {
    BoardFiles made;
    made.board = ".HEADER\nBOARD_FILE 3.0\nBENCH MM\n.END_HEADER\n.BOARD_OUTLINE\n1.6\n0 0 0 0\n0 200 0 0\n0 200 150 0\n"
                 "0 0 150 0\n0 0 0 0\n.END_BOARD_OUTLINE\n.DRILLED_HOLES\n";
    for (int k = 0; k < kHoles; ++k) made.board += "3.2 " + std::to_string(5 + 10 * k) + " 3\n";
    made.board += ".END_DRILLED_HOLES\n.PLACEMENT\n";
    for (int i = 0; i < kColumns; ++i) {
      for (int j = 0; j < kRows; ++j) {
        const int n = i * kRows + j;
        made.board += "BOX P1 U" + std::to_string(n) + "\n" + std::to_string(10 + 7.5 * i) + " " +
                      std::to_string(12 + 6.8 * j) + " 0 " + (n % 2 ? "90" : "0") + (n % 3 == 0 ? " BOTTOM\n" : " TOP\n");
      }
    }
    made.board += ".END_PLACEMENT\n";
    made.library = ".ELECTRICAL\nBOX P1 MM 3\n0 -2 -1 0\n0 2 -1 0\n0 2 1 0\n0 -2 1 0\n0 -2 -1 0\n.END_ELECTRICAL\n";
    return made;
  }();
  return files;
}

void BM_IdfRead500Parts(benchmark::State& state) {
  const BoardFiles& files = board_files();
  for (auto _ : state) {
    kelvo::kernel::IdfParseFailure failure;
    auto board = kelvo::kernel::read_idf_board(files.board, failure);
    auto library = kelvo::kernel::read_idf_library(files.library, failure);
    if (!board || !library) throw std::runtime_error(failure.reason.text);
    benchmark::DoNotOptimize(board);
    benchmark::DoNotOptimize(library);
  }
}
BENCHMARK(BM_IdfRead500Parts)->Unit(benchmark::kMillisecond);

void BM_IdfBodies500Parts(benchmark::State& state) {
  const BoardFiles& files = board_files();
  for (auto _ : state) {
    kelvo::kernel::IdfParseFailure failure;
    const auto board = kelvo::kernel::read_idf_board(files.board, failure);
    const auto library = kelvo::kernel::read_idf_library(files.library, failure);
    kelvo::kernel::IdfBodies made = kelvo::kernel::make_idf_bodies(*board, &*library);
    if (made.board.empty() || made.parts.size() != kColumns * kRows) throw std::runtime_error("the board was not made");
    benchmark::DoNotOptimize(made);
  }
}
BENCHMARK(BM_IdfBodies500Parts)->Unit(benchmark::kMillisecond);

// The same solids straight from Open CASCADE, their outlines already in millimetres and each face
// given its plane, as the kernel's region builder gives it.
void BM_BarePrisms500Parts(benchmark::State& state) {
  for (auto _ : state) {
    BRepBuilderAPI_MakePolygon edge(gp_Pnt(0, 0, 0), gp_Pnt(200, 0, 0), gp_Pnt(200, 150, 0), gp_Pnt(0, 150, 0), true);
    BRepBuilderAPI_MakeFace face(gp_Pln(), edge.Wire(), true);
    for (int k = 0; k < kHoles; ++k) {
      const gp_Circ circle(gp_Ax2(gp_Pnt(5 + 10 * k, 3, 0), gp_Dir(0, 0, 1)), 1.6);
      TopoDS_Wire hole = BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(circle).Edge()).Wire();
      hole.Reverse();
      face.Add(hole);
    }
    BRepPrimAPI_MakePrism board(face.Face(), gp_Vec(0, 0, 1.6));
    benchmark::DoNotOptimize(board.Shape());
    for (int i = 0; i < kColumns; ++i) {
      for (int j = 0; j < kRows; ++j) {
        const int n = i * kRows + j;
        const double x = 10 + 7.5 * i;
        const double y = 12 + 6.8 * j;
        const double w = n % 2 ? 1 : 2;
        const double h = n % 2 ? 2 : 1;
        const double z = n % 3 == 0 ? -3 : 1.6;
        BRepBuilderAPI_MakePolygon outline(gp_Pnt(x - w, y - h, z), gp_Pnt(x + w, y - h, z), gp_Pnt(x + w, y + h, z),
                                           gp_Pnt(x - w, y + h, z), true);
        BRepBuilderAPI_MakeFace part(gp_Pln(gp_Pnt(0, 0, z), gp_Dir(0, 0, 1)), outline.Wire(), true);
        BRepPrimAPI_MakePrism prism(part.Face(), gp_Vec(0, 0, 3));
        benchmark::DoNotOptimize(prism.Shape());
      }
    }
  }
}
BENCHMARK(BM_BarePrisms500Parts)->Unit(benchmark::kMillisecond);

}  // namespace

