/*
 * Pins down the JSON that outcomes, errors and events turn into, and which clients send_reply
 * delivers it to. Outcomes are built by hand and sent through a session whose channels record each
 * frame, so both the exact bytes and the recipients can be compared. A sender gets its events
 * inside the reply, while other clients get them as frames of their own. Members may also be
 * supplied as ready text, or the whole reply written before sending, and both must give the same
 * bytes as the ordinary route. The last tests cover selection merging and pruning and the group
 * argument.
 */
#include <gtest/gtest.h>

#include "bus/command/outcome.hpp"
#include "bus/command/refusals.hpp"
#include "bus/session/session.hpp"
#include "pipeline/reply.hpp"

namespace kelvo::bus {
namespace {

TEST(ErrorJson, NoDocumentRefusalIsByteExact) {
  EXPECT_EQ(dump_json(refuse_no_document().error.to_json()),
            R"({"code":"NO_DOCUMENT","hint":"Create one with doc.new, or open one with doc.open.","hintId":"doc.none_open.hint","message":"There is no open document to act on.","messageId":"doc.none_open"})");
}

// Each id is valid only while its text is still the rendered one. Appending to the message drops
// messageId but keeps hintId, and messageArgs stays as long as either text is untouched; with both
// edited, all three go.
TEST(ErrorJson, IdsTravelOnlyWithTheTextsTheyRendered) {
  const Error base =
      make_error(ErrorCode::invalid_argument, {"m.id", "Value {v} is bad."}, {"m.id.hint", "Try {v}."}, {{"v", 3}});
  struct Case {
    const char* name;
    bool edit_message;
    bool edit_hint;
    const char* expected;
  } cases[] = {
      {"untouched", false, false,
       R"({"code":"INVALID_ARGUMENT","hint":"Try 3.","hintId":"m.id.hint","message":"Value 3 is bad.","messageArgs":{"v":3},"messageId":"m.id"})"},
      {"message extended", true, false,
       R"({"code":"INVALID_ARGUMENT","hint":"Try 3.","hintId":"m.id.hint","message":"Value 3 is bad. More.","messageArgs":{"v":3}})"},
      {"both edited", true, true, R"({"code":"INVALID_ARGUMENT","hint":"Try 3. More.","message":"Value 3 is bad. More."})"},
  };
  for (const Case& c : cases) {
    Error error = base;
    if (c.edit_message) error.message += " More.";
    if (c.edit_hint) error.hint += " More.";
    EXPECT_EQ(dump_json(error.to_json()), c.expected) << c.name;
  }
  // Empty texts still count as rendered, so both ids are sent; an empty argument object leaves
  // messageArgs out altogether.
  Error bare = make_error(ErrorCode::invalid_argument, {"x", ""}, {"x.hint", ""}, json::object());
  EXPECT_EQ(dump_json(bare.to_json()),
            R"({"code":"INVALID_ARGUMENT","hint":"","hintId":"x.hint","message":"","messageId":"x"})");
  // Details given as z, a come out as a, z, since members are written in name order at every
  // level.
  Error detailed = with_details(base, {{"z", 1}, {"a", 2}});
  detailed.entities = {"bd:1"};
  EXPECT_EQ(dump_json(detailed.to_json()),
            R"({"code":"INVALID_ARGUMENT","details":{"a":2,"z":1},"entities":["bd:1"],"hint":"Try 3.","hintId":"m.id.hint","message":"Value 3 is bad.","messageArgs":{"v":3},"messageId":"m.id"})");
}

// A refusal declared once renders as the message and hint declared apart did, its hint id made
// from the message's; each code goes on the wire as the one spelling that reads back to it.
TEST(ErrorJson, ARefusalCarriesItsHintUnderTheMessageId) {
  constexpr Refusal too_far{ErrorCode::nothing_to_meet, "m.too_far", "{id} is beyond reach.", "Move {id} nearer."};
  EXPECT_EQ(dump_json(make_error_with_entities(too_far, {{"id", "bd:2"}}, {"bd:2"}).to_json()),
            R"({"code":"NOTHING_TO_MEET","entities":["bd:2"],"hint":"Move bd:2 nearer.","hintId":"m.too_far.hint","message":"bd:2 is beyond reach.","messageArgs":{"id":"bd:2"},"messageId":"m.too_far"})");
  // The loop index is cast straight to ErrorCode, so the spellings table must follow the
  // enumerators' order starting at zero. An entry out of step would put the wrong code on the
  // wire.
  for (std::size_t i = 0; i < error_code_spellings.size(); ++i) {
    const auto code = static_cast<ErrorCode>(i);
    EXPECT_EQ(error_code_named(wire_code(code)), code) << wire_code(code);
    EXPECT_EQ(json(code), std::string(wire_code(code)));
  }
  // Lookup is case-sensitive: the enumerator's own lower-case name is not a wire spelling.
  EXPECT_EQ(error_code_named("invalid_argument"), std::nullopt);
}

TEST(OutcomeFailure, ARefusalNamingEntitiesRendersBothTexts) {
  constexpr Refusal bent{ErrorCode::invalid_argument, "test.bent", "{id} is bent.", "Unbend {id}."};
  const Outcome refused = Outcome::failure(bent, {{"id", "bd:2"}}, {"bd:2", "fc:2.1"});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(wire_code(refused.error.code), "INVALID_ARGUMENT");
  EXPECT_EQ(refused.error.message, "bd:2 is bent.");
  EXPECT_EQ(refused.error.hint, "Unbend bd:2.");
  EXPECT_EQ(refused.error.hintMark->id, "test.bent.hint");
  EXPECT_EQ(refused.error.entities, (std::vector<std::string>{"bd:2", "fc:2.1"}));
}

// A null or empty-object payload is omitted, but an empty array is kept because it is a value in
// its own right.
TEST(EventJson, PayloadOnlyWhenItSaysSomething) {
  EXPECT_EQ(dump_json(Event{"a.b", nullptr}.to_json()), R"({"type":"a.b"})");
  EXPECT_EQ(dump_json(Event{"a.b", json::object()}.to_json()), R"({"type":"a.b"})");
  EXPECT_EQ(dump_json(Event{"a.b", json::array()}.to_json()), R"({"payload":[],"type":"a.b"})");
}

// Stands in for a client connection and keeps what it is sent, both as raw text for byte
// comparisons and parsed for looking up members.
class RecordingChannel : public ReplyChannel {
public:
  explicit RecordingChannel(std::string id) : id_(std::move(id)) {}
  const std::string& client_id() const override { return id_; }
  void send_text(std::string text) override {
    // Parsing has to come before the move on the next line, which empties the text.
    frames.push_back(json::parse(text));
    texts.push_back(std::move(text));
  }
  void send_shared(const SharedText& text) override {
    // Shared frames are noted separately and then recorded like any other, so a test can tell
    // which route a frame took while texts still holds all of them in order.
    shared.push_back(text);
    send_text(*text);
  }
  std::vector<json> frames;
  std::vector<std::string> texts;
  std::vector<SharedText> shared;

private:
  std::string id_;
};

// Three clients: cl:1 and cl:2 on one document, cl:3 on a slot without one.
struct RoutingFixture {
  Session session;
  std::shared_ptr<RecordingChannel> one = std::make_shared<RecordingChannel>("cl:1");
  std::shared_ptr<RecordingChannel> two = std::make_shared<RecordingChannel>("cl:2");
  std::shared_ptr<RecordingChannel> three = std::make_shared<RecordingChannel>("cl:3");
  std::string document_id;

