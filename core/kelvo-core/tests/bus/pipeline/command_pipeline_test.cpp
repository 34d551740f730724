// A command is all or nothing: a handler that throws, whatever it throws, or whose kernel operation
// was stopped, after changing the document leaves it as it was, is answered with a refusal, is
// journaled nowhere, and the core goes on serving.
#include <gtest/gtest.h>

#include <gp_Dir.hxx>

#include <chrono>
#include <filesystem>
#include <new>

#include "base/console.hpp"
#include "base/document_lock.hpp"
#include "bus/command/connection.hpp"
#include "bus/command/context.hpp"
#include "bus/session/pending_work.hpp"
#include "bus_fixture.hpp"
#include "document/body_creation.hpp"
#include "kernel/combine.hpp"
#include "kernel/operation_budget.hpp"
#include "kernel/primitives.hpp"
#include "modelling/document_tree.hpp"
#include "test_support.hpp"

namespace kelvo::bus {
namespace {

using test::BusFixture;
using test::call;

const json open_arguments = {{"type", "object"}};

// Answered at once on the command thread, whose road these tests follow.
CommandDef recorded_command(std::string name, Handler handler) {
  return {.name = std::move(name), .schema = open_arguments, .handler = std::move(handler),
          .command_class = CommandClass::recorded, .road = Road::records};
}

// Everything of the caller's slot a command may change, as a reply can carry it.
json slot_state(Context& context) {
  const Session& session = *context.session;
  const DocumentSlot& slot = context.document_slot();
  json state = {{"slots", session.documents.size()},
                {"slot", session.slot_index_for(context.connection->client_id())},
                {"generation", slot.generation},
                {"timeline", slot.timeline.size()},
                {"selection", slot.selection}};
  if (!slot.document) return state;
  const doc::Document& document = *slot.document;
  json bodies = json::array();
  for (const doc::Body& body : document.bodies()) bodies.push_back(body.id);
  json steps = json::array();
  for (const doc::UndoStep& step : document.undo_steps()) steps.push_back({step.step, step.label, step.commands});
  state["document"] = {{"id", document.id()},
                       {"revision", document.revision()},
                       {"bodies", std::move(bodies)},
                       {"issuedBodies", document.issued_body_numbers()},
                       {"featureNumbers", document.feature_numbers_issued()},
                       {"undoSteps", std::move(steps)},
                       {"undoPosition", document.undo_position()},
                       {"tree", doc::tree_page(document, 3, 200, 0).tree}};
  return state;
}

// Makes a body in one undo step, hands out a feature number, selects the body, records itself in
// the timeline and moves its caller to a slot of its own; then throws what it was asked to.
Outcome change_then_throw(Context& context) {
  Session& session = *context.session;
  DocumentSlot& slot = context.document_slot();
  doc::Document& document = *slot.document;
  doc::BodyDraft draft;
  draft.shape_text = "box";
  draft.command = "body.test_break";
  draft.client_id = context.connection->client_id();
  const std::string id = document.create_body(std::move(draft)).id;
  document.next_entity_number();
  slot.selection = {id};
  slot.timeline.push_back(journal::Record{});
  session.documents.emplace_back();
  session.slot_index[context.connection->client_id()] = session.documents.size() - 1;

  const std::string what = context.args.value("throw", "");
  if (what == "kernel") (void)gp_Dir(0.0, 0.0, 0.0);  // Open CASCADE refuses a direction of zero length
  if (what == "int") throw 7;
  if (what == "memory") throw std::bad_alloc();
  return Outcome::success({});
}

TEST(CommandPipeline, AHandlerThatThrowsAfterChangingTheDocumentChangesNothing) {
  BusFixture bus;
  bus.registry.add(recorded_command("doc.test_new", [](Context& context) {
    context.document_slot().put_document(doc::Document("Part", "mm"));
    return Outcome::success({});
  }));
  bus.registry.add(recorded_command("doc.test_edit", [](Context& context) {
    doc::Document& document = *context.document_slot().document;
    document.set_units(document.units() == "mm" ? "in" : "mm");
    return Outcome::success({{"revision", document.revision()}});
  }));
  bus.registry.add(recorded_command("body.test_break", change_then_throw));
  bus.registry.add(test::reading_command("query.test_state", [](Context& context) {
    return Outcome::success(slot_state(context));
  }));
  ASSERT_TRUE(bus.start());
  auto client = bus.connect();
  ASSERT_TRUE(call(*client, "new", "doc.test_new")["ok"]);
  ASSERT_TRUE(call(*client, "edit", "doc.test_edit")["ok"]);

  const std::string kernel_hint = "Try smaller values or simpler inputs; the details field names the inputs involved.";
  struct Case {
    const char* thrown;
    std::string message;
    std::string hint;
  } cases[] = {
      {"kernel", "body.test_break threw: Standard_ConstructionError: gp_Dir() - input vector has zero norm",
       kernel_hint},
      {"int", "body.test_break threw: an exception of type int", kernel_hint},
      {"memory", "body.test_break threw: out of memory",
       "The core ran out of memory while running it, and nothing was changed. Close documents you no longer need, "
       "or ask for less at once, then send it again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.thrown);
    const json before = call(*client, "before", "query.test_state")["result"];
    const std::size_t journaled = bus.journaled().size();

    const json reply = call(*client, "break", "body.test_break", {{"throw", c.thrown}});
    EXPECT_EQ(reply["ok"], false);
    EXPECT_EQ(reply["error"], json({{"code", "KERNEL_OP_FAILED"}, {"message", c.message}, {"hint", c.hint}}));
    EXPECT_FALSE(reply.contains("events"));

    EXPECT_EQ(call(*client, "after", "query.test_state")["result"], before);
    EXPECT_EQ(bus.journaled().size(), journaled);
    const json next = call(*client, "next", "doc.test_edit");
    EXPECT_EQ(next["result"]["revision"], before["document"]["revision"].get<std::uint64_t>() + 1);
  }
  // The same handler, not throwing, does change the document: the checks above can see a change.
  const json before = call(*client, "before", "query.test_state")["result"];
  EXPECT_TRUE(call(*client, "kept", "body.test_break")["ok"]);
  EXPECT_NE(call(*client, "after", "query.test_state")["result"], before);
}

// A kernel operation stopped refuses the whole command, whatever its handler made of the failure:
// here the handler changed the document first and answers success all the same. Past its command's
// time it is the core's failure, and the time is the whole command's, wherever its parts run: a
// change whose work beside the command thread used it up is stopped at the first operation of its
// rest. Broken off by the core's stop, the command is cancelled, as every command the stop finds
// unanswered is.
TEST(CommandPipeline, AKernelOperationStoppedRefusesTheCommandAndChangesNothing) {
  BusFixture bus;
  bus.registry.add(recorded_command("doc.test_new", [](Context& context) {
    context.document_slot().put_document(doc::Document("Part", "mm"));
    return Outcome::success({});
  }));
  // A box, and a cut that stands for the rest of its work; with `beside` that rest is the rest of a
  // computation beside the command thread, which `spend` tells has used the command's whole time.
  bus.registry.add(recorded_command("body.test_break", [](Context& context) {
    const auto made = [](Context& context) {
      doc::BodyDraft draft;
      draft.shape_text = "box";
      draft.command = "body.test_break";
      draft.client_id = context.connection->client_id();
      context.document_slot().document->create_body(std::move(draft));
      kernel::KernelError error;
      const kernel::Solid block = kernel::make_box({0, 0, 0}, 10, 10, 10, error);
      const kernel::Solid tool = kernel::make_box({5, 5, 5}, 10, 10, 10, error);
      const kernel::Solid cut = kernel::combine_without_history(block, tool, kernel::combine_cut, error);
      return Outcome::success({{"cut", !cut.empty()}});
    };
    if (!context.args.value("beside", false)) return made(context);
    const bool spend = context.args.value("spend", false);
    return compute_beside(context, [made, spend](std::stop_token) -> BesideRest {
      const std::shared_ptr<kernel::CommandBudget> time = kernel::current_budget();
      if (spend && time) time->add_spent(time->limit());
      return made;
    });
  }));
  bus.registry.add(test::reading_command("query.test_state", [](Context& context) {
    return Outcome::success(slot_state(context));
  }));
  ASSERT_TRUE(bus.start());
  auto client = bus.connect();
  ASSERT_TRUE(call(*client, "new", "doc.test_new")["ok"]);
  struct Case {
    const char* name;
    json args;
    std::chrono::milliseconds limit;
    bool core_stopping;
    const char* code;
    const char* message_id;
  };
  const std::vector<Case> cases{
      {"no time at all", json::object(), std::chrono::milliseconds(0), false, "KERNEL_OP_FAILED",
       "bus.kernel_operation_ran_past_limit"},
      {"its time used beside", {{"beside", true}, {"spend", true}}, std::chrono::minutes(10), false, "KERNEL_OP_FAILED",
       "bus.kernel_operation_ran_past_limit"},
      {"the core stopping", json::object(), std::chrono::minutes(10), true, "CANCELLED",
       "bus.kernel_operation_stopped_core_stopping"},
  };
  for (const Case& c : cases) {
    // Within its time the cut is made and the change kept.
    json within = c.args;
    within.erase("spend");
    const json made = call(*client, "made", "body.test_break", within);
    ASSERT_EQ(made["ok"], true) << c.name << made;
    EXPECT_EQ(made["result"]["cut"], true) << c.name;

    const json before = call(*client, "before", "query.test_state")["result"];
    const std::size_t journaled = bus.journaled().size();
    kernel::set_default_operation_time_limit(c.limit);
    console::stop_requested.store(c.core_stopping);
    const json reply = call(*client, "stopped", "body.test_break", c.args);
    console::stop_requested.store(false);
    kernel::set_default_operation_time_limit(kernel::default_operation_time_limit);
    EXPECT_EQ(reply["ok"], false) << c.name;
    EXPECT_EQ(reply["error"]["code"], c.code) << c.name << reply;
    EXPECT_EQ(reply["error"]["messageId"], c.message_id) << c.name << reply;
    EXPECT_EQ(reply["error"]["messageArgs"]["operation"], "the boolean") << c.name << reply;
    if (!c.core_stopping) {
      EXPECT_EQ(reply["error"]["messageArgs"]["limit"], std::chrono::duration<double>(c.limit).count()) << c.name;
      EXPECT_GE(reply["error"]["messageArgs"]["ran"], reply["error"]["messageArgs"]["limit"]) << c.name << reply;
      EXPECT_TRUE(reply["error"]["message"].get<std::string>().starts_with(
          "body.test_break was stopped in the boolean: its kernel work had run "))
          << c.name << reply;
    }
    EXPECT_EQ(call(*client, "after", "query.test_state")["result"], before) << c.name;
    EXPECT_EQ(bus.journaled().size(), journaled) << c.name;
    // And the next command has its whole time again.
    EXPECT_EQ(call(*client, "again", "body.test_break", within)["ok"], true) << c.name;
  }
}

// The lock goes back with the document: a handler that let its file go and locked another before
// it threw leaves the first file locked by this core and the second free.
TEST(CommandPipeline, AHandlerThatThrowsLeavesTheFileLockAsItWas) {
  kelvo::test::TempDir files;
  const std::filesystem::path first = files / "first.kelvo";
  const std::filesystem::path second = files / "second.kelvo";
  kelvo::test::write_text(first, "{}");
  kelvo::test::write_text(second, "{}");
  BusFixture bus;
  bus.registry.add(recorded_command("doc.test_open", [](Context& context) {
    DocumentSlot& slot = context.document_slot();
    slot.put_document(doc::Document("Part", "mm"));
    const bool taken = slot.lock.acquire(context.args["path"].get<std::string>(), false).taken;
    if (context.args.value("throw", false)) throw 1;
    return Outcome::success({{"taken", taken}});
  }));
  ASSERT_TRUE(bus.start());
  auto client = bus.connect();
  ASSERT_EQ(call(*client, "open", "doc.test_open", {{"path", first.string()}})["result"]["taken"], true);

  const json reply = call(*client, "other", "doc.test_open", {{"path", second.string()}, {"throw", true}});
  EXPECT_EQ(reply["error"]["code"], "KERNEL_OP_FAILED");
  EXPECT_EQ(inspect_lock(first).state, LockState::ours);
  EXPECT_FALSE(std::filesystem::exists(lock_path_for(second)));
}

}  // namespace
}  // namespace kelvo::bus
