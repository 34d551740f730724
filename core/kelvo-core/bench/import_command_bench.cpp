// The imports and the paste through the in-process command path (arguments, the base64 content
// decoded, the reader, the bodies added as one step, the reply), each beside what it wraps: import.step
// of 100 drilled blocks beside the kernel's STEP reader on the same bytes; feature.paste of the
// same 100 beside the kernel's clipboard reader and beside Open CASCADE's bare shape reader; and
// import.stl of a million triangles beside the kernel's STL reader, the copy of its arguments and the
// decoding of its content, into a new buffer and where it lies (bytes per second of the file); and
// import.png of a 4000 x 3000 picture beside its decode.
#include <benchmark/benchmark.h>

#include <BinTools.hxx>
#include <TopoDS_Iterator.hxx>

#include <cmath>
#include <istream>
#include <numbers>
#include <sstream>
#include <stdexcept>

#include "bare_kernel_work.hpp"
#include "base/base64.hpp"
#include "bench_pairs.hpp"
#include "command_path.hpp"
#include "hundred_blocks.hpp"
#include "kernel/exact_exchange.hpp"
#include "kernel/mesh_exchange.hpp"
#include "picture/picture_decoding.hpp"
#include "picture_files.hpp"

namespace {

namespace bus = kelvo::bus;
namespace kernel = kelvo::kernel;
using kelvo::json;
using kelvo::bench::CommandPath;

const std::vector<kernel::Shape>& hundred_bodies() { return kelvo::bench::hundred_blocks(); }

struct Files {
  std::string step;
  std::string copy;
  std::string stl;
  std::string png;
};

// A binary STL of a closed torus of 1000 x 500 quads: 1,000,000 triangles.
std::string million_triangle_stl() {
  constexpr std::uint32_t around = 1000;
  constexpr std::uint32_t across = 500;
  const auto point = [](std::uint32_t i, std::uint32_t j) {
    const double u = 2 * std::numbers::pi * (i % around) / around;
    const double v = 2 * std::numbers::pi * (j % across) / across;
    return std::array<float, 3>{static_cast<float>((40 + 10 * std::cos(v)) * std::cos(u)),
                                static_cast<float>((40 + 10 * std::cos(v)) * std::sin(u)),
                                static_cast<float>(10 * std::sin(v))};
  };
  std::string bytes(80, ' ');
  const auto put = [&](const void* data, std::size_t size) { bytes.append(static_cast<const char*>(data), size); };
  const std::uint32_t count = 2 * around * across;
  put(&count, 4);
  const float normal[3] = {0, 0, 0};
  const std::uint16_t attributes = 0;
  const auto triangle = [&](std::array<float, 3> a, std::array<float, 3> b, std::array<float, 3> c) {
    put(normal, 12);
    put(a.data(), 12);
    put(b.data(), 12);
    put(c.data(), 12);
    put(&attributes, 2);
  };
  for (std::uint32_t i = 0; i < around; ++i) {
    for (std::uint32_t j = 0; j < across; ++j) {
      triangle(point(i, j), point(i + 1, j), point(i + 1, j + 1));
      triangle(point(i, j), point(i + 1, j + 1), point(i, j + 1));
    }
  }
  return bytes;
}

const Files& files() {
  static const Files made = [] {
    Files f;
    kernel::KernelError error;
    f.step = kernel::write_step(hundred_bodies(), std::vector<std::string>(100), kernel::StepSchema::ap242, error);
    f.copy = kernel::copy_bodies(hundred_bodies(), error);
    f.stl = million_triangle_stl();
    f.png = kelvo::test::ramp_png(4000, 3000, 3);
    if (error.reports_failure()) throw std::runtime_error(error.message);
    return f;
  }();
  return made;
}

// The command on a fresh document each time, made off the clock: every call adds what it reads.
// The arguments are copied off the clock too, as the bus moves a frame's arguments into the command.
void run_command(benchmark::State& state, const std::string& name, const json& args, std::size_t bytes) {
  CommandPath path;
  for (auto _ : state) {
    state.PauseTiming();
    path.fresh_document();
    json sent = args;
    state.ResumeTiming();
    const bus::Outcome outcome = path.run(name, std::move(sent));
    if (!outcome.ok) {
      state.SkipWithError(outcome.error.message.c_str());
      break;
    }
    benchmark::DoNotOptimize(outcome);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_ImportStepCommand(benchmark::State& state) {
  run_command(state, "import.step", {{"content", kelvo::base64url_encode(files().step)}}, files().step.size());
}

void BM_ReadStep(benchmark::State& state) {
  files();  // made off the clock, whichever benchmark runs first
  for (auto _ : state) {
    kernel::KernelError error;
    const kernel::ImportedSolids read = kernel::read_step(files().step, {0.01, false}, error);
    if (read.solids.size() != 100) state.SkipWithError("the reader lost bodies");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * files().step.size()));
}

// The kernel keeps the bytes of its last copy, whose bodies were checked as they were written, and
// pastes those bytes without checking them again. Arg 0: the bytes this process copied last (a
// copy and paste inside one session); arg 1: the same bytes after a copy of something else, as
// bytes from another session arrive, read in the trial copy and checked body by body.
void copy_last(bool foreign) {
  kernel::KernelError error;
  const std::string last = foreign ? kernel::copy_bodies({hundred_bodies().front()}, error)
                                   : kernel::copy_bodies(hundred_bodies(), error);
  if (error.reports_failure()) throw std::runtime_error(error.message);
}

void BM_PasteCommand(benchmark::State& state) {
  files();
  copy_last(state.range(0) != 0);
  run_command(state, "feature.paste", {{"content", kelvo::base64url_encode(files().copy)}}, files().copy.size());
}

void BM_PasteBodies(benchmark::State& state) {
  files();  // made off the clock, whichever benchmark runs first
  copy_last(state.range(0) != 0);
  for (auto _ : state) {
    kernel::KernelError error;
    if (kernel::paste_bodies(files().copy, error).size() != 100) state.SkipWithError("the paste lost bodies");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * files().copy.size()));
}

// {checked} false: only the shape reader, no check of the bodies, no wrapping of them. True: the
// foreign paste's like-for-like partner, bytes from outside read and each body given the
// whole-shape check before it is kept, then mapped. The command's one step beyond it is the trial
// read in a child process, which a damaged file can end without ending the core.
void read_copy_bare(benchmark::State& state, bool checked) {
  files();  // made off the clock, whichever benchmark runs first
  for (auto _ : state) {
    std::istringstream in(files().copy);
    TopoDS_Shape shape;
    BinTools::Read(shape, in);
    if (shape.IsNull()) state.SkipWithError("the shape reader read nothing");
    for (TopoDS_Iterator body(shape); checked && body.More(); body.Next()) {
      if (!kelvo::bench::bare_shape_check(body.Value())) state.SkipWithError("a body is invalid");
      kelvo::bench::bare_index_sub_shapes(body.Value());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * files().copy.size()));
}
void BM_BareBinToolsRead(benchmark::State& state) { read_copy_bare(state, false); }
void BM_BareCheckedBinToolsRead(benchmark::State& state) { read_copy_bare(state, true); }

// Arg 1: a preview, which reads and measures and adds nothing.
void BM_ImportStlCommand(benchmark::State& state) {
  json args = {{"content", kelvo::base64url_encode(files().stl)}};
  if (state.range(0)) args["preview"] = true;
  run_command(state, "import.stl", args, files().stl.size());
}

void BM_ReadStl(benchmark::State& state) {
  files();  // made off the clock, whichever benchmark runs first
  for (auto _ : state) {
    kernel::KernelError error;
    if (kernel::read_stl(files().stl, error).indices.size() != 3000000) state.SkipWithError("the reader lost triangles");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * files().stl.size()));
}