  RoutingFixture() {
    session.documents[0].document.emplace("Part", "mm");
    document_id = session.documents[0].document->id();
    session.documents.emplace_back();
    session.slot_index = {{"cl:1", 0}, {"cl:2", 0}, {"cl:3", 1}};
  }
  // The returned function captures this fixture by pointer, so it must not outlive it.
  ClientSnapshot snapshot() {
    return [this] { return std::vector<std::shared_ptr<ReplyChannel>>{one, two, three}; };
  }
};

TEST(SendReply, ScopedEventsReachOnlyClientsOnTheSendersDocument) {
  RoutingFixture f;
  // One event of each kind: an object payload that gets the sender's documentId added, one that
  // goes to every client, one that already names a document and keeps it, and an array payload
  // that has no place for the id.
  Outcome outcome = Outcome::success({{"z", 1}, {"a", 2}},
                                     {Event{"geometry.changed", {{"bodyIds", {"bd:1"}}}},
                                      Event{"ai.pause_changed", {{"paused", true}}},
                                      Event{"entity.renamed", {{"documentId", "doc:99"}}},
                                      Event{"selection.changed", json::array()}});
  send_reply(f.session, *f.one, f.snapshot(), "r1", outcome);

  ASSERT_EQ(f.one->frames.size(), 1u);
  const json& reply = f.one->frames[0];
  EXPECT_EQ(f.one->texts[0], dump_json(reply));  // written in byte order of the members
  EXPECT_EQ(dump_json(reply["events"][0]),
            R"({"payload":{"bodyIds":["bd:1"],"documentId":")" + f.document_id + R"("},"type":"geometry.changed"})");
  EXPECT_EQ(reply["events"][2]["payload"]["documentId"], "doc:99");
  EXPECT_FALSE(reply["events"][3]["payload"].is_object());
  EXPECT_EQ(reply["result"], json({{"a", 2}, {"z", 1}}));
  EXPECT_FALSE(reply.contains("documentId"));

  // The client sharing the document receives all four events as separate frames, whereas the
  // sender has just its reply. The client on the empty slot gets the pause event alone.
  EXPECT_EQ(f.two->frames.size(), 4u);
  ASSERT_EQ(f.three->frames.size(), 1u);
  EXPECT_EQ(f.three->frames[0]["type"], "ai.pause_changed");
}

// With no document on the sender's slot the event is stamped with a null documentId, and clients
// that do have a document must not receive it.
TEST(SendReply, SenderWithoutDocumentSharesOnlyWithOthersWithout) {
  RoutingFixture f;
  send_reply(f.session, *f.three, f.snapshot(), "r2", Outcome::success({}, {Event{"document.changed", json::object()}}));
  EXPECT_EQ(f.three->frames[0]["events"][0]["payload"], json({{"documentId", nullptr}}));
  EXPECT_TRUE(f.one->frames.empty());
  EXPECT_TRUE(f.two->frames.empty());
}

TEST(SendReply, RefusalsAndQuietSuccessesSendNothingElse) {
  RoutingFixture f;
  Outcome refused = refuse_no_document();
  // An event attached to a refusal is discarded: it appears neither in the reply nor at the other
  // clients.
  refused.events.push_back(Event{"geometry.changed", json::object()});
  send_reply(f.session, *f.one, f.snapshot(), "r3", refused);
  EXPECT_EQ(f.one->frames[0], json({{"error", refused.error.to_json()}, {"id", "r3"}, {"ok", false}}));
  send_reply(f.session, *f.one, f.snapshot(), "r4", Outcome::success({}));
  // A success without events has no events member at all, but an empty result is still written as
  // an object.
  EXPECT_EQ(f.one->texts[1], R"({"id":"r4","ok":true,"result":{}})");
  EXPECT_TRUE(f.two->frames.empty());
  EXPECT_TRUE(f.three->frames.empty());
}

// Members written as text are spliced in where the library would have put them: the frame is the one
// the same members as json values give, whatever their names' bytes and whichever member they replace.
TEST(SendReply, WrittenMembersGiveTheFrameTheirValuesWould) {
  struct Case {
    const char* name;
    json result;
    json written;  // name to the value whose text is written
  };
  // The names are picked for their sorting place. The empty name comes before m and zz after it;
  // 0x7f falls between ASCII letters and the two-byte names; a backslash sorts before b by its raw
  // byte, not by its escaped form.
  const Case cases[] = {
      {"between members", {{"a", 1}, {"z", 2}}, {{"m", {1.5, -0.0, 2}}}},
      {"first and last", {{"m", "x"}}, {{"", json::array()}, {"zz", {0.1, 1e300}}}},
      {"in place of a member", {{"p", "old"}, {"q", 1}}, {{"p", {3, 4}}}},
      {"alone", json::object(), {{"indices", {0, 1, 2}}, {"positions", {0.5, 1.25}}}},
      {"beyond ASCII", {{"Z", 1}, {"\xc3\xa9", 2}}, {{"a", {1}}, {"\x7f", {2}}, {"\xc3\xbc", json::array()}}},
      {"escaped name", {{"b", nullptr}}, {{"q\"uote\n", {7}}, {"\\", {8}}}},
  };
  for (const Case& c : cases) {
    RoutingFixture f;
    const std::vector<Event> events = {Event{"geometry.changed", {{"bodyIds", {"bd:1"}}}}};
    Outcome written = Outcome::success(c.result, events);
    json whole = c.result;
    // Builds the same result twice, as text to be spliced in and as plain values. For the replaced
    // member p, both must end with [3,4] and no trace of "old".
    for (const auto& [name, value] : c.written.items()) {
      written.writtenResult[name] = dump_json(value);
      whole[name] = value;
    }
    send_reply(f.session, *f.one, f.snapshot(), "w", written);
    send_reply(f.session, *f.one, f.snapshot(), "w", Outcome::success(whole, events));
    ASSERT_EQ(f.one->texts.size(), 2u) << c.name;
    EXPECT_EQ(f.one->texts[0], f.one->texts[1]) << c.name;
    // Equal bytes alone would also hold if both frames were wrong in the same way, so the parsed
    // result is checked against the expected value too.
    EXPECT_EQ(f.one->frames[0]["result"], whole) << c.name;
  }
}

// A reply written where its work ran is the frame the command thread would have written, sent as it
// is; given events after it was written, it is written again around its result.
TEST(SendReply, AReplyWrittenAheadIsTheFrameItWouldHaveBeen) {
  // A fresh outcome is made for each use because write_reply_ahead empties writtenResult.
  const auto outcome = [] {
    Outcome made = Outcome::success({{"a", 1}, {"z", "two"}});
    made.writtenResult["m"] = dump_json(json{1.5, -0.0, 2});
    return made;
  };
  RoutingFixture f;
  // The quote in the request id checks that both routes escape it alike. The id is part of the
  // finished frame, so the one given to write_reply_ahead must be the one later passed to
  // send_reply.
  send_reply(f.session, *f.one, f.snapshot(), "r\"1", outcome());
  Outcome ahead = outcome();
  write_reply_ahead(ahead, "r\"1");
  ASSERT_TRUE(ahead.replyFrame);
  EXPECT_TRUE(ahead.writtenResult.empty());
  send_reply(f.session, *f.one, f.snapshot(), "r\"1", ahead);
  ASSERT_EQ(f.one->texts.size(), 2u);
  EXPECT_EQ(f.one->texts[1], f.one->texts[0]);
  // Two replies were sent but a single one was shared, which shows that the ordinary route does
  // not use send_shared and that the prepared frame went out without being rebuilt.
  ASSERT_EQ(f.one->shared.size(), 1u);
  EXPECT_EQ(f.one->shared[0], ahead.replyFrame);

  const std::vector<Event> events = {Event{"geometry.changed", {{"bodyIds", {"bd:1"}}}}};
  Outcome late = outcome();
  write_reply_ahead(late, "r2");
  // The prepared frame has no events in it, so sending it as it stands would lose these.
  late.events = events;
  Outcome plain = outcome();
  plain.events = events;
  send_reply(f.session, *f.one, f.snapshot(), "r2", plain);
  send_reply(f.session, *f.one, f.snapshot(), "r2", late);
  ASSERT_EQ(f.one->texts.size(), 4u);
  EXPECT_EQ(f.one->texts[3], f.one->texts[2]);
  // One event frame from each of the two replies that carried events; the earlier replies had none
  // to pass on.
  EXPECT_EQ(f.two->frames.size(), 2u);

  // What carries events, or is no success, is left to the command thread.
  Outcome with_events = outcome();
  with_events.events = events;
  write_reply_ahead(with_events, "r3");
  EXPECT_FALSE(with_events.replyFrame);
  Outcome refused = refuse_no_document();
  write_reply_ahead(refused, "r4");
  EXPECT_FALSE(refused.replyFrame);
}

TEST(Selection, MergeModesAndPruning) {
  const std::vector<std::string> current = {"bd:1", "bd:2", "bd:1"};
  // Removing takes out every match but leaves other entries alone, so the repeated bd:1 survives
  // twice.
  EXPECT_EQ(merge_selection(current, {"bd:2", "bd:3"}, "remove"), (std::vector<std::string>{"bd:1", "bd:1"}));
  // Adding appends what is not yet present, once and in the order given: bd:2 is skipped and bd:3
  // goes in a single time. Duplicates already in the current list remain, whereas replace starts
  // afresh and drops repeats.
  EXPECT_EQ(merge_selection(current, {"bd:3", "bd:2", "bd:3"}, "add"),
            (std::vector<std::string>{"bd:1", "bd:2", "bd:1", "bd:3"}));
  EXPECT_EQ(merge_selection(current, {"bd:3", "bd:3"}, "replace"), (std::vector<std::string>{"bd:3"}));

  Session session;
  session.documents[0].selection = {"bd:1", "dp:1"};
  // The result tells whether the selection changed, so a second call on the emptied list returns
  // false. No slot is assigned to cl:1 in this test, and the call works on slot 0.
  EXPECT_TRUE(session.prune_selection("cl:1", false));  // no document: nothing stays
  EXPECT_TRUE(session.documents[0].selection.empty());
  EXPECT_FALSE(session.prune_selection("cl:1", true));  // already empty
  session.documents[0].document.emplace("Part", "mm");
  // A newly made document has no body bd:7, so that id is pruned while dp:1 stays.
  session.documents[0].selection = {"dp:1", "bd:7"};
  EXPECT_TRUE(session.prune_selection("cl:1", false));
  EXPECT_EQ(session.documents[0].selection, (std::vector<std::string>{"dp:1"}));
  EXPECT_EQ(selection_changed_event({"dp:1"}).to_json(), json({{"payload", {{"entityIds", {"dp:1"}}}}, {"type", "selection.changed"}}));
}

TEST(GroupArgument, TextOrEmpty) {
  EXPECT_EQ(group_argument({{"group", "g1"}}), "g1");
  // A group that is not text reads as no group instead of raising an error.
  EXPECT_EQ(group_argument({{"group", 5}}), "");
  EXPECT_EQ(group_argument(json::object()), "");
  EXPECT_EQ(group_schema()["default"], "");
  EXPECT_EQ(group_schema()["description"].get<std::string>().find("ADR"), std::string::npos);
}

}  // namespace
}  // namespace kelvo::bus
