// The session commands on the real kelvo-core over its WebSocket, with several clients at once:
// identities and the live roster, the AI pause and what it holds, the shared selection and camera
// of each document and who hears of their changes, the build's identity and the tail of the log.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <regex>

#include "base/base64.hpp"
#include "base/build_info.hpp"
#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;
using Client = std::unique_ptr<test::WsClient>;

// The core's times are held to UTC with exactly three digits of a second's fraction. It is used
// with regex_match, so the whole text has to fit, not a part of it.
const std::regex timestamp_form(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z)");

// Runs a test against a core process of its own, with clients the test connects itself. Nothing
// starts by itself: a test calls start(), or builds the core by hand when something must be in
// place before the process runs. The helpers below wrap one call or one wait each, and the tests
// rely on them to order what several sockets do.
class SessionCommands : public CoreSession {
protected:
  // No client of the fixture's own: each test connects the ones it counts in the connection lists.
  void start(std::map<std::string, std::string> env = {}) {
    // Building the core and starting it are two steps, so the environment is settled before the
    // process runs. No client can connect before listening() has answered with something other
    // than 0; the core's error output is printed when it does not.
    core = std::make_unique<Core>(std::move(env));
    core->start();
    ASSERT_NE(core->listening(), 0) << core->err();
  }

  // Sends a command that must fail and hands back its error object for the test to compare. It
  // also checks that the reply carries no events, since a refused call must change nothing that
  // others would hear of. The checks are EXPECT, not ASSERT, because ASSERT cannot be used in a
  // function that returns a value.
  json refused(test::WsClient& client, const std::string& command, json args) {
    json reply = ask(client, command, std::move(args));
    EXPECT_EQ(reply["ok"], false) << command << ": " << reply;
    EXPECT_FALSE(reply.contains("events")) << reply;
    return reply["error"];
  }

  // The id is the one the core reports for the asking connection. The call is also a full round
  // trip, and tests use it for that: a client that has had a reply is sure to be on the broadcast
  // list.
  std::string id_of(test::WsClient& client) { return ok(client, "query.connections")["result"]["self"]; }

  // The types of the events a client was sent before the reply to a query it sends now: whatever
  // the commands already answered sent it, since the core handles one command at a time.
  std::vector<std::string> events_so_far(test::WsClient& client) {
    // The query works as a fence: once it is answered, whatever earlier commands sent this client
    // has arrived, so a test can show that an event did not come without waiting for a timeout.
    // Frames with no type are listed as "(reply)". Tests also call this and drop the result, to
    // clear old events before the part they measure.
    ok(client, "query.pause_state");
    std::vector<std::string> types;
    for (const std::string& frame : client.drain()) types.push_back(json::parse(frame).value("type", "(reply)"));
    return types;
  }

  // Takes the next event of one type and returns its payload alone. When none comes, the test is
  // marked failed and a null is returned, so the comparison that follows fails as well instead of
  // reading an empty optional.
  json event(test::WsClient& client, const std::string& type) {
    std::optional<json> found = client.next_event(type);
    EXPECT_TRUE(found) << "no " << type;
    return found ? (*found)["payload"] : json();
  }
};

// Kind and name are passed as JSON, not as strings, so that a test can expect null for a client
// that has not identified or gave no name. Both members are there in either case; the core does
// not leave them out.
json client_record(const std::string& id, json kind, json name) {
  return {{"clientId", id}, {"kind", std::move(kind)}, {"name", std::move(name)}};
}

// Follows the roster through two arrivals, two identifications, a third arrival and a departure.
// Each roster event carries the full list in order of connection, not a difference, so every step
// can be compared whole.
TEST_F(SessionCommands, ClientsIdentifyOnceAndTheRosterFollowsConnections) {
  start();
  Client a = core->connect();
  // Asked before the second client connects: the reply puts this client on the broadcast list,
  // without which it could miss the news of the other's arrival.
  const std::string a_id = id_of(*a);
  Client b = core->connect();
  EXPECT_EQ(event(*a, "connections.changed")["clients"],
            json::array({client_record(a_id, nullptr, nullptr), client_record(id_of(*b), nullptr, nullptr)}));
  const std::string b_id = id_of(*b);

  const json identified = ok(*a, "core.identify", {{"kind", "ai"}, {"name", "Claude (MCP)"}});
  EXPECT_EQ(identified["result"], json({{"clientId", a_id}, {"kind", "ai"}, {"name", "Claude (MCP)"}}));
  // The caller learns of the change from the events in its own reply, the other client from a
  // broadcast. Both must show the same list, in which the client that has not identified stays
  // with nulls.
  const json roster = json::array({client_record(a_id, "ai", "Claude (MCP)"), client_record(b_id, nullptr, nullptr)});
  EXPECT_EQ(identified["events"], json::array({{{"type", "connections.changed"}, {"payload", {{"clients", roster}}}}}));
  EXPECT_EQ(event(*b, "connections.changed")["clients"], roster);

  // The name check comes before the check of the stored identity; neither changes anything.
  EXPECT_EQ(refused(*a, "core.identify", {{"kind", "human"}, {"name", ""}})["messageId"],
            "session.name_must_characters");
  EXPECT_EQ(refused(*a, "core.identify", {{"kind", "human"}, {"name", "Me"}}), json::parse(R"j({
      "code": "INVALID_ARGUMENT",
      "message": "This connection has already identified as ai, named \"Claude (MCP)\".",
      "messageId": "session.already_identified",
      "messageArgs": {"kind": "ai", "named": "yes", "name": "Claude (MCP)"},
      "hint": "Identity is declared once per connection, because steps already attributed must not change author. A client reaching this bus over MCP was declared for it when the socket opened, from the MCP handshake's own client title, and the name above is the one a person sees. Open a new connection to identify differently.",
      "hintId": "session.already_identified.hint"})j"));

  // Leaving the name out is allowed and is kept as null, unlike the empty name refused above. The
  // refusal that follows therefore says "unnamed" where the first client's quoted a name.
  EXPECT_EQ(ok(*b, "core.identify", {{"kind", "human"}})["result"]["name"], nullptr);
  EXPECT_EQ(event(*a, "connections.changed")["clients"][1], client_record(b_id, "human", nullptr));
  EXPECT_EQ(refused(*b, "core.identify", {{"kind", "ai"}})["message"],
            "This connection has already identified as human, unnamed.");

  // A newcomer reads the identities at once; the others hear of it.
  Client c = core->connect();
  const json listed = ok(*c, "query.connections")["result"];
  const std::string c_id = listed["self"];
  EXPECT_EQ(listed["clients"], json::array({client_record(a_id, "ai", "Claude (MCP)"),
                                            client_record(b_id, "human", nullptr),
                                            client_record(c_id, nullptr, nullptr)}));
  // The arrival has to be read before the third client closes. Events of one type are taken in
  // order, so otherwise the next read would return the list of three and not the one after the
  // departure.
  EXPECT_EQ(event(*a, "connections.changed")["clients"].size(), 3u);
  c->close();
  EXPECT_EQ(event(*a, "connections.changed")["clients"],
            json::array({client_record(a_id, "ai", "Claude (MCP)"), client_record(b_id, "human", nullptr)}));
  EXPECT_EQ(ok(*b, "query.connections")["result"]["clients"].size(), 2u);
}

