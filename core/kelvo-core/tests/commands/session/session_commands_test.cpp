// The session family's handlers run in process: where the wire cannot reach them (the schema
// refuses first), where the model needs real shapes the bus cannot make yet, and where the state
// they read (other documents' slots, other clients' running commands) is set up directly.
#include <gtest/gtest.h>

#include <memory>

#include "bus/command/connection.hpp"
#include "bus/command/context.hpp"
#include "bus/schema/registry.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_work.hpp"
#include "commands/command_families.hpp"
#include "fake_connection.hpp"
#include "kernel/primitives.hpp"

namespace kelvo::bus {
namespace {

// Calls the registered handlers directly, without prepare_arguments, so arguments reach them
// unchecked by a schema. Each test gets its own session, and the tests set its slots, selections,
// slot_index, identities and running activity by hand before a command reads them. A document has
// to be opened in the caller's slot before a command that works on it. Answers are checked
// together with the events and the session state left behind.
struct SessionFamily : ::testing::Test {
  SessionFamily() { register_command_families(registry); }

  Outcome run(const std::string& command, json args = json::object(), test::FakeConnection* as = nullptr) {
    Context context;
    context.args = std::move(args);
    context.session = &session;
    // Calls come from cl:1 unless a test passes another connection, which matters wherever the
    // answer depends on who asks.
    context.connection = as ? as : &first;
    context.registry = &registry;
    return registry.find(command)->handler(context);
  }

  // Slots are added until the index exists, but only the one asked for is given a document. A
  // second call on the same slot puts a new document there.
  doc::Document& open_document(std::size_t slot = 0) {
    while (session.documents.size() <= slot) session.documents.emplace_back();
    session.documents[slot].put_document(doc::Document("Part", "mm"));
    return *session.documents[slot].document;
  }

  // An exact box body from the kernel, with its corner and size.
  static void add_box(doc::Document& document, Vec3 corner, double size) {
    kernel::KernelError error;
    kernel::Solid box = kernel::make_box(corner, size, size, size, error);
    // A failed assertion leaves only this helper. The calling test runs on without the body.
    ASSERT_FALSE(error.reports_failure()) << error.message;
    doc::BodyDraft draft;
    draft.shape_text = "box";
    // The labels must be copied before the next line moves the box away.
    draft.face_names = box.face_labels;
    draft.shape = std::make_shared<const kernel::Solid>(std::move(box));
    document.create_body(std::move(draft));
  }

  Registry registry;
  Session session;
  test::FakeConnection first{"cl:1"};
  test::FakeConnection second{"cl:2"};
};

TEST_F(SessionFamily, SelectionEntriesTheSchemaWouldHaveRefused) {
  open_document();
  // A selection set beforehand lets the last check tell a refused call from one that cleared or
  // replaced it.
  session.documents[0].selection = {"dp:1"};
  const json not_array = json::parse(R"({"code": "INVALID_ARGUMENT",
      "message": "`entityIds` must be an array of entity IDs.", "messageId": "session.selection_not_array",
      "hint": "For example [\"bd:1\", \"cu:2.3\"]. Send [] to clear the selection.",
      "hintId": "session.selection_not_array.hint"})");
  const json not_strings = json::parse(R"({"code": "INVALID_ARGUMENT",
      "message": "`entityIds` must contain strings, and one entry is not.",
      "messageId": "session.selection_not_strings",
      "hint": "Each entry is an entity ID such as \"bd:1\" or \"cu:2.3\".",
      "hintId": "session.selection_not_strings.hint"})");
  const struct {
    json args;
    // A reference to one of the two objects above, which must therefore outlive the table.
    const json& error;
  } cases[] = {{json::object(), not_array},
               {{{"entityIds", "dp:2"}}, not_array},
               {{{"entityIds", {"dp:2", 3}}}, not_strings},
               {{{"entityIds", {"bd:7", nullptr}}}, not_strings}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    const Outcome outcome = run("select.set", c.args);
    ASSERT_FALSE(outcome.ok);
    // The whole error is compared, so an additional member fails as well as a changed one.
    EXPECT_EQ(outcome.error.to_json(), c.error);
  }
  EXPECT_EQ(session.documents[0].selection, std::vector<std::string>{"dp:1"});
}

