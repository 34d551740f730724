// The tessellation reply over a real WebSocket, where its numbers are written straight to text, against
// the same handler's reply built as json values, as every in-process caller reads it.
#include <gtest/gtest.h>

#include "bus/command/context.hpp"
#include "bus/command/schema.hpp"
#include "bus_fixture.hpp"
#include "commands/command_families.hpp"
#include "fake_connection.hpp"
#include "geometry_test_commands.hpp"
#include "pipeline/command_pipeline.hpp"
#include "pipeline/reply.hpp"
#include "timeline_test_commands.hpp"

namespace kelvo::bus {
namespace {

// Collects what send_reply would have put on the wire, so that its text can be compared without a
// socket. It goes by the same client id as the FakeConnection used to run the handler.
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
  // The frame is a copy, so the caller's request is left without an id and can be sent again under
  // another.
  frame["id"] = id;
  client.send(frame);
  while (std::optional<std::string> text = client.next_text()) {
    const std::optional<json> parsed = parse_json_capped(*text);
    // Messages without an id read as an empty string and are passed over, as is text that does not
    // parse. The raw text is returned, since parsing and writing it again would hide the
    // differences being tested.
    if (parsed && parsed->value("id", "") == id) return *text;
  }
  // A function that returns a value cannot use ASSERT, so the failure is recorded and an empty
  // string is returned, which no expected reply equals.
  ADD_FAILURE() << "no reply to " << frame;
  return {};
}

TEST(TessellationText, TheWireReplyIsTheJsonBuiltReplyByteForByte) {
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
                                    // z reports which road the handler was called on; the reply
                                    // must show true, because this request came over the socket.
                                    Outcome outcome = Outcome::success({{"a", 1}, {"z", context.replyAsText}});
                                    // The text goes into the reply unchanged, so 1.5 and -0.0 must
                                    // appear exactly as spelled here, and m must land between a
                                    // and z.
                                    if (context.replyAsText) outcome.writtenResult["m"] = "[1.5,-0.0]";
                                    return outcome;
                                  },
                              .command_class = CommandClass::other});
  ASSERT_TRUE(bus.start());
  auto client = bus.connect();
  EXPECT_EQ(reply_text(*client, {{"cmd", "query.written_probe"}, {"args", json::object()}}, "probe"),
            R"({"id":"probe","ok":true,"result":{"a":1,"m":[1.5,-0.0],"z":true}})");

  // The order fixes the ids used below: sphere bd:1, box bd:2, cylinder bd:3, the moved and turned
  // copy of bd:3 as bd:4, and the mesh bd:5.
  for (const json& made : {json{{"cmd", "doc.new"}, {"args", json::object()}},
                           json{{"cmd", "body.sphere"}, {"args", {{"radius", 7.3}}}},
                           json{{"cmd", "body.box"}, {"args", {{"width", 10}, {"depth", 20}, {"height", 5}}}},
                           json{{"cmd", "body.cylinder"}, {"args", {{"radius", 0.3}, {"height", 1234.5}}}},
                           json{{"cmd", "body.test_copy"}, {"args", {{"body", "bd:3"}, {"dx", 40}, {"turn", 90}}}},
                           // A mesh body's own numbers, awkward ones among them, come back as given.
                           json{{"cmd", "body.test_mesh"},
                                {"args", {{"positions", {0.1, -0.0, 1e-7, 123456.789, 5e-324, 3, 0, 1.0 / 3.0, 2e21, 7, 8, 9}},
                                          {"triangles", {0, 1, 2, 0, 2, 3, 0, 3, 1, 1, 3, 2}}}}}}) {
    // One id can serve all these requests because each reply is awaited before the next is sent.
    const std::string text = reply_text(*client, made, "made");
    ASSERT_NE(text.find("\"ok\":true"), std::string::npos) << text;
  }
  // The requests vary the segment count, the encoding and an empty knownMeshes list, and the last
  // one reads the mesh body with its hard-to-print numbers.
  const std::vector<json> asked = {
      {{"bodyId", "bd:1"}},
      {{"bodyId", "bd:1"}, {"segments", 3}},
      {{"bodyId", "bd:1"}, {"segments", 97}},
      {{"bodyId", "bd:2"}},
      {{"bodyId", "bd:3"}, {"segments", 40}, {"encoding", "json"}},
      {{"bodyId", "bd:3"}, {"knownMeshes", json::array()}},
      {{"bodyId", "bd:4"}, {"knownMeshes", json::array()}},
      {{"bodyId", "bd:5"}},
  };
  std::vector<std::string> wire;
  for (std::size_t i = 0; i < asked.size(); ++i) {
    wire.push_back(reply_text(*client, {{"cmd", "query.tessellate"}, {"args", asked[i]}}, "t" + std::to_string(i)));
  }
  // All wire replies are collected before the bus stops, because from here on the test uses the
  // session directly.
  bus.stop();

  const CommandDef& tessellate = *bus.registry.find("query.tessellate");
  test::FakeConnection caller("cl:in-process");
  for (std::size_t i = 0; i < asked.size(); ++i) {
    // The id is part of the reply text, so it must match the one sent over the socket or the two
    // texts could never be equal.
    const std::string id = "t" + std::to_string(i);
    Context context;
    // The handler is run directly here, so the schema's defaults have to be filled in first.
    context.args = schema::with_command_defaults(asked[i], tessellate);
    context.session = &bus.session;
    context.connection = &caller;
    context.registry = &bus.registry;
    context.requestId = id;
    const Outcome built = run_handler(tessellate, context).outcome;
    ASSERT_TRUE(built.ok) << asked[i] << ": " << built.error.message;
    // replyAsText was not set on this context, so the handler must have put its numbers into
    // result and written nothing as text.
    EXPECT_TRUE(built.writtenResult.empty()) << "in process the reply is json";
    ASSERT_TRUE(built.result.contains("positions")) << asked[i];
    // Two empty meshes would also compare equal, so this makes sure there are numbers to compare.
    EXPECT_GT(built.result["positions"].size(), 0u);
    TextChannel channel;
    send_reply(bus.session, channel, nullptr, id, built);
    ASSERT_EQ(channel.texts.size(), 1u);
    // Compared as text, not as parsed JSON, so a difference in number spelling, a lost minus on
    // zero or another key order shows up.
    EXPECT_EQ(wire[i], channel.texts[0]) << asked[i];
  }
}

}  // namespace
}  // namespace kelvo::bus