// Authorship is stored with the feature and not looked up among the live connections, so the kind
// and the name must outlast the connection that made the body.
TEST_F(SessionCommands, AClientThatLeftStillAuthorsWhatItMade) {
  start();
  Client window = core->connect();
  Client ai = core->connect();
  ok(*window, "doc.new");
  ok(*ai, "core.identify", {{"kind", "ai"}, {"name", "Claude (MCP)"}});
  ok(*ai, "body.box", {{"width", 1}, {"depth", 1}, {"height", 1}});
  // Clears the roster event of the AI's identification. Left unread, it would be the one found
  // after the close, with two clients in it instead of one.
  events_so_far(*window);
  ai->close();
  EXPECT_EQ(event(*window, "connections.changed")["clients"].size(), 1u);

  const json features = ok(*window, "query.features")["result"]["features"];
  ASSERT_EQ(features.size(), 1u) << features;
  EXPECT_EQ(features[0]["authorKind"], "ai");
  EXPECT_EQ(features[0]["authorName"], "Claude (MCP)");
  // "mine" is relative to the client that asks: the window did not make the box, though it is the
  // one that opened the document.
  EXPECT_EQ(features[0]["mine"], false);
}

TEST_F(SessionCommands, ANameIsOneTo120BytesOfUtf8) {
  start();
  std::string two_byte_60;
  // Each of these characters takes two bytes in UTF-8, so sixty make exactly 120 bytes and pass.
  // One more makes 122 bytes and is refused, although it is only 61 characters: the limit is
  // measured in bytes.
  for (int i = 0; i < 60; ++i) two_byte_60 += "\u00e9";
  const struct {
    std::string name;
    bool accepted;
  } cases[] = {{std::string(120, 'a'), true},  {std::string(121, 'a'), false}, {"", false},
               {two_byte_60, true},            {two_byte_60 + "\u00e9", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.size());
    // A connection can identify only once, so each name is tried on a new one. On a shared
    // connection the names after the first accepted one would meet the refusal for a second
    // identity, not the check of length.
    Client client = core->connect();
    const json reply = ask(*client, "core.identify", {{"kind", "ai"}, {"name", c.name}});
    EXPECT_EQ(reply["ok"], c.accepted) << reply;
    if (!c.accepted) {
      EXPECT_EQ(reply["error"], json::parse(R"j({"code": "INVALID_ARGUMENT",
          "message": "name must be 1 to 120 characters.", "messageId": "session.name_must_characters",
          "hint": "Send a short label like \"Claude (MCP)\", or omit name to be attributed by kind alone.",
          "hintId": "session.name_must_characters.hint"})j"));
    }
  }
}