TEST_F(SessionFamily, SelectionRefusesTheDocumentAndCanvasesAndNamesEveryUnknownId) {
  doc::Document& document = open_document();
  doc::CanvasDraft canvas;
  canvas.format = "png";
  // This canvas becomes cv:1, which the first case names; cv:2 stays unknown.
  document.add_canvas(canvas);
  const std::string document_id = document.id();
  const struct {
    std::vector<std::string> ids;
    std::string code;
    std::string message_id;
    std::string message;
    std::vector<std::string> entities;
  } cases[] = {
      {{"dp:1", "cv:1"}, "INVALID_ARGUMENT", "session.canvas_selected", "cv:1 is a canvas, which cannot be selected.",
       {"cv:1"}},
      // A canvas that is not there is as unknown as any id.
      {{"cv:2"}, "UNKNOWN_ENTITY", "entity.none_called", "This document holds no entity called cv:2.", {"cv:2"}},
      // The document refuses at once, even after an unknown entry.
      {{"bd:9", document_id}, "INVALID_ARGUMENT", "session.document_selected",
       document_id + " is the document, which cannot be selected.", {document_id}},
      {{"bd:9", "dp:1", "doc:1/bodies", "bd:9"}, "UNKNOWN_ENTITY", "entity.none_called",
       "This document holds no entity called bd:9, doc:1/bodies, bd:9.", {"bd:9", "bd:9"}},
  };
  // In the last case dp:1 is known and drops out, while bd:9 is reported twice because duplicates
  // are kept. The message also names doc:1/bodies, but the error's entities list only the two
  // bd:9.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const Outcome outcome = run("select.set", {{"entityIds", c.ids}});
    ASSERT_FALSE(outcome.ok);
    EXPECT_EQ(wire_code(outcome.error.code), c.code);
    EXPECT_EQ(outcome.error.messageMark->id, c.message_id);
    EXPECT_EQ(outcome.error.message, c.message);
    EXPECT_EQ(outcome.error.entities, c.entities);
    EXPECT_TRUE(outcome.events.empty());
  }
  // Two of the refused lists held the valid dp:1, so an empty selection shows that no list is
  // applied in part.
  EXPECT_TRUE(session.documents[0].selection.empty());
}

TEST_F(SessionFamily, EachDocumentKeepsItsOwnSelectionAndCamera) {
  open_document(0);
  open_document(1);
  ASSERT_TRUE(run("select.set", {{"entityIds", {"dp:1"}}}).ok);
  // The top view has elevation 90, which differs from the 30 of an untouched camera, so the two
  // slots can be told apart below.
  ASSERT_TRUE(run("view.set_camera", {{"type", "named"}, {"view", "top"}}).ok);

  // Moves the client to the other document directly. Selection and camera are then looked up
  // through the slot, not the client.
  session.slot_index[first.client_id()] = 1;
  EXPECT_EQ(run("query.selection").result["entityIds"], json::array());
  EXPECT_EQ(run("query.camera").result["camera"]["elevation"], 30.0);
  ASSERT_TRUE(run("select.set", {{"entityIds", {"dp:2"}}}).ok);

  // Going back after slot 1 has changed checks the other direction too: selecting dp:2 there must
  // not have replaced dp:1 here.
  session.slot_index[first.client_id()] = 0;
  EXPECT_EQ(run("query.selection").result["entityIds"], json::array({"dp:1"}));
  EXPECT_EQ(run("query.camera").result["camera"]["elevation"], 90.0);
  EXPECT_EQ(session.documents[1].selection, std::vector<std::string>{"dp:2"});
}

