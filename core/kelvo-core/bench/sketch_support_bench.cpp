// A face id turned into a sketch support (id parse, body and topology lookup, the kernel's face
// measurement, the plane frame) beside the kernel's bare measurement of the same face; and the
// whole sketch.new command on a face beside it.
#include <benchmark/benchmark.h>

#include "bus/context.hpp"
#include "bus/registry.hpp"
#include "bus/session.hpp"
#include "command_pipeline.hpp"
#include "entity_lookups.hpp"
#include "fake_connection.hpp"

namespace {

namespace bus = kelvo::bus;
namespace doc = kelvo::doc;
namespace kernel = kelvo::kernel;
using kelvo::json;

struct BoxDocument {
  BoxDocument() {
    bus::register_command_families(registry);
    session.documents[0].put_document(doc::Document("Part", "mm"));
    run("body.box", {{"width", 10}, {"depth", 20}, {"height", 30}});
  }

  bus::Outcome run(const std::string& name, const json& args) {
    const bus::CommandDef& command = *registry.find(name);
    bus::PreparedArguments prepared =
        bus::prepare_arguments(command, args, session.slot_for(connection.client_id()), nullptr);
    bus::Context context;
    context.args = std::move(prepared.args);
    context.session = &session;
    context.connection = &connection;
    return bus::run_handler(command, context).outcome;
  }

  const doc::Document& document() const { return *session.documents[0].document; }

  bus::Registry registry;
  bus::Session session;
  bus::test::FakeConnection connection;
};

constexpr kelvo::MessageTemplate bench_curved_hint{"support_curved_face.bench", "Pick a flat one."};

void BM_ResolveFaceSupport(benchmark::State& state) {
  BoxDocument box;
  for (auto _ : state) {
    kelvo::sketch::Support support;
    bus::Outcome refusal;
    benchmark::DoNotOptimize(bus::resolve_face_support(box.document(), "fc:1.5", bench_curved_hint, support, refusal));
    benchmark::DoNotOptimize(support);
  }
}
BENCHMARK(BM_ResolveFaceSupport);

void BM_FaceAtBare(benchmark::State& state) {
  BoxDocument box;
  const kernel::Shape& shape = box.document().find_body("bd:1")->brep_solid().shape;
  for (auto _ : state) {
    kernel::KernelError error;
    benchmark::DoNotOptimize(kernel::face_at(shape, 5, error));
  }
}
BENCHMARK(BM_FaceAtBare);

// Each call adds a sketch and an undo step; the document grows over the run as it would in use.
void BM_SketchNewOnFaceCommand(benchmark::State& state) {
  BoxDocument box;
  const json args = {{"face", "fc:1.5"}};
  for (auto _ : state) benchmark::DoNotOptimize(box.run("sketch.new", args));
}
BENCHMARK(BM_SketchNewOnFaceCommand)->Iterations(2000);

}  // namespace