// Goes through one pause from start to end with two clients: who is told, what is held, who may
// lift it and what the held command answers. The later expectations reuse the time and the client
// id of the first reply, because the time cannot be known beforehand.
TEST_F(SessionCommands, APauseHoldsOtherClientsEditsUntilItIsLifted) {
  start();
  Client window = core->connect();
  Client ai = core->connect();
  const std::string window_id = id_of(*window);
  // A finished handshake does not yet put a client on the broadcast list; its first reply does.
  id_of(*ai);
  ok(*window, "doc.new");

  const json paused = ok(*window, "core.pause", {{"reason", "look"}});
  const json& state = paused["result"];
  EXPECT_EQ(state["paused"], true);
  EXPECT_EQ(state["alreadyPaused"], false);
  EXPECT_EQ(state["pausedBy"], window_id);
  EXPECT_TRUE(std::regex_match(state["pausedAt"].get<std::string>(), timestamp_form)) << state;
  EXPECT_EQ(state["queued"], 0);
  EXPECT_EQ(state["reason"], "look");
  // The event leaves out alreadyPaused and queued, which are in the reply only. The same payload
  // is expected in the caller's own reply and in the broadcast to the AI.
  const json announced = {{"paused", true}, {"pausedBy", window_id}, {"pausedAt", state["pausedAt"]}, {"reason", "look"}};
  EXPECT_EQ(paused["events"], json::array({{{"type", "ai.pause_changed"}, {"payload", announced}}}));
  EXPECT_EQ(event(*ai, "ai.pause_changed"), announced);

  // A second pause, from anyone, leaves the first standing and tells nobody.
  const json again = ok(*ai, "core.pause", {{"reason", "mine"}});
  EXPECT_EQ(again["result"], json({{"paused", true}, {"alreadyPaused", true}, {"pausedBy", window_id},
                                   {"pausedAt", state["pausedAt"]}, {"queued", 0}, {"reason", "look"}}));
  EXPECT_FALSE(again.contains("events"));

  // The AI's edit waits; its reads and the pauser's own edits run.
  ai->send(json{{"id", "held-1"}, {"cmd", "doc.set_units"}, {"args", {{"units", "in"}}}});
  EXPECT_EQ(event(*ai, "ai.command_queued"), json({{"commandId", "held-1"}, {"cmd", "doc.set_units"}, {"queued", 1},
                                                  {"queueLimit", 64}, {"pausedBy", window_id}, {"reason", "look"}}));
  // Only that an answer comes matters here: a read is not put in the queue, so the count in the
  // next reply is still 1.
  EXPECT_TRUE(ask(*ai, "query.tree").contains("ok"));
  EXPECT_EQ(ok(*ai, "query.pause_state")["result"],
            json({{"paused", true}, {"queued", 1}, {"queueLimit", 64}, {"pausedBy", window_id},
                  {"pausedAt", state["pausedAt"]}, {"reason", "look"}}));

  // The AI did not make the pause, so a bare resume is refused and the error names the client that
  // did. The pause and the held edit must still be there for the resume below, which releases one.
  EXPECT_EQ(refused(*ai, "core.resume", json::object()),
            json({{"code", "PAUSE_NOT_YOURS"},
                  {"message", "AI control was paused by " + window_id + "."},
                  {"messageId", "session.pause_not_yours"},
                  {"messageArgs", {{"client", window_id}}},
                  {"hint", "Pass confirm: true to resume it anyway \u2014 a human clicking Resume always may."},
                  {"hintId", "session.pause_not_yours.hint"}}));

  const json resumed = ok(*window, "core.resume");
  EXPECT_EQ(resumed["result"], json({{"paused", false}, {"wasPaused", true}, {"released", 1}}));
  const json lifted = {{"paused", false}, {"released", 1}};
  EXPECT_EQ(resumed["events"], json::array({{{"type", "ai.pause_changed"}, {"payload", lifted}}}));
  EXPECT_EQ(event(*ai, "ai.pause_changed"), lifted);
  // The held command is answered under the id it was sent with, after the lift. It succeeds
  // because nothing changed the document during the pause; the next test shows the other case.
  const std::optional<json> released = ai->reply_to("held-1");
  ASSERT_TRUE(released);
  EXPECT_EQ((*released)["ok"], true) << *released;

  // Resuming with nothing paused is no error, even with confirm. It reports that there was no
  // pause and raises no event, since no state changed.
  const json idle = ok(*ai, "core.resume", {{"confirm", true}});
  EXPECT_EQ(idle["result"], json({{"paused", false}, {"wasPaused", false}, {"released", 0}}));
  EXPECT_FALSE(idle.contains("events"));

  // Another client's pause lifts with confirm; one without a reason reports none.
  const json unexplained = ok(*ai, "core.pause");
  EXPECT_FALSE(unexplained["result"].contains("reason"));
  EXPECT_FALSE(ok(*window, "query.pause_state")["result"].contains("reason"));
  EXPECT_EQ(ok(*window, "core.resume", {{"confirm", true}})["result"]["wasPaused"], true);
}

// A held edit was meant for the document as it stood when it was sent. If the revision has moved
// on by the time of release, the edit is refused instead of run on a state its sender never saw.
TEST_F(SessionCommands, AHeldEditWhoseDocumentChangedIsRefusedWhenReleased) {
  start();
  Client window = core->connect();
  Client ai = core->connect();
  ok(*window, "doc.new");
  ok(*window, "core.pause");
  ai->send(json{{"id", "stale"}, {"cmd", "doc.set_units"}, {"args", {{"units", "in"}}}});
  // Waits until the core has the edit in its queue. The two clients use separate sockets with no
  // order between them, so without this the edit could arrive after the resume and simply run.
  event(*ai, "ai.command_queued");
  // The window's own edits run during its pause. This one raises the revision of the same
  // document, which is why documentReplaced is false while the two revisions differ.
  ok(*window, "doc.set_units", {{"units", "cm"}});
  ok(*window, "core.resume");

  const std::optional<json> reply = ai->reply_to("stale");
  ASSERT_TRUE(reply);
  const json& error = (*reply)["error"];
  EXPECT_EQ(error["code"], "MODEL_CHANGED");
  EXPECT_EQ(error["message"], "The document changed while AI control was paused, so doc.set_units was not run.");
  EXPECT_EQ(error["details"]["documentReplaced"], false);
  EXPECT_NE(error["details"]["heldAtRevision"], error["details"]["currentRevision"]);
}