TEST_F(SessionFamily, AFitFramesTheSelectionElseTheVisibleModel) {
  doc::Document& document = open_document();
  add_box(document, {0, 0, 0}, 10);
  add_box(document, {100, 0, 0}, 20);
  // Bodies are numbered in the order they were added, so bd:2 is the box of size 20 at x = 100.
  ASSERT_TRUE(run("select.set", {{"entityIds", {"bd:2"}}}).ok);

  const Outcome selected = run("view.set_camera", {{"type", "fit"}});
  ASSERT_TRUE(selected.ok);
  const json& framed = selected.result["camera"];
  // The selected box spans 100 to 120 in x and 0 to 20 in z, so its centre is at 110 and 10.
  EXPECT_NEAR(framed["target"]["x"].get<double>(), 110, 1e-6);
  EXPECT_NEAR(framed["target"]["z"].get<double>(), 10, 1e-6);
  // Half the box's diagonal is 10√3, about 17.32. Times 1.15 and divided by the sine of 22.5
  // degrees, that gives a distance of about 52.05.
  EXPECT_NEAR(framed["distance"].get<double>(), std::sqrt(3.0) * 10 * 1.15 / std::sin(M_PI / 8), 1e-6);
  EXPECT_EQ(framed["azimuth"], -90.0);
  ASSERT_EQ(selected.events.size(), 1u);
  EXPECT_EQ(selected.events[0].payload, json({{"camera", framed}}));

  // An empty array clears the selection, and the next fit falls back to both boxes.
  ASSERT_TRUE(run("select.set", {{"entityIds", json::array()}}).ok);
  const Outcome everything = run("view.set_camera", {{"type", "fit"}, {"projection", "orthographic"}});
  ASSERT_TRUE(everything.ok);
  // Together the boxes span 0 to 120 in x, hence 60. Averaging their centres, 5 and 110, would
  // give 57.5 instead.
  EXPECT_NEAR(everything.result["camera"]["target"]["x"].get<double>(), 60, 1e-6);
  EXPECT_EQ(everything.result["camera"]["projection"], "orthographic");
}

// A session with no server behind it (a journal replay) has nobody connected, yet a client still
// identifies and keeps its identity as the author of what it did.
TEST_F(SessionFamily, WithoutAServerTheRosterIsEmptyAndIdentitiesStay) {
  EXPECT_EQ(run("query.connections").result, json({{"self", "cl:1"}, {"clients", json::array()}}));
  const Outcome identified = run("core.identify", {{"kind", "ai"}, {"name", "Claude (MCP)"}});
  ASSERT_TRUE(identified.ok);
  ASSERT_EQ(identified.events.size(), 1u);
  // The event is still sent with an empty roster. The identity is kept in the session, where
  // lookup_author finds it.
  EXPECT_EQ(identified.events[0].payload, json({{"clients", json::array()}}));
  const std::optional<ClientIdentity> author = lookup_author(session, "cl:1");
  ASSERT_TRUE(author);
  EXPECT_EQ(author->kind, "ai");
  EXPECT_EQ(author->name, "Claude (MCP)");
  // A client that never identified has no author entry at all, rather than a blank one.
  EXPECT_FALSE(lookup_author(session, "cl:2"));
}

TEST_F(SessionFamily, ActivityCountsOtherClientsOnly) {
  session.identities["cl:2"] = ClientIdentity{"ai", "Claude (MCP)"};
  // Three commands run in all. Asked by cl:1, its own one is left out and 2 remain; asked by cl:2,
  // its two are left out and 1 remains.
  session.work().activity.running = {{"cl:1", 1}, {"cl:2", 2}};
  session.work().activity.current = CurrentActivity{"cl:2", "doc.set_units", "doc:4"};
  EXPECT_EQ(run("query.activity").result,
            json({{"active", 2}, {"cmd", "doc.set_units"}, {"by", "Claude (MCP)"}, {"documentId", "doc:4"}}));
  // Its own latest command is never news to a client, whatever others run.
  EXPECT_EQ(run("query.activity", json::object(), &second).result, json({{"active", 1}}));

  // With an empty name the answer omits `by` instead of sending an empty string.
  session.identities["cl:2"].name.clear();
  EXPECT_FALSE(run("query.activity").result.contains("by"));
}

}  // namespace
}  // namespace kelvo::bus
