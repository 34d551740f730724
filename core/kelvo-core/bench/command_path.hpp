#pragma once
// The in-process command path for benchmarks of commands: argument defaults, the schema check, the
// all-or-nothing guard and the handler, as the bus runs them once a frame has been read.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bus/command/context.hpp"
#include "bus/schema/registry.hpp"
#include "bus/session/session.hpp"
#include "commands/command_families.hpp"
#include "document/body_creation.hpp"
#include "fake_connection.hpp"
#include "kernel/solid.hpp"
#include "pipeline/command_pipeline.hpp"
#include "replay/rebuild_cache.hpp"

namespace kelvo::bench {

// One session with one open document and every command registered, driven the way the bus drives
// a handler once a frame has been read.
struct CommandPath {
  CommandPath() {
    bus::register_command_families(registry);
    session.rebuild_cache = std::make_shared<bus::RebuildCache>();  // as the bus gives it
    fresh_document();
  }

  void fresh_document() { session.documents[0].put_document(doc::Document("Part", "mm")); }

  // The arguments are the command's, as the bus hands over those of a frame: a caller timing a
  // command sent a file moves in a copy made off the clock.
  bus::Outcome run(const std::string& name, json args, bool as_text = false) {
    const bus::CommandDef& command = *registry.find(name);
    bus::PreparedArguments prepared =
        bus::prepare_arguments(command, std::move(args), session.slot_for(connection.client_id()), nullptr);
    bus::Context context;
    context.args = std::move(prepared.args);
    context.session = &session;
    context.connection = &connection;
    context.registry = &registry;
    context.replyAsText = as_text;
    return bus::run_handler(command, context).outcome;
  }

  // As the live road runs it: the reply's result written as the text its frame carries, into `reply`.
  bus::Outcome run_to_text(const std::string& name, json args, std::string& reply) {
    bus::Outcome outcome = run(name, std::move(args), true);
    reply.clear();
    if (outcome.ok) bus::write_result(reply, outcome);
    return outcome;
  }

  // Runs `name` once per iteration. Each call adds a body and an undo step, so the document starts
  // afresh, drawn again by `draw` off the clock, every `every` calls: at 64 the figure is of a
  // document of ordinary size, at 1 every call meets the same document. A refusal ends the run with
  // its message.
  template <typename Draw>
  void run_on_fresh_documents(benchmark::State& state, const std::string& name, const json& args, Draw draw,
                              std::int64_t every = 64) {
    draw(*this);
    std::int64_t made = 0;
    for (auto _ : state) {
      if (++made % every == 0) {
        state.PauseTiming();
        fresh_document();
        draw(*this);
        state.ResumeTiming();
      }
      const bus::Outcome outcome = run(name, args);
      if (!outcome.ok) {
        state.SkipWithError(outcome.error.message.c_str());
        break;
      }
      benchmark::DoNotOptimize(outcome);
    }
  }

  // The solid as a new body of the open document, as a test body is made.
  void add_body(const kernel::Solid& solid) {
    doc::Document& document = *session.documents[0].document;
    doc::BodyDraft draft;
    draft.shape_text = "plate";
    draft.face_names = solid.face_labels;
    draft.shape = std::make_shared<const kernel::Solid>(solid);
    draft.feature_number = document.next_entity_number();
    draft.command = "body.test_plate";
    document.create_body(std::move(draft));
  }

  // Runs `name` once per iteration on a fresh document of `bodies`, made off the clock.
  static void run_on_bodies(benchmark::State& state, const std::vector<const kernel::Solid*>& bodies,
                            const std::string& name, const json& args) {
    CommandPath().run_on_fresh_documents(
        state, name, args,
        [&](CommandPath& path) {
          for (const kernel::Solid* body : bodies) path.add_body(*body);
        },
        1);
  }

  bus::Registry registry;
  bus::Session session;
  bus::test::FakeConnection connection;
};

}  // namespace kelvo::bench