// The limit of 64 counts for each client apart, while the pause is one for all. The test fills one
// client's queue, holds one command of another, and then lets the pauser disconnect instead of
// resuming.
TEST_F(SessionCommands, SixtyFourHeldPerClientAndThePausersDepartureReleasesThem) {
  start();
  Client window = core->connect();
  Client ai = core->connect();
  Client other = core->connect();
  ok(*window, "doc.new");
  ok(*window, "core.pause");
  // Takes the announcement of the pause out of the way, so that the next event of this type, read
  // after the window has closed, is the one that lifts it.
  event(*ai, "ai.pause_changed");
  for (int i = 1; i <= 64; ++i) {
    ai->send(json{{"id", "h" + std::to_string(i)}, {"cmd", "doc.set_units"}, {"args", {{"units", "in"}}}});
    // The event gives the sender's own count, rising by one with each command. Reading it each
    // time also makes sure that all 64 are held before the next one is sent.
    ASSERT_EQ(event(*ai, "ai.command_queued")["queued"], i);
  }
  // With the queue full the command is answered at once with a refusal, so waiting for its reply
  // is possible here. It is not held, and so it is not among the 65 released later.
  const json full = refused(*ai, "doc.set_units", {{"units", "in"}});
  EXPECT_EQ(full["code"], "PAUSED_BY_USER");
  EXPECT_EQ(full["message"], "AI control is paused and this client already has 64 commands queued.");
  other->send(json{{"id", "o1"}, {"cmd", "doc.set_units"}, {"args", {{"units", "in"}}}});
  EXPECT_EQ(event(*other, "ai.command_queued")["queued"], 1);
  // The event before this counted one client's commands and so began at 1. The query counts those
  // of all clients: 64 of the AI and 1 of this one make 65.
  EXPECT_EQ(ok(*other, "query.pause_state")["result"]["queued"], 65);

  window->close();
  EXPECT_EQ(event(*ai, "ai.pause_changed"), json({{"paused", false}, {"released", 65}}));
  for (int i = 1; i <= 64; ++i) {
    const std::optional<json> reply = ai->reply_to("h" + std::to_string(i));
    ASSERT_TRUE(reply) << i;
    EXPECT_EQ((*reply)["ok"], true) << *reply;
  }
  EXPECT_EQ(other->reply_to("o1").value_or(json())["ok"], true);
  // The comparison is with the whole object: without a pause, the members for who, when and why
  // are absent, not null.
  EXPECT_EQ(ok(*other, "query.pause_state")["result"], json({{"paused", false}, {"queued", 0}, {"queueLimit", 64}}));
}

TEST_F(SessionCommands, ActivityLeavesTheCallerOut) {
  start();
  Client client = core->connect();
  // The query is itself being handled while it counts, so a core with no other work must answer 0
  // and not 1.
  EXPECT_EQ(ok(*client, "query.activity")["result"], json({{"active", 0}}));
}

// The selection belongs to the document and not to the client: either client can change it, both
// read the same one, and only real changes are announced.
TEST_F(SessionCommands, TheSelectionIsSharedByTheClientsOfOneDocument) {
  start();
  Client a = core->connect();
  Client b = core->connect();
  const std::string document = ok(*a, "doc.new")["result"]["documentId"];
  events_so_far(*b);

  // Ids keep the order in which they were first given and a repeated one counts once, so dp:1,
  // dp:2, dp:1 becomes dp:1, dp:2.
  const json selected = ok(*a, "select.set", {{"entityIds", {"dp:1", "dp:2", "dp:1"}}});
  EXPECT_EQ(selected["result"]["entityIds"], json::array({"dp:1", "dp:2"}));
  const json announced = {{"entityIds", {"dp:1", "dp:2"}}, {"documentId", document}};
  EXPECT_EQ(selected["events"], json::array({{{"type", "selection.changed"}, {"payload", announced}}}));
  EXPECT_EQ(event(*b, "selection.changed"), announced);
  EXPECT_EQ(ok(*b, "query.selection")["result"]["entityIds"], json::array({"dp:1", "dp:2"}));

  // Calls that change nothing answer the selection and tell nobody.
  for (const json& args : {json{{"entityIds", {"dp:1", "dp:2"}}}, json{{"entityIds", {"dp:2"}}, {"mode", "add"}},
                           json{{"entityIds", {"dp:3"}}, {"mode", "remove"}}}) {
    const json unchanged = ok(*a, "select.set", args);
    EXPECT_EQ(unchanged["result"]["entityIds"], json::array({"dp:1", "dp:2"})) << args;
    EXPECT_FALSE(unchanged.contains("events")) << args;
  }
  // Adding appends only what is new, in the place after the old ones: dp:3 goes to the end, and
  // dp:1 stays first though it was given again.
  EXPECT_EQ(ok(*a, "select.set", {{"entityIds", {"dp:3", "dp:1"}}, {"mode", "add"}})["result"]["entityIds"],
            json::array({"dp:1", "dp:2", "dp:3"}));
  EXPECT_EQ(ok(*b, "select.set", {{"entityIds", {"dp:2"}}, {"mode", "remove"}})["result"]["entityIds"],
            json::array({"dp:1", "dp:3"}));

  // Ids are checked even when they are to be removed, and one unknown id refuses the whole call:
  // dp:1 is valid but stays selected, as the query further down shows. The message names all three
  // unknown ids, while "entities" leaves out the folder node, which is no entity.
  const json unknown = refused(*a, "select.set", {{"entityIds", {"dp:1", "bd:1", "bd:2", "doc:1/bodies"}}, {"mode", "remove"}});
  EXPECT_EQ(unknown, json::parse(R"j({"code": "UNKNOWN_ENTITY",
      "message": "This document holds no entity called bd:1, bd:2, doc:1/bodies.", "messageId": "entity.none_called",
      "messageArgs": {"id": "bd:1, bd:2, doc:1/bodies"}, "entities": ["bd:1", "bd:2"],
      "hint": "query.tree lists what exists. A folder node such as \"doc:1/bodies\" is structure rather than an entity and cannot be selected.",
      "hintId": "select.unknown_entity.hint"})j"));
  const json whole = refused(*a, "select.set", {{"entityIds", {document}}});
  EXPECT_EQ(whole["messageId"], "session.document_selected");
  EXPECT_EQ(whole["message"], document + " is the document, which cannot be selected.");
  EXPECT_EQ(whole["entities"], json::array({document}));
  EXPECT_EQ(refused(*a, "select.set", {{"entityIds", "dp:1"}})["code"], "SCHEMA_VALIDATION_FAILED");
  EXPECT_EQ(ok(*b, "query.selection")["result"]["entityIds"], json::array({"dp:1", "dp:3"}));

  const json cleared = ok(*a, "select.set", {{"entityIds", json::array()}});
  EXPECT_EQ(cleared["events"].size(), 1u);
  EXPECT_FALSE(ok(*a, "select.set", {{"entityIds", json::array()}}).contains("events"));

  // A client on another document neither shares the selection nor hears of it.
  Client c = core->connect();
  // This moves only the new client to a second document; the other two stay on the first. Both
  // queues are then cleared, so that what is read next comes from the one selection below.
  ok(*c, "doc.new", {{"keepCurrent", true}});
  events_so_far(*b);
  events_so_far(*c);
  ok(*a, "select.set", {{"entityIds", {"dp:3"}}});
  EXPECT_EQ(event(*b, "selection.changed")["entityIds"], json::array({"dp:3"}));
  const std::vector<std::string> heard = events_so_far(*c);
  EXPECT_EQ(std::count(heard.begin(), heard.end(), "selection.changed"), 0);
  EXPECT_EQ(ok(*c, "query.selection")["result"]["entityIds"], json::array());
}