// What a file of this size costs beside the reader: the copy of the arguments the bus keeps to
// record the step (outside the command), and the content decoded into a new buffer, or where it
// lies, as the command decodes it.
void BM_CopyStlArguments(benchmark::State& state) {
  const json args = {{"content", kelvo::base64url_encode(files().stl)}};
  for (auto _ : state) {
    json copy = args;
    benchmark::DoNotOptimize(copy);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * files().stl.size()));
}

void BM_DecodeStlContent(benchmark::State& state) {
  const std::string content = kelvo::base64url_encode(files().stl);
  for (auto _ : state) {
    std::optional<std::string> bytes = kelvo::base64_decode(content);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * files().stl.size()));
}

// The text arrives in a buffer of its own, as the parser hands the command its content: memory as
// fresh as the buffer the other decodes into, its pages first touched on the clock on both sides.
void BM_DecodeStlContentInPlace(benchmark::State& state) {
  const std::string content = kelvo::base64url_encode(files().stl);
  for (auto _ : state) {
    std::string text = content;
    if (!kelvo::base64_decode_in_place(text)) state.SkipWithError("the content is not base64");
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * files().stl.size()));
}

// import.png of a 12-megapixel colour photograph's size, decoded once as it comes in, beside that
// decode alone.
void BM_ImportPngCommand(benchmark::State& state) {
  json args = {{"content", kelvo::base64url_encode(files().png)}, {"support", {{"plane", "XY"}}}};
  if (state.range(0)) args["preview"] = true;
  run_command(state, "import.png", args, files().png.size());
}

