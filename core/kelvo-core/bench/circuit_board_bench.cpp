// A 500-part circuit board from its board file and library: the reader of both files alone, the
// whole build (both files read, every loop turned into curves, the board's prism cut by 20 holes
// and checked, and 500 component prisms), beside Open CASCADE's bare prisms of the same outlines
// (a polygon or circle wire, a face, a prism, nothing checked). Then boards that grow in drilled
// holes, outline vertices and cutouts: the parse alone, the check of the loops alone, the whole
// board, and Open CASCADE's bare prism of the same holes.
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
#include <optional>
#include <utility>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_pairs.hpp"
#include "exchange/board_loops.hpp"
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
KELVO_BENCH_PAIR("BM_IdfBodies500Parts", "BM_IdfRead500Parts", "part");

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
KELVO_BENCH_PAIR("BM_IdfBodies500Parts", "BM_BarePrisms500Parts", "part");

// A board file of `count` 1 mm holes 4 mm apart on a square board, of a round outline of `count`
// vertices, or of `count` 2 mm square cutouts 4 mm apart.
enum class Growth { holes, outline, cutouts };
std::string grown_board(Growth growth, int count) {
  const int side = static_cast<int>(std::ceil(std::sqrt(count)));
  const int edge = 4 * side + 10;
  std::string text = ".HEADER\nBOARD_FILE 3.0\nGROWN MM\n.END_HEADER\n.BOARD_OUTLINE\n1.6\n";
  if (growth == Growth::outline) {
    for (int k = 0; k <= count; ++k) {
      const double turn = 2 * std::numbers::pi * (k % count) / count;
      text += "0 " + std::to_string(50 * std::cos(turn)) + " " + std::to_string(50 * std::sin(turn)) + " 0\n";
    }
  } else {
    text += "0 0 0 0\n0 " + std::to_string(edge) + " 0 0\n0 " + std::to_string(edge) + " " + std::to_string(edge) +
            " 0\n0 0 " + std::to_string(edge) + " 0\n0 0 0 0\n";
  }
  if (growth == Growth::cutouts) {
    for (int k = 0; k < count; ++k) {
      const int x = 5 + 4 * (k % side), y = 5 + 4 * (k / side);
      const std::string label = std::to_string(k + 1) + " ";
      for (const auto& [dx, dy] : {std::pair{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}}) {
        text += label + std::to_string(x + dx) + " " + std::to_string(y + dy) + " 0\n";
      }
    }
  }
  text += ".END_BOARD_OUTLINE\n";
  if (growth == Growth::holes) {
    text += ".DRILLED_HOLES\n";
    for (int k = 0; k < count; ++k) {
      text += "1 " + std::to_string(5 + 4 * (k % side)) + " " + std::to_string(5 + 4 * (k / side)) + " PTH\n";
    }
    text += ".END_DRILLED_HOLES\n";
  }
  return text;
}

kelvo::kernel::IdfBoard read_grown(const std::string& text) {
  kelvo::kernel::IdfParseFailure failure;
  std::optional<kelvo::kernel::IdfBoard> board = kelvo::kernel::read_idf_board(text, failure);
  if (!board) throw std::runtime_error(failure.reason.text);
  return std::move(*board);
}

void BM_IdfGrownRead(benchmark::State& state, Growth growth) {
  const std::string text = grown_board(growth, static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(read_grown(text));
  kelvo::bench::declare_size(state, state.range(0));
}

void BM_IdfGrownLoopCheck(benchmark::State& state, Growth growth) {
  const kelvo::kernel::IdfBoard board = read_grown(grown_board(growth, static_cast<int>(state.range(0))));
  std::vector<std::vector<kelvo::kernel::LoopSegment>> loops;
  for (const kelvo::kernel::IdfLoop& loop : board.loops) {
    kelvo::Reason reason;
    loops.push_back(kelvo::kernel::idf_loop_segments(loop, reason));
  }
  for (const kelvo::kernel::IdfHole& hole : board.holes) {
    kelvo::Reason reason;
    loops.push_back(kelvo::kernel::idf_loop_segments(kelvo::kernel::drilled_hole_loop(hole), reason));
  }
  for (auto _ : state) {
    if (kelvo::kernel::check_board_loops(loops).fault != kelvo::kernel::BoardLoopsFault::none) {
      throw std::runtime_error("the loops were refused");
    }
  }
  kelvo::bench::declare_size(state, state.range(0));
}

void BM_IdfGrownBoard(benchmark::State& state, Growth growth) {
  const std::string text = grown_board(growth, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    kelvo::kernel::IdfBodies made = kelvo::kernel::make_idf_bodies(read_grown(text), nullptr);
    if (made.board.empty()) throw std::runtime_error("the board was not made");
    benchmark::DoNotOptimize(made);
  }
  kelvo::bench::declare_size(state, state.range(0));
}

// The board of drilled holes straight from Open CASCADE: its face, a circle wire per hole, the prism.
void BM_BareGrownHoles(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const int side = static_cast<int>(std::ceil(std::sqrt(count)));
  const double edge = 4 * side + 10;
  for (auto _ : state) {
    BRepBuilderAPI_MakePolygon outline(gp_Pnt(0, 0, 0), gp_Pnt(edge, 0, 0), gp_Pnt(edge, edge, 0), gp_Pnt(0, edge, 0), true);
    BRepBuilderAPI_MakeFace face(gp_Pln(), outline.Wire(), true);
    for (int k = 0; k < count; ++k) {
      const gp_Circ circle(gp_Ax2(gp_Pnt(5 + 4 * (k % side), 5 + 4 * (k / side), 0), gp_Dir(0, 0, 1)), 0.5);
      TopoDS_Wire hole = BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(circle).Edge()).Wire();
      hole.Reverse();
      face.Add(hole);
    }
    BRepPrimAPI_MakePrism board(face.Face(), gp_Vec(0, 0, 1.6));
    benchmark::DoNotOptimize(board.Shape());
  }
  kelvo::bench::declare_size(state, count);
}

// Each stage of each growth at its sizes, with the growth's order fitted over them.
const bool grown_registered = [] {
  using Stage = void (*)(benchmark::State&, Growth);
  const std::pair<const char*, Stage> stages[] = {
      {"BM_IdfGrownRead", BM_IdfGrownRead}, {"BM_IdfGrownLoopCheck", BM_IdfGrownLoopCheck}, {"BM_IdfGrownBoard", BM_IdfGrownBoard}};
  const struct {
    const char* name;
    Growth growth;
    std::vector<int> sizes;
  } growths[] = {{"holes", Growth::holes, {500, 2000, 8000, 20000}},
                 {"outline", Growth::outline, {2000, 5000, 20000}},
                 {"cutouts", Growth::cutouts, {500, 2000, 5000}}};
  for (const auto& grown : growths) {
    for (const auto& [stage, run] : stages) {
      benchmark::internal::Benchmark* registered =
          benchmark::RegisterBenchmark((std::string(stage) + "/" + grown.name).c_str(), run, grown.growth);
      registered->Unit(benchmark::kMillisecond)->Complexity();
      for (const int size : grown.sizes) registered->Arg(size);
    }
  }
  return true;
}();
BENCHMARK(BM_BareGrownHoles)->Unit(benchmark::kMillisecond)->Arg(500)->Arg(2000)->Arg(8000)->Arg(20000)->Complexity();

}  // namespace