TEST_F(SessionCommands, WithNothingOpenOnlyAnEmptySelectionIsTaken) {
  start();
  Client client = core->connect();
  EXPECT_EQ(refused(*client, "select.set", {{"entityIds", {"bd:1"}}}), json::parse(R"j({"code": "UNKNOWN_ENTITY",
      "message": "Nothing is open, so there is nothing to select.", "messageId": "select.nothing_open",
      "entities": ["bd:1"], "hint": "Create one with doc.new, or open one with doc.open.",
      "hintId": "doc.none_open.hint"})j"));
  // The check for a document's id comes before the one for an open document, so this mixed list
  // gets the answer about doc:1 and not the one about nothing being open.
  EXPECT_EQ(refused(*client, "select.set", {{"entityIds", {"bd:1", "doc:1"}}})["messageId"],
            "session.document_selected");
  const json empty = ok(*client, "select.set", {{"entityIds", json::array()}});
  EXPECT_EQ(empty["result"], json({{"entityIds", json::array()}}));
  EXPECT_FALSE(empty.contains("events"));
}

TEST_F(SessionCommands, TheCameraTurnsToNamedViewsAndWrapsBearings) {
  start();
  Client client = core->connect();
  const auto camera_after = [&](json args) { return ok(*client, "view.set_camera", std::move(args))["result"]["camera"]; };

  EXPECT_EQ(ok(*client, "query.camera")["result"]["camera"],
            json::parse(R"j({"target": {"x": 0, "y": 0, "z": 0}, "distance": 250, "azimuth": -90, "elevation": 30,
                            "projection": "perspective"})j"));
  // Bearings are brought into the range above -180 up to and including 180. So 190 - 360 gives
  // -170 and -190 + 360 gives 170, while -180 and 540 both end at 180. Half turns are therefore
  // stored in one form only.
  const struct {
    double given;
    double stored;
  } bearings[] = {{190, -170}, {-190, 170}, {180, 180}, {-180, 180}, {540, 180}};
  for (const auto& bearing : bearings) {
    EXPECT_EQ(camera_after({{"type", "look_at"}, {"azimuth", bearing.given}})["azimuth"], bearing.stored)
        << bearing.given;
  }

  camera_after({{"type", "look_at"}, {"target", {{"x", 5}}}, {"distance", 80}, {"elevation", 10}});
  // A named view sets the direction and keeps the target and the distance of the call before it.
  // The top view also turns the projection to orthographic when none is given.
  const json top = camera_after({{"type", "named"}, {"view", "top"}});
  EXPECT_EQ(top, json::parse(R"j({"target": {"x": 5, "y": 0, "z": 0}, "distance": 80, "azimuth": -90,
                                  "elevation": 90, "projection": "orthographic"})j"));
  // The iso view leaves the projection as it finds it: orthographic here, after top, and
  // perspective further down, after the front view was asked for with it. The order of these calls
  // matters for what each one expects.
  EXPECT_EQ(camera_after({{"type", "named"}, {"view", "iso"}})["projection"], "orthographic");
  EXPECT_EQ(camera_after({{"type", "named"}, {"view", "front"}, {"projection", "perspective"}})["projection"],
            "perspective");
  const json iso = camera_after({{"type", "named"}, {"view", "iso"}});
  EXPECT_EQ(iso["projection"], "perspective");
  // The angle whose tangent is 1 divided by the square root of 2, in degrees, compared to the last
  // digit.
  EXPECT_EQ(iso["elevation"], 35.264389682754654);
  EXPECT_EQ(camera_after({{"type", "look_at"}, {"projection", "orthographic"}})["projection"], "orthographic");
  EXPECT_EQ(ok(*client, "query.camera")["result"]["camera"]["projection"], "orthographic");

  // A fit with nothing open frames the origin at radius 50.
  const json fitted = camera_after({{"type", "fit"}});
  EXPECT_EQ(fitted["target"], json({{"x", 0}, {"y", 0}, {"z", 0}}));
  EXPECT_EQ(fitted["distance"].get<double>(), 150.2547409607833);
  EXPECT_EQ(fitted["azimuth"], -45);
}

