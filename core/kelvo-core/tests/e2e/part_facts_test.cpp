// Part metadata, the parts list, intent notes and appearances end to end on the real kelvo-core:
// each written, read back, undone, and refused with its exact codes and texts, and each call that
// changes nothing leaving no step, no event and the revision as it was.
#include <gtest/gtest.h>

#include <string>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

// The piece may be more than one byte, so the count is of characters: "\xC3\xA9" taken 500 times
// is 500 characters but 1000 bytes. The length tests rely on that to tell a limit on characters
// from one on bytes.
std::string repeated(const std::string& piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// The event's payload without the document id every document's event carries.
json payload(const json& reply, std::size_t i = 0) {
  // A copy, so the erase leaves the caller's reply whole. An event must exist at i, since indexing
  // a const json does not check for a missing member; most callers assert the event types first
  // for that reason.
  json carried = reply["events"][i]["payload"];
  carried.erase("documentId");
  return carried;
}

// gtest builds a new fixture for each test, so SetUp runs again and every test begins on the
// document its own doc.new gave, with none of the bodies, components or steps of the test before.
class PartFacts : public CoreSession {
 protected:
  void SetUp() override {
    start(geometry_core_binary());
    ok("doc.new");
  }

  // Component definitions, then placements of them (component index, 1-based parent placement).
  json components(const std::vector<std::string>& names, const std::vector<std::pair<int, int>>& placements = {}) {
    // Started as an array because a default json is null: with no placements the command is still
    // sent an empty list. A parent of 0 means the top level, so {0, 0} puts the first component at
    // the top and {3, 2} puts the fourth under the second placement listed.
    json listed = json::array();
    for (const auto& [component, parent] : placements) listed.push_back({{"component", component}, {"parent", parent}});
    return result_of("assembly.test_components", {{"components", names}, {"placements", listed}});
  }
  json bom(const std::string& mode) { return result_of("query.bom", {{"mode", mode}}); }
};

TEST_F(PartFacts, DocumentMetadataIsWrittenOnceAndUndone) {
  // Read before the write, so that the test below can ask for exactly one more without knowing
  // what number a new document starts at.
  const std::uint64_t at = revision();
  // No entity is sent, so the record written is the document's own, and the reply and the event
  // both name it as null.
  const json reply = ok("doc.set_metadata", {{"fields", {{"partNumber", "PN-1"}}}});
  // The expected value stands in its own parentheses because the preprocessor would otherwise
  // split the braced list at its commas into extra macro arguments.
  EXPECT_EQ(reply["result"],
            (json{{"entity", nullptr}, {"metadata", {{"partNumber", "PN-1"}}}, {"changed", true}}));
  ASSERT_EQ(event_types(reply), std::vector<std::string>{"metadata.changed"});
  EXPECT_EQ(payload(reply), (json{{"entityId", nullptr}, {"metadata", {{"partNumber", "PN-1"}}}}));
  EXPECT_EQ(revision(), at + 1);
  EXPECT_EQ(last_step_label(), "Edit properties");

  // The same again, null for an empty field, false for an unset flag and an empty custom map:
  // nothing changes.
  for (const json& fields : {json{{"partNumber", "PN-1"}}, json{{"description", nullptr}},
                             json{{"excludeFromBom", false}}, json{{"custom", json::object()}}}) {
    // All four field sets fail on the same line, so the trace says which one it was.
    SCOPED_TRACE(fields.dump());
    EXPECT_EQ(unchanged_result("doc.set_metadata", {{"fields", fields}})["changed"], false);
  }
  // Stored exactly as sent: the spaces, and 500 two-byte characters.
  const std::string wide = repeated("\xC3\xA9", 500);
  // The part number is not sent here and is still in the record read back below: a call merges its
  // fields into the record and does not replace it. The 500 characters are exactly the limit, one
  // fewer than the refused text in MetadataRefusals.
  ok("doc.set_metadata", {{"fields", {{"description", "  M8 bracket "}, {"material", wide},
                                       {"custom", {{"finish", "anodised"}, {"supplier", "Misumi"}}}}}});
  EXPECT_EQ(result_of("query.metadata"),
            (json{{"entity", nullptr},
                  {"metadata", {{"partNumber", "PN-1"}, {"description", "  M8 bracket "}, {"material", wide},
                                {"custom", {{"finish", "anodised"}, {"supplier", "Misumi"}}}}}}));
  // Null removes, and the custom map merges key by key: finish goes, supplier stays though it is
  // not named, and material leaves the record altogether.
  ok("doc.set_metadata", {{"fields", {{"custom", {{"finish", nullptr}}}, {"material", nullptr}}}});
  EXPECT_EQ(result_of("query.metadata")["metadata"],
            (json{{"partNumber", "PN-1"}, {"description", "  M8 bracket "}, {"custom", {{"supplier", "Misumi"}}}}));

  const json undone = ok("doc.undo");
  EXPECT_NE(std::find(event_types(undone).begin(), event_types(undone).end(), "metadata.changed"),
            event_types(undone).end());
  // The undo takes back the last call as a whole, so the material that call removed is there again
  // at its full length.
  EXPECT_EQ(result_of("query.metadata")["metadata"]["material"], wide);
}

TEST_F(PartFacts, MetadataRefusals) {
  const json made = components({"Bracket"}, {{0, 0}});
  json full = json::object();
  // Counting from 100 gives the keys k100 to k163, which fills the custom map to its cap of 64.
  for (int i = 0; i < 64; ++i) full["k" + std::to_string(100 + i)] = "v";
  ok("doc.set_metadata", {{"fields", {{"custom", full}}}});
  // A record at the cap takes a call that removes one key and adds another.
  ok("doc.set_metadata", {{"fields", {{"custom", {{"k100", nullptr}, {"new", "v"}}}}}});
  // One character over the limit but 1002 bytes, so the count of 501 in the refusal shows that
  // characters are counted.
  const std::string long_text = repeated("\xC3\xA9", 501);
  // A row holds a label, the arguments, the code and the message id, then where given the message
  // arguments, the ids and the hint id. The custom map is full throughout, which fixes an order of
  // checks: the key of 121 characters and the tab key would each be a 65th key too, yet they are
  // refused for the key itself, so a key is checked before the count.
  expect_refusals(
      "doc.set_metadata",
      {
          {"nothing named", {{"fields", json::object()}}, "INVALID_ARGUMENT", "metadata.fields_names_nothing_set", json::object()},
          {"501 characters", {{"fields", {{"revision", long_text}}}}, "INVALID_ARGUMENT", "metadata.field_too_long",
           {{"key", "revision"}, {"count", 501}, {"limit", 500}}},
          {"a tab", {{"fields", {{"partNumber", "\t"}}}}, "INVALID_ARGUMENT", "metadata.field_not_showable",
           {{"key", "partNumber"}}},
          {"spaces only", {{"fields", {{"material", "   "}}}}, "INVALID_ARGUMENT", "metadata.field_not_showable",
           {{"key", "material"}}},
          {"a number", {{"fields", {{"description", 4}}}}, "INVALID_ARGUMENT", "metadata.field_not_string",
           {{"key", "description"}}},
          {"flag as a string", {{"fields", {{"excludeFromBom", "true"}}}}, "INVALID_ARGUMENT",
           "metadata.excludefrombom_boolean"},
          {"custom a text", {{"fields", {{"custom", "x"}}}}, "INVALID_ARGUMENT", "metadata.custom_object",
           {{"example", "{\"supplier\": \"Misumi\"}"}}},
          {"a 65th key", {{"fields", {{"custom", {{"another", "v"}}}}}}, "INVALID_ARGUMENT",
           "metadata.custom_too_many_keys", {{"count", 65}, {"limit", 64}}},
          {"a key of 121", {{"fields", {{"custom", {{repeated("k", 121), "v"}}}}}}, "INVALID_ARGUMENT",
           "metadata.custom_key_too_long", {{"count", 121}, {"limit", 120}}},
          {"a key that is a tab", {{"fields", {{"custom", {{"\t", "v"}}}}}}, "INVALID_ARGUMENT",
           "metadata.custom_names_key_heading", json::object()},
          {"a value that is a number", {{"fields", {{"custom", {{"new", 3}}}}}}, "INVALID_ARGUMENT",
           "metadata.custom_value_not_string", {{"key", "new"}}},
          {"a value with a line break", {{"fields", {{"custom", {{"new", "a\nb"}}}}}}, "INVALID_ARGUMENT",
           "metadata.custom_value_not_showable", {{"key", "new"}}, nullptr, "metadata.field_not_showable.hint"},
          {"a long value", {{"fields", {{"custom", {{"new", repeated("v", 501)}}}}}}, "INVALID_ARGUMENT",
           "metadata.custom_value_too_long", {{"key", "new"}, {"count", 501}, {"limit", 500}}, nullptr,
           "metadata.field_too_long.hint"},
          // Fields are read in a fixed order whatever the order sent: partNumber before revision.
          {"first in order", {{"fields", {{"revision", 1}, {"partNumber", 2}}}}, "INVALID_ARGUMENT",
           "metadata.field_not_string", {{"key", "partNumber"}}},
          {"the document's id", {{"entity", "doc:1"}, {"fields", {{"revision", "B"}}}}, "INVALID_ARGUMENT",
           "metadata.kind_no_record", nullptr, {"doc:1"}},
          {"no such placement", {{"entity", "oc:99"}, {"fields", {{"revision", "B"}}}}, "UNKNOWN_ENTITY",
           "entity.none_called", {{"id", "oc:99"}}, {"oc:99"}, "entity.none_called.hint_metadata"},
          {"no such component", {{"entity", "cp:99"}, {"fields", {{"revision", "B"}}}}, "UNKNOWN_ENTITY",
           "entity.unknown_component", {{"id", "cp:99"}}, {"cp:99"}},
          {"not an id", {{"entity", ""}, {"fields", {{"revision", "B"}}}}, "INVALID_ARGUMENT",
           "metadata.entity_not_entity_id", {{"id", ""}}, {""}},
      });
  // Checked apart from the table because the message is compared in full, with the id the core
  // gave this placement, and because one of its arguments is nested.
  const std::string placement = made["placementIds"][0];
  const json error = refused_unchanged("doc.set_metadata", {{"entity", placement}, {"fields", {{"revision", "B"}}}});
  EXPECT_EQ(error["messageId"], "metadata.kind_no_record");
  EXPECT_EQ(error["message"], placement + " is an occurrence, which carries no metadata record of its own.");
  // The kind is passed as a message with an id of its own, not as bare text, so the test looks
  // inside it.
  EXPECT_EQ(error["messageArgs"]["kind"]["messageId"], "entity_kind.occurrence");
  // Reading is refused with the same message id as writing, so a placement does not pass for an
  // entity whose record is merely empty.
  EXPECT_EQ(error_of("query.metadata", {{"entity", placement}})["messageId"], "metadata.kind_no_record");
}

TEST_F(PartFacts, ComponentRecordsAndTheirLabels) {
  const std::string bracket = components({"Bracket"})["componentIds"][0];
  // A component nobody has described reads as an empty object, not as null or a refusal.
  EXPECT_EQ(result_of("query.metadata", {{"entity", bracket}}), (json{{"entity", bracket}, {"metadata", json::object()}}));
  const json reply = ok("doc.set_metadata", {{"entity", bracket}, {"fields", {{"revision", "B"}, {"excludeFromBom", true}}}});
  EXPECT_EQ(reply["result"]["entity"], bracket);
  EXPECT_EQ(payload(reply),
            (json{{"entityId", bracket}, {"metadata", {{"revision", "B"}, {"excludeFromBom", true}}}}));
  // The label uses the component's name where the reply and the event use its id; the document's
  // own record gets the plain "Edit properties".
  EXPECT_EQ(last_step_label(), "Edit properties of Bracket");
  // null and false both clear the flag, which then leaves the record's form.
  ok("doc.set_metadata", {{"entity", bracket}, {"fields", {{"excludeFromBom", nullptr}}}});
  EXPECT_EQ(result_of("query.metadata", {{"entity", bracket}})["metadata"], (json{{"revision", "B"}}));
  // The document's record is still empty after the component's was written twice: the two are kept
  // apart.
  EXPECT_EQ(result_of("query.metadata")["metadata"], json::object());
}

// S placed twice at the top, P twice under each placement of S, A placed nowhere, B once at the top
// and twice under the second S.
TEST_F(PartFacts, PartsListCountsPlacementsAndPassesExcludedLevelsThrough) {
  // With no components both lists are still present and empty, so a reader need not test for
  // missing members.
  EXPECT_EQ(bom("partsOnly"), (json{{"mode", "partsOnly"}, {"rows", json::array()}, {"excluded", json::array()}}));
  EXPECT_EQ(bom("structured")["rows"], json::array());
  // Numbered from 1 in the order listed, placements 1 and 2 are S, 3 and 4 are P under the first
  // S, 5 and 6 are P under the second, 7 is B at the top, and 8 and 9 are B under the second S.
  const json made = components({"S", "P", "A", "B"}, {{0, 0}, {0, 0}, {1, 1}, {1, 1}, {1, 2}, {1, 2}, {3, 0}, {3, 2}, {3, 2}});
  const std::string s = made["componentIds"][0], p = made["componentIds"][1], a = made["componentIds"][2],
                    b = made["componentIds"][3];
  const auto row = [](const std::string& id, const char* name, int item, int quantity) {
    return json{{"component", id}, {"item", item}, {"name", name}, {"quantity", quantity}, {"metadata", json::object()}};
  };
  const auto with_children = [](json r, json children) {
    r["children"] = std::move(children);
    return r;
  };
  // The flat list has one row per component in the order they were defined, counted over every
  // level: P is 2 + 2 = 4 and B is 1 + 2 = 3. A is placed nowhere and keeps its row with 0.
  // Sending no mode gives these flat rows.
  EXPECT_EQ(result_of("query.bom")["rows"],
            (json{row(s, "S", 1, 2), row(p, "P", 2, 4), row(a, "A", 3, 0), row(b, "B", 4, 3)}));
  // Quantities under S are totals over both its placements, not per S: P is 4 and B is 2, and the
  // B at the top is a row of its own with 1. Item numbers are those of the flat list, so B is 4 in
  // both places and the top level runs 1, 3, 4.
  EXPECT_EQ(bom("structured")["rows"],
            (json{with_children(row(s, "S", 1, 2), {with_children(row(p, "P", 2, 4), json::array()),
                                                     with_children(row(b, "B", 4, 2), json::array())}),
                  with_children(row(a, "A", 3, 0), json::array()), with_children(row(b, "B", 4, 1), json::array())}));

  // Excluding S removes its row but not what is inside it. P and B rise to the top level, where
  // the two B rows become one of 2 + 1 = 3, and the items are numbered again from 1 without a gap.
  ok("doc.set_metadata", {{"entity", s}, {"fields", {{"excludeFromBom", true}}}});
  // The outermost braces make an array holding one object; with one pair fewer this would be the
  // object itself and would not compare equal.
  const json excluded = {{{"component", s}, {"name", "S"}}};
  const json flat = bom("partsOnly");
  EXPECT_EQ(flat["rows"], (json{row(p, "P", 1, 4), row(a, "A", 2, 0), row(b, "B", 3, 3)}));
  EXPECT_EQ(flat["excluded"], excluded);
  const json tree = bom("structured");
  EXPECT_EQ(tree["rows"], (json{with_children(row(p, "P", 1, 4), json::array()),
                                with_children(row(a, "A", 2, 0), json::array()),
                                with_children(row(b, "B", 3, 3), json::array())}));
  EXPECT_EQ(tree["excluded"], excluded);

  // Mode names count case, and a wrong one is stopped by the schema, hence the schema's code and
  // not INVALID_ARGUMENT.
  EXPECT_EQ(error_of("query.bom", {{"mode", "Structured"}})["code"], "SCHEMA_VALIDATION_FAILED");
}

TEST_F(PartFacts, AppearancesOfBodiesFacesAndPlacementsAreOneStep) {
  const std::string body = result_of("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}})["bodyId"];
  // A face id carries the number of its body: dropping the three characters of "bd:" turns bd:7
  // into fc:7.4.
  const std::string face = "fc:" + body.substr(3) + ".4";
  const std::string placement = components({"Wheel"}, {{0, 0}})["placementIds"][0];
  const json red = {{"color", {{"r", 1}, {"g", 0}, {"b", 0}}}};
  const json three = {body, face, placement};
  const json reply = ok("doc.set_appearance", {{"entities", three}, {"appearance", red}});
  EXPECT_EQ(reply["result"], (json{{"entities", three}, {"appearance", red}, {"changed", three}}));
  // The channels were sent as integers. The comparison above cannot tell 1 from 1.0, because json
  // numbers compare by value across types, so the stored type needs a check of its own.
  EXPECT_TRUE(reply["result"]["appearance"]["color"]["r"].is_number_float());
  ASSERT_EQ(event_types(reply), std::vector<std::string>{"appearance.changed"});
  EXPECT_EQ(payload(reply), (json{{"entityIds", three}}));
  EXPECT_EQ(last_step_label(), "Set appearance");

  // The body keeps its colour and only the face changes: one step naming the face alone.
  const json blue = {{"color", {{"r", 0}, {"g", 0}, {"b", 0.5}}}};
  const std::size_t steps = history_steps();
  // Red on a body that is already red: the call succeeds, but lists nothing as changed and adds no
  // step. The next call does change both entities, so the two calls together add one step to the
  // count taken before them.
  EXPECT_EQ(result_of("doc.set_appearance", {{"entities", {body}}, {"appearance", red}})["changed"], json::array());
  EXPECT_EQ(result_of("doc.set_appearance", {{"entities", {body, face}}, {"appearance", blue}})["changed"],
            (json{body, face}));
  EXPECT_EQ(history_steps(), steps + 1);
  ok("doc.undo");
  // The first undo took back the blue and this one takes back the red, so its event names all
  // three entities, as the step it undoes did.
  const json undone = ok("doc.undo");
  ASSERT_EQ(event_types(undone).back(), "appearance.changed");
  EXPECT_EQ(undone["events"].back()["payload"]["entityIds"], three);
  // Every appearance is gone again: clearing changes nothing, records nothing, sends nothing.
  EXPECT_EQ(unchanged_result("doc.set_appearance", {{"entities", three}, {"appearance", nullptr}})["changed"],
            json::array());
  // The redo is still there after the clearing call above, because a call that records no step
  // leaves the history alone. It brings the red back, so that the next clearing has something to
  // remove.
  ok("doc.redo");
  const json cleared = ok("doc.set_appearance", {{"entities", three}, {"appearance", nullptr}});
  EXPECT_EQ(cleared["result"]["appearance"], nullptr);
  EXPECT_EQ(cleared["result"]["changed"], three);
  // A null appearance goes through the same command but gets its own label.
  EXPECT_EQ(last_step_label(), "Clear appearance");

  const std::string sketch = result_of("sketch.new", {{"plane", "XY"}})["sketchId"];
  // Both arguments are json, so a braced {body} arrives as an array of one id and {body, "x"} as
  // an array of two.
  const auto paint = [&](json entities, json appearance) {
    return json{{"entities", std::move(entities)}, {"appearance", std::move(appearance)}};
  };
  const auto colour = [](json channels) { return json{{"color", std::move(channels)}}; };
  // Some rows fix the order of checks. With r at 2 beside an unknown "alpha", and g and b missing,
  // r is what is reported; an unknown channel is reported once r, g and b are all good. The range
  // has no tolerance, as 1.0000001 is refused, and true is not taken for 1.
  expect_refusals(
      "doc.set_appearance",
      {
          {"a text", paint({body}, "#ff0000"), "INVALID_ARGUMENT", "appearance.not_object", json::object(), json::array()},
          {"colour spelled the other way", paint({body}, {{"colour", red["color"]}}), "INVALID_ARGUMENT",
           "appearance.field_unknown", {{"key", "colour"}}},
          {"no colour", paint({body}, json::object()), "INVALID_ARGUMENT", "appearance.color_not_object"},
          {"r out of range before alpha", paint({body}, colour({{"r", 2}, {"alpha", 1}})), "INVALID_ARGUMENT",
           "appearance.channel_out_of_range", {{"channel", "r"}}, nullptr, "materials.channel_out_of_range.hint"},
          {"just over one", paint({body}, colour({{"r", 1.0000001}, {"g", 0}, {"b", 0}})), "INVALID_ARGUMENT",
           "appearance.channel_out_of_range", {{"channel", "r"}}, nullptr, "materials.channel_out_of_range.hint"},
          {"a boolean channel", paint({body}, colour({{"r", true}, {"g", 0}, {"b", 0}})), "INVALID_ARGUMENT",
           "appearance.channel_not_number", {{"channel", "r"}}},
          {"b missing", paint({body}, colour({{"r", 0.5}, {"g", 0.5}})), "INVALID_ARGUMENT",
           "appearance.channel_not_number", {{"channel", "b"}}},
          {"an alpha", paint({body}, colour({{"r", 0.5}, {"g", 0.5}, {"b", 0.5}, {"a", 1}})), "INVALID_ARGUMENT",
           "appearance.channel_unknown", {{"key", "a"}}},
          {"not an id", paint({body, "x"}, red), "INVALID_ARGUMENT", "sketch.entities_contains_entity_id",
           {{"text", "x"}}, {"x"}, "appearance.entities_contains_entity_id.hint"},
          {"no such body", paint({"bd:99"}, red), "UNKNOWN_ENTITY", "entity.unknown_body", {{"id", "bd:99"}}, {"bd:99"},
           "entity.unknown_body.hint_requery"},
          {"no such face", paint({"fc:99.1"}, red), "UNKNOWN_ENTITY", "entity.unknown_face", {{"id", "fc:99.1"}},
           {"fc:99.1"}},
          {"no such placement", paint({"oc:99"}, red), "UNKNOWN_ENTITY", "entity.unknown_component_placement",
           {{"id", "oc:99"}}, {"oc:99"}},
          {"named twice", paint({body, body}, red), "INVALID_ARGUMENT", "appearance.entities_named_twice",
           {{"id", body}}, {body}},
      });
  // The hint is the material command's own, word for word: one answer to one mistake.
  const json over = refused_unchanged("doc.set_appearance", paint({body}, colour({{"r", 2}, {"g", 0}, {"b", 0}})));
  EXPECT_EQ(over["hint"],
            "Colour channels are fractions between 0 and 1 inclusive - divide a 0-255 byte by 255 before sending it.");
  // A sketch that exists, so the refusal is about its kind and not about an unknown id. It stands
  // outside the table to compare the sentence with the id in it.
  const json error = refused_unchanged("doc.set_appearance", paint({sketch}, red));
  EXPECT_EQ(error["messageId"], "appearance.kind_no_appearance");
  EXPECT_EQ(error["message"], sketch + " is a sketch, which has no appearance of its own.");
}

// The intent member of the feature `id` as query.features shows it to `on`.
json feature_intent(const json& features, const std::string& id) {
  for (const json& row : features["features"]) {
    // A feature without a note has no intent member, and indexing a const json by a missing key is
    // not allowed, so value() supplies null instead.
    if (row["featureId"] == id) return row.value("intent", json());
  }
  // Null is also the answer for a feature without a note, so a missing feature is recorded as a
  // failure of its own. The fatal gtest macros return void and cannot be used in a function that
  // returns a value.
  ADD_FAILURE() << "no feature " << id << " in " << features;
  return nullptr;
}

TEST_F(PartFacts, FeatureNotesAreStampedAttributedAndReportedStale) {
  // Sent before the note is written, since the kind and name given here are what the note is later
  // shown to be written by.
  ok("core.identify", {{"kind", "ai"}, {"name", "assistant"}});
  const std::string kept = result_of("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}})["bodyId"];
  const json second = result_of("body.box", {{"width", 4}, {"depth", 4}, {"height", 20}});
  const std::string tool = second["bodyId"], feature = second["featureId"];
  const std::uint64_t at = revision();
  // The body is named twice on purpose: the stored note lists it once.
  const json reply = ok("feature.set_intent", {{"feature", feature}, {"intent", "clears the bearing"}, {"entities", {tool, tool}}});
  // Kept whole for the comparisons below, because the time in its "at" member cannot be known
  // beforehand.
  const json note = reply["result"]["intent"];
  EXPECT_EQ(reply["result"]["featureId"], feature);
  EXPECT_EQ(note["note"], "clears the bearing");
  EXPECT_EQ(note["entities"], (json{tool}));
  ASSERT_EQ(event_types(reply), std::vector<std::string>{"feature.intent_changed"});
  EXPECT_EQ(payload(reply), (json{{"featureIds", {feature}}}));
  EXPECT_EQ(last_step_label(), "Note on " + feature);
  // A note changes no geometry, so the revision stays.
  EXPECT_EQ(revision(), at);

  // The same sentence and ids again: nothing recorded, the first stamp kept.
  EXPECT_EQ(unchanged_result("feature.set_intent", {{"feature", feature}, {"intent", "clears the bearing"}, {"entities", {tool}}})["intent"],
            note);
  // query.features shows more than the reply did: who wrote the note, and for each entity whether
  // it is still alive, so entities are objects here and plain ids in the reply.
  const json mine = feature_intent(result_of("query.features"), feature);
  EXPECT_EQ(mine["mine"], true);
  EXPECT_EQ(mine["authorKind"], "ai");
  EXPECT_EQ(mine["authorName"], "assistant");
  EXPECT_EQ(mine["at"], note["at"]);
  EXPECT_EQ(mine["entities"], (json{{{"entityId", tool}, {"alive", true}}}));
  EXPECT_EQ(mine["stale"], false);
  auto other = core->connect();
  // The same note read over a second connection is not "mine": that member depends on who asks,
  // while the note stays the same.
  EXPECT_EQ(feature_intent(ok(*other, "query.features")["result"], feature)["mine"], false);

  // The body the note names is joined into the other and leaves the document.
  ok("feature.combine", {{"target", kept}, {"tools", {tool}}, {"operation", "join"}});
  const json stale = feature_intent(result_of("query.features"), feature);
  EXPECT_EQ(stale["entities"], (json{{{"entityId", tool}, {"alive", false}}}));
  EXPECT_EQ(stale["stale"], true);

  // Saved and opened again: the same date and author, and no longer this connection's.
  const std::string path = (core->dir / "noted.kelvo").string();
  ok("doc.save", {{"path", path}});
  // A new document in between, so that what is read after the open comes from the file and not
  // from the document still held.
  ok("doc.new");
  ok("doc.open", {{"path", path}});
  const json reopened = feature_intent(result_of("query.features"), feature);
  EXPECT_EQ(reopened["at"], note["at"]);
  EXPECT_EQ(reopened["authorKind"], "ai");
  EXPECT_EQ(reopened["authorName"], "assistant");
  // The asking connection is the one that wrote the note, and the kind and name still match, yet
  // it is not "mine" once the document has been opened from a file.
  EXPECT_EQ(reopened["mine"], false);

  // The feature is found by the id it had before the save, so feature ids hold across saving and
  // opening.
  const json cleared = ok("feature.set_intent", {{"feature", feature}, {"intent", nullptr}});
  EXPECT_EQ(cleared["result"]["intent"], nullptr);
  EXPECT_EQ(last_step_label(), "Clear note");
  const json undone = ok("doc.undo");
  EXPECT_EQ(undone["events"].back()["payload"]["featureIds"], (json{feature}));
  // Undoing the clearing brings the old sentence back, and the event names the feature whose note
  // returned.
  EXPECT_EQ(feature_intent(result_of("query.features"), feature)["note"], "clears the bearing");
}

TEST_F(PartFacts, NoteRefusals) {
  const json box = result_of("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
  const std::string feature = box["featureId"], body = box["bodyId"];
  const std::string wide = repeated("\xC3\xA9", 2000);
  // 2000 characters in 4000 bytes is accepted: the limit itself is allowed, and it counts
  // characters.
  ok("feature.set_intent", {{"feature", feature}, {"intent", wide}});
  // A no-break space alone counts as a note, while the rows below refuse plain spaces, tabs,
  // carriage returns and line feeds as empty.
  ok("feature.set_intent", {{"feature", feature}, {"intent", "\xC2\xA0"}});
  std::vector<std::string> many;
  // The same body 33 times. Repeats are folded when a note is stored, but the schema refuses the
  // list by its length before that could bring it down to one.
  for (int i = 0; i < 33; ++i) many.push_back(body);
  // Emptiness is judged before length: 3000 spaces are over the limit of 2000 and are still
  // refused as empty. Entities beside a null intent are refused even as an empty list. A body's id
  // and the word "wall" get the same message, but only the body's id is listed among the ids.
  expect_refusals(
      "feature.set_intent",
      {
          {"null beside entities", {{"feature", feature}, {"intent", nullptr}, {"entities", json::array()}},
           "INVALID_ARGUMENT", "intent.entities_sent_beside_intent", json::object()},
          {"spaces only", {{"feature", feature}, {"intent", repeated(" ", 3000)}}, "INVALID_ARGUMENT", "intent.intent_empty"},
          {"tabs and line feeds", {{"feature", feature}, {"intent", " \t\n\r"}}, "INVALID_ARGUMENT", "intent.intent_empty"},
          {"2001 characters", {{"feature", feature}, {"intent", wide + "\xC3\xA9"}}, "INVALID_ARGUMENT",
           "intent.intent_characters_most_note", {{"count", 2001}, {"limit", 2000}}},
          {"a number", {{"feature", feature}, {"intent", 3}}, "INVALID_ARGUMENT", "intent.intent_sentence"},
          {"a body for a feature", {{"feature", body}, {"intent", "x"}}, "INVALID_ARGUMENT",
           "intent.feature_not_feature_id", {{"id", body}}, {body}},
          {"no id at all", {{"feature", "wall"}, {"intent", "x"}}, "INVALID_ARGUMENT", "intent.feature_not_feature_id",
           {{"id", "wall"}}, json::array()},
          {"no such feature", {{"feature", "ft:99"}, {"intent", "x"}}, "UNKNOWN_ENTITY",
           "intent.feature_document_timeline", {{"id", "ft:99"}}, {"ft:99"}},
          {"an entity that is no id", {{"feature", feature}, {"intent", "x"}, {"entities", {"nope"}}}, "INVALID_ARGUMENT",
           "provenance.entity_id", {{"id", "nope"}}, nullptr, "provenance.entity_id.hint_3"},
          {"an entity not held", {{"feature", feature}, {"intent", "x"}, {"entities", {"bd:99"}}}, "UNKNOWN_ENTITY",
           "intent.document_holds_note_about", {{"id", "bd:99"}}, {"bd:99"}},
          {"33 entities", {{"feature", feature}, {"intent", "x"}, {"entities", many}}, "SCHEMA_VALIDATION_FAILED"},
      });

  // Parameters are named in the note commands by their name, not by an id, so the reply, the event
  // and the label all carry "wall".
  ok("param.create", {{"name", "wall"}, {"expression", "3"}});
  const json noted = ok("param.set_intent", {{"parameter", "wall"}, {"intent", "0.4 mm nozzle"}});
  EXPECT_EQ(noted["result"]["parameterName"], "wall");
  EXPECT_EQ(payload(noted), (json{{"parameterNames", {"wall"}}}));
  EXPECT_EQ(last_step_label(), "Note on wall");
  EXPECT_EQ(result_of("query.parameters")["parameters"][0]["intent"]["note"], "0.4 mm nozzle");
  // "Wall" is unknown beside the existing "wall", so names are matched with their case. The blank
  // note shares its message with the feature command but has a hint of its own.
  expect_refusals("param.set_intent",
                  {
                      {"case counts", {{"parameter", "Wall"}, {"intent", "x"}}, "INVALID_ARGUMENT",
                       "parameter_refusal.unknown", {{"name", "Wall"}}},
                      {"blank", {{"parameter", "wall"}, {"intent", ""}}, "INVALID_ARGUMENT", "intent.intent_empty",
                       json::object(), nullptr, "intent.intent_empty.hint_2"},
                  });
  // The refused calls recorded no step, so a single undo reaches the note.
  const json undone = ok("doc.undo");
  EXPECT_EQ(undone["events"].back()["payload"]["parameterNames"], (json{"wall"}));
  // The member is gone altogether, not left as null, just as it was before the note.
  EXPECT_FALSE(result_of("query.parameters")["parameters"][0].contains("intent"));
}

}  // namespace
}  // namespace kelvo
