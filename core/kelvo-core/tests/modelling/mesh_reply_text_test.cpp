// The mesh replies over a real WebSocket, where their numbers are written straight to text, against the
// same handlers' replies built as json values, as every in-process caller reads them.
#include <gtest/gtest.h>

#include "base/base64.hpp"
#include "bus/command/context.hpp"
#include "bus/schema/schema.hpp"
#include "bus_fixture.hpp"
#include "commands/command_families.hpp"
#include "fake_connection.hpp"
#include "geometry_test_commands.hpp"
#include "pipeline/command_pipeline.hpp"
#include "pipeline/reply.hpp"
#include "timeline_test_commands.hpp"

namespace kelvo::bus {
namespace {

// Runs the same queries twice on one session and compares the reply texts. The first pass goes
// through a WebSocket client and keeps each text in `wire`; the second calls `run_handler`
// directly, gets a json result and lets `send_reply` turn it into text, which this channel keeps
// in memory. Both passes walk the same `asked` list and build ids from its index, so a differing
// byte comes from how the reply was built. The bodies and the scan must be made before the first
// pass, and the wire pass must end before the second starts.
class TextChannel : public ReplyChannel {
public:
  const std::string& client_id() const override { return id_; }
  void send_text(std::string text) override { texts.push_back(std::move(text)); }
  std::vector<std::string> texts;

private:
  std::string id_ = "cl:in-process";
};

// The text of the reply to `frame`, skipping whatever else arrives first.
std::string reply_text(kelvo::test::WsClient& client, json frame, const std::string& id) {
  // The frame is taken by value, so the id goes into this call's own copy.
  frame["id"] = id;
  client.send(frame);
  // A text that does not parse, or that carries another id, is read and dropped. The loop ends
  // without a match only when the client has no further text to give, and that is recorded as a
  // failure.
  while (std::optional<std::string> text = client.next_text()) {
    const std::optional<json> parsed = parse_json_capped(*text);
    if (parsed && parsed->value("id", "") == id) return *text;
  }
  ADD_FAILURE() << "no reply to " << frame;
  return {};
}

TEST(MeshReplyText, TheWireReplyIsTheJsonBuiltReplyByteForByte) {
  test::BusFixture bus;
  register_command_families(bus.registry);
  kelvo::test::register_timeline_test_commands(bus.registry);
  kelvo::test::register_geometry_test_commands(bus.registry);
  // What the live road asks of a handler, seen from the wire: a member written as text arrives in
  // its place among the others.
  bus.registry.add(CommandDef{.name = "query.written_probe",
                              .schema = json{{"type", "object"}, {"properties", json::object()}},
                              .readOnly = true,
                              .handler =
                                  [](Context& context) {
                                    // `z` echoes the flag the handler saw, so the wire text itself
                                    // shows that the live road set `replyAsText`. `m` is given as
                                    // finished text only then, and has to land between `a` and
                                    // `z`.
                                    Outcome outcome = Outcome::success({{"a", 1}, {"z", context.replyAsText}});
                                    if (context.replyAsText) outcome.writtenResult["m"] = "[1.5,-0.0]";
                                    return outcome;
                                  },
                              .command_class = CommandClass::other});
  ASSERT_TRUE(bus.start());
  auto client = bus.connect();
  // The `-0.0` must come back with its sign and decimal as written, which shows that the text was
  // put in place and not parsed and printed again.
  EXPECT_EQ(reply_text(*client, {{"cmd", "query.written_probe"}, {"args", json::object()}}, "probe"),
            R"({"id":"probe","ok":true,"result":{"a":1,"m":[1.5,-0.0],"z":true}})");

  // The order matters: the queries below name bodies by the number they got here. The sphere is
  // bd:1, the box bd:2 and the cylinder bd:3, which the copy refers to; the copy is bd:4 and the
  // two meshes are bd:5 and bd:6.
  for (const json& made : {json{{"cmd", "doc.new"}, {"args", json::object()}},
                           json{{"cmd", "body.sphere"}, {"args", {{"radius", 7.3}}}},
                           json{{"cmd", "body.box"}, {"args", {{"width", 10}, {"depth", 20}, {"height", 5}}}},
                           json{{"cmd", "body.cylinder"}, {"args", {{"radius", 0.3}, {"height", 1234.5}}}},
                           json{{"cmd", "body.test_copy"}, {"args", {{"body", "bd:3"}, {"dx", 40}, {"turn", 90}}}},
                           // A mesh body's own numbers, awkward ones among them, come back as given.
                           json{{"cmd", "body.test_mesh"},
                                {"args", {{"positions", {0.1, -0.0, 1e-7, 123456.789, 5e-324, 3, 0, 1.0 / 3.0, 2e21, 7, 8, 9}},
                                          {"triangles", {0, 1, 2, 0, 2, 3, 0, 3, 1, 1, 3, 2}}}}},
                           json{{"cmd", "body.test_mesh"}, {"args", json::object()}}}) {
    const std::string text = reply_text(*client, made, "made");
    // Stops at the first failed command, because a body that was not made would shift the ids of
    // those after it.
    ASSERT_NE(text.find("\"ok\":true"), std::string::npos) << text;
  }
  // A scan's numbers, as a reference mesh holds them (within the model's reach, which an import holds).
  const std::string scan = "v 0.1 0 -0\nv 1e-7 123456.789 3\nv 0.3333333333333333 2e6 7\nv 5 6 8\n"
                           "f 1 2 3\nf 1 3 4\nf 1 4 2\nf 2 4 3\n";
  const std::optional<json> imported = parse_json_capped(
      reply_text(*client, {{"cmd", "import.obj"}, {"args", {{"content", base64url_encode(scan)}}}}, "scan"));
  ASSERT_TRUE(imported && (*imported)["ok"] == true) << imported.value_or(json());
  const std::string mesh_id = (*imported)["result"]["meshId"];

  // A query's position here is also its request id, "t0" for the first, in both passes. A reply
  // carries its id, so the texts could not match if the two loops numbered them differently.
  const std::vector<std::pair<std::string, json>> asked = {
      {"query.tessellate", {{"bodyId", "bd:1"}}},
      {"query.tessellate", {{"bodyId", "bd:1"}, {"segments", 3}}},
      {"query.tessellate", {{"bodyId", "bd:1"}, {"segments", 97}}},
      {"query.tessellate", {{"bodyId", "bd:2"}}},
      {"query.tessellate", {{"bodyId", "bd:3"}, {"segments", 40}, {"encoding", "json"}}},
      {"query.tessellate", {{"bodyId", "bd:3"}, {"knownMeshes", json::array()}}},
      {"query.tessellate", {{"bodyId", "bd:4"}, {"knownMeshes", json::array()}}},
      {"query.tessellate", {{"bodyId", "bd:5"}}},
      {"query.reference_mesh", {{"meshId", mesh_id}}},
      {"body.from_mesh", {{"body", "bd:6"}, {"preview", true}}},
  };
  std::vector<std::string> wire;
  for (std::size_t i = 0; i < asked.size(); ++i) {
    const auto& [command, args] = asked[i];
    wire.push_back(reply_text(*client, {{"cmd", command}, {"args", args}}, "t" + std::to_string(i)));
  }
  bus.stop();

  test::FakeConnection caller("cl:in-process");
  for (std::size_t i = 0; i < asked.size(); ++i) {
    const auto& [command, args] = asked[i];
    const CommandDef& definition = *bus.registry.find(command);
    const std::string id = "t" + std::to_string(i);
    Context context;
    // The handler is called directly here, so the defaults declared in the command's schema have
    // to be filled in by hand first.
    context.args = schema::with_command_defaults(args, definition);
    context.session = &bus.session;
    context.connection = &caller;
    context.registry = &bus.registry;
    context.requestId = id;
    const Outcome built = run_handler(definition, context).outcome;
    ASSERT_TRUE(built.ok) << command << args << ": " << built.error.message;
    // `replyAsText` was left untouched in this context. If a handler wrote text all the same, the
    // comparison would set text against text and prove nothing about the json road.
    EXPECT_TRUE(built.writtenResult.empty()) << "in process the reply is json";
    // Guards against an empty match: two replies without any positions would be equal too.
    ASSERT_TRUE(built.result.contains("positions")) << command << args;
    EXPECT_GT(built.result["positions"].size(), 0u);
    TextChannel channel;
    send_reply(bus.session, channel, nullptr, id, built);
    ASSERT_EQ(channel.texts.size(), 1u);
    EXPECT_EQ(wire[i], channel.texts[0]) << command << args;
  }
}

}  // namespace
}  // namespace kelvo::bus