// Each kind of camera call takes certain members only, and a call with others is refused instead
// of having them ignored. The camera read at the start is compared at the end, so no refused call
// may have changed part of it.
TEST_F(SessionCommands, CameraRefusalsNameWhatDoesNotBelong) {
  start();
  Client client = core->connect();
  const json before = ok(*client, "query.camera")["result"];
  const auto expect_refusal = [&](json args, const std::string& id, const std::string& message, json message_args) {
    // The arguments are written out for the trace before they are moved into the call. An error
    // without messageArgs is read as null, which is what the cases without arguments pass as their
    // expectation.
    SCOPED_TRACE(args.dump());
    const json error = refused(*client, "view.set_camera", std::move(args));
    EXPECT_EQ(error["code"], "INVALID_ARGUMENT");
    EXPECT_EQ(error["messageId"], id);
    EXPECT_EQ(error["message"], message);
    EXPECT_EQ(error.value("messageArgs", json()), message_args);
    EXPECT_EQ(error["hintId"], id + ".hint");
  };
  // The fields are joined into one argument with the inner backquotes in it, as the outer ones are
  // part of the message. They come in the command's own order: target first, though distance is
  // given first here.
  expect_refusal({{"type", "named"}, {"view", "top"}, {"distance", 5}, {"target", json::object()}},
                 "view_camera.named_takes_no", "A named view takes no `target`, `distance`.",
                 {{"fields", "target`, `distance"}});
  expect_refusal({{"type", "named"}, {"view", "front"}, {"distance", 5}}, "view_camera.named_takes_no",
                 "A named view takes no `distance`.", {{"fields", "distance"}});
  expect_refusal({{"type", "named"}}, "view_camera.view_required", "`view` is required when type is named.", nullptr);
  expect_refusal({{"type", "fit"}, {"view", "top"}}, "view_camera.fit_takes_no", "A fit takes no `view`.",
                 {{"fields", "view"}});
  expect_refusal({{"type", "look_at"}, {"view", "top"}, {"azimuth", 3}}, "view_camera.view_on_look_at",
                 "`view` belongs to type named, not to look_at.", nullptr);
  expect_refusal({{"type", "look_at"}}, "view_camera.look_at_empty",
                 "A look_at names none of the camera channels, so it asks for nothing.", nullptr);
  // These break the schema itself, so they get its code and not one of the camera messages: an
  // elevation past 90, a distance of 0, a view in the wrong case, and an unknown type.
  for (const json& args : {json{{"type", "look_at"}, {"elevation", 91}}, json{{"type", "look_at"}, {"distance", 0}},
                           json{{"type", "named"}, {"view", "Top"}}, json{{"type", "orbit"}}}) {
    EXPECT_EQ(refused(*client, "view.set_camera", args)["code"], "SCHEMA_VALIDATION_FAILED") << args;
  }
  EXPECT_EQ(ok(*client, "query.camera")["result"], before);
}

// The same call is made twice, and only the first changes anything. The count of exactly one shows
// both that the other client was told and that the repeat was silent.
TEST_F(SessionCommands, CameraChangesReachTheClientsOfTheSameDocumentOnce) {
  start();
  Client a = core->connect();
  Client b = core->connect();
  Client elsewhere = core->connect();
  const std::string document = ok(*a, "doc.new")["result"]["documentId"];
  ok(*elsewhere, "doc.new", {{"keepCurrent", true}});
  events_so_far(*b);
  events_so_far(*elsewhere);

  const json args = {{"type", "look_at"}, {"azimuth", 0}, {"elevation", -90}};
  const json first = ok(*a, "view.set_camera", args);
  ASSERT_EQ(first["events"].size(), 1u);
  EXPECT_EQ(first["events"][0]["type"], "camera.changed");
  const json announced = {{"camera", first["result"]["camera"]}, {"documentId", document}};
  EXPECT_EQ(first["events"][0]["payload"], announced);
  const json second = ok(*a, "view.set_camera", args);
  EXPECT_EQ(second["result"], first["result"]);
  EXPECT_FALSE(second.contains("events"));

  const std::vector<std::string> heard = events_so_far(*b);
  EXPECT_EQ(std::count(heard.begin(), heard.end(), "camera.changed"), 1);
  const std::vector<std::string> unheard = events_so_far(*elsewhere);
  EXPECT_EQ(std::count(unheard.begin(), unheard.end(), "camera.changed"), 0);
  EXPECT_EQ(ok(*b, "query.camera")["result"], first["result"]);
  // The third client's document has a camera of its own, still at the elevation of 30 it started
  // with.
  EXPECT_EQ(ok(*elsewhere, "query.camera")["result"]["camera"]["elevation"], 30);
}