void BM_PictureDecodesWhole(benchmark::State& state) {
  files();  // made off the clock, whichever benchmark runs first
  for (auto _ : state) {
    kelvo::Reason reason;
    if (!kelvo::picture::decodes_whole(files().png, 4000, 3000, reason)) state.SkipWithError(reason.text.c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * files().png.size()));
}

}  // namespace

BENCHMARK(BM_ImportStepCommand)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadStep)->Unit(benchmark::kMillisecond)->UseRealTime();
KELVO_BENCH_PAIR("BM_ImportStepCommand", "BM_ReadStep", "part");
BENCHMARK(BM_PasteCommand)->Arg(0)->Arg(1)->ArgNames({"foreign"})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PasteBodies)->Arg(0)->Arg(1)->ArgNames({"foreign"})->Unit(benchmark::kMillisecond)->UseRealTime();
KELVO_BENCH_PAIR("BM_PasteCommand", "BM_PasteBodies", "part");
BENCHMARK(BM_BareBinToolsRead)->Unit(benchmark::kMillisecond)->UseRealTime();
KELVO_BENCH_PAIR("BM_PasteBodies/foreign:0", "BM_BareBinToolsRead", "part");
BENCHMARK(BM_BareCheckedBinToolsRead)->Unit(benchmark::kMillisecond)->UseRealTime();
KELVO_BENCH_PAIR("BM_PasteBodies/foreign:1", "BM_BareCheckedBinToolsRead", "same");
BENCHMARK(BM_ImportStlCommand)->Arg(0)->Arg(1)->ArgNames({"preview"})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadStl)->Unit(benchmark::kMillisecond)->UseRealTime();
KELVO_BENCH_PAIR("BM_ImportStlCommand", "BM_ReadStl", "part");
BENCHMARK(BM_CopyStlArguments)->Unit(benchmark::kMillisecond)->UseRealTime();
KELVO_BENCH_PAIR("BM_ImportStlCommand/preview:0", "BM_CopyStlArguments", "part");
BENCHMARK(BM_DecodeStlContent)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeStlContentInPlace)->Unit(benchmark::kMillisecond)->UseRealTime();
KELVO_BENCH_PAIR("BM_ImportStlCommand/preview:0", "BM_DecodeStlContentInPlace", "part");
KELVO_BENCH_PAIR("BM_DecodeStlContent", "BM_DecodeStlContentInPlace", "same");
BENCHMARK(BM_ImportPngCommand)->Arg(0)->Arg(1)->ArgNames({"preview"})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PictureDecodesWhole)->Unit(benchmark::kMillisecond)->UseRealTime();
KELVO_BENCH_PAIR("BM_ImportPngCommand", "BM_PictureDecodesWhole", "part");