TEST_F(SessionCommands, AFitFramesTheSelectedGeometryElseTheWholeModel) {
  start();
  Client client = core->connect();
  ok(*client, "doc.new");
  ok(*client, "body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
  ok(*client, "body.box", {{"width", 20}, {"depth", 20}, {"height", 20}, {"origin", {{"x", 100}}}});
  const auto fit = [&] { return ok(*client, "view.set_camera", {{"type", "fit"}})["result"]["camera"]; };
  // The target must be the middle of the bounding box. The distance is half its diagonal, widened
  // by 1.15 and divided by the sine of 22.5 degrees. The direction has to stay as it was before
  // the fit.
  const auto expect_framed = [](const json& camera, std::array<double, 3> centre, double diagonal) {
    SCOPED_TRACE(camera.dump());
    EXPECT_NEAR(camera["target"]["x"].get<double>(), centre[0], 1e-6);
    EXPECT_NEAR(camera["target"]["y"].get<double>(), centre[1], 1e-6);
    EXPECT_NEAR(camera["target"]["z"].get<double>(), centre[2], 1e-6);
    EXPECT_NEAR(camera["distance"].get<double>(), diagonal / 2 * 1.15 / 0.3826834323650897, 1e-6);
    EXPECT_EQ(camera["azimuth"], -90);
    EXPECT_EQ(camera["elevation"], 30);
  };

  EXPECT_EQ(ok(*client, "select.set", {{"entityIds", {"bd:2"}}})["result"]["entityIds"], json::array({"bd:2"}));
  // The second box reaches from 100 to 120 in x and from 0 to 20 in y and z, so its middle is 110,
  // 10, 10. Its diagonal is about 34.64, which gives a distance of about 52.05.
  expect_framed(fit(), {110, 10, 10}, std::sqrt(3.0) * 20);

  // A face or an edge is framed on its own, not with the body it belongs to: a side of the small cube
  // spans its diagonal, an edge its length.
  const struct {
    const char* id;
    double diagonal;
  } elements[] = {{"fc:1.0", std::sqrt(200.0)}, {"eg:1.0", 10}};
  for (const auto& element : elements) {
    SCOPED_TRACE(element.id);
    ok(*client, "select.set", {{"entityIds", {element.id}}});
    const json camera = fit();
    // A side of 10 by 10 has a diagonal of about 14.14 and gives a distance of about 21.2, the
    // edge of 10 about 15.0; the whole small cube would give about 26.0. Which side or edge the id
    // stands for is not assumed, so the target is only required to lie within the cube.
    EXPECT_NEAR(camera["distance"].get<double>(), element.diagonal / 2 * 1.15 / 0.3826834323650897, 1e-3) << camera;
    for (const char* axis : {"x", "y", "z"}) {
      EXPECT_GE(camera["target"][axis].get<double>(), -1e-6) << camera;
      EXPECT_LE(camera["target"][axis].get<double>(), 10 + 1e-6) << camera;
    }
  }

  ok(*client, "select.set", {{"entityIds", json::array()}});
  // With an empty selection both boxes are framed together: from 0 to 120 in x and 0 to 20 in the
  // others, so the middle is 60, 10, 10 and the distance about 185.2.
  expect_framed(fit(), {60, 10, 10}, std::sqrt(120.0 * 120.0 + 20.0 * 20.0 + 20.0 * 20.0));

  // Only the two ids that do not exist are named. The valid face beside them is not selected
  // either, so the selection stays empty.
  const json unknown = refused(*client, "select.set", {{"entityIds", {"fc:1.0", "fc:1.99", "eg:3.0"}}});
  EXPECT_EQ(unknown["code"], "UNKNOWN_ENTITY");
  EXPECT_EQ(unknown["entities"], json::array({"fc:1.99", "eg:3.0"}));
  EXPECT_EQ(ok(*client, "query.selection")["result"]["entityIds"], json::array());
}

TEST_F(SessionCommands, TheVersionIsTheBuildsIdentity) {
  start();
  Client client = core->connect();
  const json reply = ok(*client, "query.version");
  const json& result = reply["result"];
  EXPECT_FALSE(reply.contains("events"));
  // The build facts compiled into the test are compared with what the running core reports, so
  // both programs have to come from the same build.
  const BuildInfo& build = build_info();
  EXPECT_EQ(result["id"], build.id);
  // The id begins with the other members put together: version 1.2.0 with 57 commits and commit
  // abc would give 1.2.0+57.gabc. Only the beginning is compared, because more may follow it.
  std::string id = result["version"].get<std::string>() + "+" + std::to_string(result["commits"].get<int>()) + ".g" +
                   result["commit"].get<std::string>();
  EXPECT_TRUE(result["id"].get<std::string>().starts_with(id));
  EXPECT_EQ(result["dirty"], build.dirty);
  EXPECT_TRUE(result["commits"].is_number_integer());
  EXPECT_TRUE(std::regex_match(result["builtAt"].get<std::string>(), std::regex(R"(\d{4}-\d{2}-\d{2})")));
  EXPECT_EQ(result["build"], build.build);
  // What this program links and registers: the kernel, the sketch solver, the font reader and the
  // DXF reader, each shown at work by a command that stands on it.
  EXPECT_EQ(result["capabilities"], json::parse(R"([{"enabled": true, "name": "kernel"},
                                                    {"enabled": true, "name": "solver"},
                                                    {"enabled": true, "name": "fonts"},
                                                    {"enabled": true, "name": "dxf"}])"));
  // A minimal drawing in pairs of a code and a value: one LINE on layer 0 from 0, 0 to 10, 0. The
  // codes 10 and 20 hold its start, 11 and 21 its end.
  const std::string square_dxf =
      "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n10\n21\n0\n0\nENDSEC\n0\nEOF\n";
  ok(*client, "doc.new");
  const std::string sketch = ok(*client, "sketch.new", {{"plane", "XY"}})["result"]["sketchId"];
  // The line is drawn slightly slanted, ending at y = 1, so that the horizontal constraint below
  // leaves the solver something to move.
  const json line =
      ok(*client, "sketch.draw",
         {{"sketchId", sketch},
          {"curves", {{{"type", "line"}, {"start", {{"x", 0}, {"y", 0}}}, {"end", {{"x", 10}, {"y", 1}}}}}}});
  struct Use {
    const char* capability;
    const char* command;
    json args;
  };
  const Use uses[] = {
      {"kernel", "body.box", {{"width", 1}, {"depth", 1}, {"height", 1}}},
      {"solver", "sketch.constrain",
       {{"sketchId", sketch}, {"constraints", {{{"type", "horizontal"}, {"curves", line["result"]["curveIds"]}}}}}},
      {"fonts", "query.fonts", json::object()},
      {"dxf", "import.dxf", {{"content", base64_encode(square_dxf)}, {"plane", "XY"}}},
  };
  for (const Use& use : uses) {
    SCOPED_TRACE(use.capability);
    ok(*client, use.command, use.args);
  }
  // The start line of the log tells the same.
  std::string facts;
  // Builds the text " kernel=on solver=on fonts=on dxf=on" in the order of the reply. The start
  // line of the log must hold the same names in the same order, with the safe-mode entry right
  // after them.
  for (const json& capability : result["capabilities"]) {
    facts += " " + capability["name"].get<std::string>() + (capability["enabled"] == true ? "=on" : "=off");
  }
  EXPECT_NE(core->log().find(facts + " safe-mode=off"), std::string::npos) << facts;
  EXPECT_EQ(refused(*client, "query.version", {{"verbose", true}})["code"], "SCHEMA_VALIDATION_FAILED");
}

TEST_F(SessionCommands, TheLogTailIsThisProcesssRecordsOldestFirst) {
  start();
  Client client = core->connect();
  const json tail = ok(*client, "query.diagnostics")["result"];
  EXPECT_EQ(tail["path"], (core->logs / "core.log").string());
  EXPECT_EQ(tail["process"], "core");
  EXPECT_EQ(tail["level"], "info");
  EXPECT_EQ(tail["failure"], nullptr);
  // So soon after the start there are fewer records than the default number of lines, so all that
  // match are shown and the two counts are equal.
  EXPECT_EQ(tail["matched"], tail["lines"].size());
  EXPECT_TRUE(tail["lines"][0].get<std::string>().find("starting kelvo-core") != std::string::npos) << tail;

  // One record: the newest, while the count still covers the whole file. Sent before the answer to
  // the command ahead of it arrives, so that command's line is still held when this one starts:
  // the tail must show it all the same.
  client->send(json{{"id", "ahead"}, {"cmd", "query.selection"}, {"args", json::object()}});
  // Sent straight after the command ahead of it, without waiting for its answer; both replies are
  // then collected by id.
  client->send(json{{"id", "newest"}, {"cmd", "query.diagnostics"}, {"args", {{"lines", 1}}}});
  ASSERT_TRUE(client->reply_to("ahead"));
  const std::optional<json> reply = client->reply_to("newest");
  ASSERT_TRUE(reply);
  const json newest = (*reply)["result"];
  ASSERT_EQ(newest["lines"].size(), 1u) << *reply;
  // "matched" counts all records and is not cut down by the limit of one line. It has grown by two
  // since the first tail, and the newest record is the line of the query.selection sent just
  // ahead.
  EXPECT_EQ(newest["matched"], tail["matched"].get<int>() + 2);
  EXPECT_NE(newest["lines"][0].get<std::string>().find(" query.selection ok in "), std::string::npos) << newest;
  // The number of lines may be 1 to 1000: one less and one more are refused, and a number written
  // as text is not converted.
  for (const json& lines : {json(0), json(1001), json("5")}) {
    EXPECT_EQ(refused(*client, "query.diagnostics", {{"lines", lines}})["code"], "SCHEMA_VALIDATION_FAILED");
  }
}

TEST_F(SessionCommands, ACommandsRecordsAreFilteredToThisProcess) {
  // The core is built by hand here instead of through start(), because the log file must already
  // hold the other process's records when the core opens it.
  core = std::make_unique<Core>(std::map<std::string, std::string>{{"KELVO_LOG", "debug"}});
  // Records another core process wrote into the shared file, with carriage returns.
  fs::create_directories(core->logs);
  // The first record carries the same command id that the test uses below, but another process
  // number. A filter on the id alone would let it through.
  test::write_text(core->logs / "core.log",
                   "2026-01-01T00:00:00.000Z INFO  core[1] id=mine other process\r\n"
                   "2026-01-01T00:00:00.001Z INFO  core[1] id=- no command\r\n\n");
  core->start();
  ASSERT_NE(core->listening(), 0) << core->err();
  Client client = core->connect();
  client->send(json{{"id", "mine"}, {"cmd", "query.selection"}, {"args", json::object()}});
  ASSERT_TRUE(client->reply_to("mine"));
  // Leaves a record of another command in the log, so that the filter has something of this
  // process to leave out too.
  ok(*client, "query.pause_state");

  const json filtered = ok(*client, "query.diagnostics", {{"commandId", "mine"}})["result"];
  EXPECT_EQ(filtered["level"], "debug");
  ASSERT_GE(filtered["lines"].size(), 1u) << filtered;
  EXPECT_EQ(filtered["matched"], filtered["lines"].size());
  // Process number and command id are looked for as one piece of text, so each line has to match
  // in both at once.
  const std::string own = "core[" + std::to_string(core->pid()) + "] id=mine ";
  for (const json& line : filtered["lines"]) EXPECT_NE(line.get<std::string>().find(own), std::string::npos) << line;

  // No command id (or an empty one) filters nothing: the other process's records are there, whole.
  for (const json& args : {json::object(), json{{"commandId", ""}}}) {
    const json everything = ok(*client, "query.diagnostics", args)["result"];
    // The older records come first and without their carriage returns, so a file with Windows line
    // ends reads like any other.
    EXPECT_EQ(everything["lines"][0], "2026-01-01T00:00:00.000Z INFO  core[1] id=mine other process") << args;
    EXPECT_EQ(everything["lines"][1], "2026-01-01T00:00:00.001Z INFO  core[1] id=- no command") << args;
  }
}

TEST_F(SessionCommands, NeitherTheTokenNorASecretArgumentReachesTheLogTail) {
  start({{"KELVO_LOG", "debug"}});
  Client client = core->connect();
  const std::string token = json::parse(test::read_text(core->discovery_file()))["token"];
  // Whether the core accepts these preferences does not matter, so the reply is not checked: the
  // call is there to bring a secret argument near the log at debug level.
  ask(*client, "core.set_preferences", {{"preferences", {{"token", "hunter2-secret"}, {"ui.theme", "light"}}}});
  // Asks for the most lines a call may have, so that the search covers as much of the log as one
  // answer can hold.
  const json tail = ok(*client, "query.diagnostics", {{"lines", 1000}})["result"];
  bool redacted = false;
  for (const json& line : tail["lines"]) {
    const std::string text = line;
    EXPECT_EQ(text.find("hunter2-secret"), std::string::npos) << text;
    EXPECT_EQ(text.find(token), std::string::npos) << text;
    redacted = redacted || text.find("<redacted>") != std::string::npos;
  }
  // Without this, the test would also pass if the arguments were never logged. At least one line
  // must show that a value was there and was replaced.
  EXPECT_TRUE(redacted) << tail;
}

// Having no log file is a setting and not a failure: the call succeeds, with null for the path,
// the process and the failure, and still names "info" as the level.
TEST_F(SessionCommands, ACoreWithoutALogFileAnswersWithNothingToShow) {
  start({{"KELVO_LOG", "off"}});
  Client client = core->connect();
  EXPECT_EQ(ok(*client, "query.diagnostics")["result"],
            json({{"path", nullptr}, {"process", nullptr}, {"level", "info"}, {"lines", json::array()},
                  {"matched", 0}, {"failure", nullptr}}));
}

}  // namespace
}  // namespace kelvo
