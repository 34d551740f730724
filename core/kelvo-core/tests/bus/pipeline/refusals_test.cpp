/*
 * Checks what a refusal carries once it is built: the wire code, the message, the hint, the ids
 * behind those texts and the entities. The tests hand-build an input, such as a document slot, a
 * kernel error, a body or a sketch error, pass it to one of the refusal functions, and compare the
 * fields of the resulting Error or its to_json() form. A function that finds nothing to refuse
 * returns an empty optional, so several tests check both the silent path and the refusing one. A
 * text and its id are checked together, because an id goes out only while the text is still what
 * its template renders.
 */
#include <gtest/gtest.h>

#include "bus/command/connection.hpp"
#include "bus/command/context.hpp"
#include "bus/command/refusals.hpp"
#include "bus/session/session.hpp"
#include "fake_connection.hpp"
#include "kernel/kernel_error.hpp"
#include "sketch/sketch.hpp"
#include "sketch/sketch_error.hpp"

namespace kelvo::bus {
namespace {

// The second argument is the id as the caller sent it, the third the body that id belongs to. Only
// the body is looked up: fc:1.3 raises no refusal here because bd:1 exists.
TEST(UnknownBodyRefusal, NamesTheIdSentAndTheBodyItBelongsTo) {
  DocumentSlot slot;
  slot.document.emplace("Part", "mm");
  doc::BodyDraft draft;
  draft.shape_text = "box";
  // The first body created in a new document becomes bd:1, which the two checks below rely on.
  slot.document->create_body(std::move(draft));
  EXPECT_FALSE(unknown_body_refusal(slot, "bd:1", "bd:1"));
  EXPECT_FALSE(unknown_body_refusal(slot, "fc:1.3", "bd:1"));

  // The message and its argument name the body, bd:7, while entities holds the id that was sent
  // first and then the body.
  const std::optional<Outcome> gone = unknown_body_refusal(slot, "fc:7.3", "bd:7");
  ASSERT_TRUE(gone);
  EXPECT_EQ(wire_code(gone->error.code), "UNKNOWN_ENTITY");
  EXPECT_EQ(gone->error.message, "No body bd:7 exists in this document.");
  EXPECT_EQ(gone->error.hint, "Call query.tree for the bodies that do.");
  EXPECT_EQ(gone->error.to_json()["messageId"], "entity.unknown_body");
  EXPECT_EQ(gone->error.to_json()["hintId"], "entity.unknown_body.hint");
  EXPECT_EQ(gone->error.messageArgs, json({{"id", "bd:7"}}));
  EXPECT_EQ(gone->error.entities, (std::vector<std::string>{"fc:7.3", "bd:7"}));
  // A slot that holds no document gives the same kind of answer, a refusal, so the lookup has to
  // cope with an empty slot.
  EXPECT_TRUE(unknown_body_refusal(DocumentSlot{}, "bd:1", "bd:1"));
}

TEST(KernelRefusal, KindChoosesCodeAndHint) {
  kernel::KernelError invalid;
  invalid.kind = kernel::KernelError::Kind::invalid_argument;
  // set() keeps the template id and arguments and also renders the text: {radius} is replaced by
  // the string "0.001", giving "The radius 0.001 is too small."
  invalid.set("kernel.too_small", "The radius {radius} is too small.", {{"radius", "0.001"}});
  Error error = refuse_kernel_error(invalid).error;
  EXPECT_EQ(wire_code(error.code), "INVALID_ARGUMENT");
  EXPECT_EQ(error.message, "The radius 0.001 is too small.");
  EXPECT_EQ(error.hintMark->id, "kernel.invalid_argument.hint");
  EXPECT_EQ(error.to_json()["messageId"], "kernel.too_small");
  EXPECT_EQ(error.to_json()["messageArgs"], json({{"radius", "0.001"}}));

  kernel::KernelError failed;
  // The kind is left at its default here, and that default maps to KERNEL_OP_FAILED and the
  // kernel.failed hint.
  failed.set("kernel.x", "Boolean failed");
  failed.message += " (more)";  // rewritten after it was set
  error = refuse_kernel_error(failed).error;
  EXPECT_EQ(wire_code(error.code), "KERNEL_OP_FAILED");
  EXPECT_EQ(error.message, "Boolean failed (more)");
  json wire = error.to_json();
  EXPECT_EQ(wire["hintId"], "kernel.failed.hint");
  // The message is no longer what kernel.x renders, so its id and arguments are dropped; a reader
  // that rendered the template again would lose " (more)". The hint was not touched and keeps its
  // id.
  EXPECT_FALSE(wire.contains("messageId"));
  EXPECT_FALSE(wire.contains("messageArgs"));

  // Only the plain text is filled in, without set(), and it must come through unchanged even
  // though it starts with a digit.
  kernel::KernelError digit;
  digit.message = "3 faces failed";
  EXPECT_EQ(refuse_kernel_error(digit).error.message, "3 faces failed");

  // The _with form lets the caller choose the code, hint and entities, which replace what the kind
  // of the kernel error would have chosen.
  Error precise = refuse_kernel_error_with(failed, ErrorCode::result_invalid, {"x.hint", "Do less."}, {"bd:1"}).error;
  EXPECT_EQ(wire_code(precise.code), "RESULT_INVALID");
  EXPECT_EQ(precise.hint, "Do less.");
  EXPECT_EQ(precise.entities, std::vector<std::string>{"bd:1"});
}

// Builds a body by hand with only the fields these refusals need. The id is derived from the
// number, so body_of(4, "mesh") is bd:4.
doc::Body body_of(std::uint64_t number, std::string representation) {
  doc::Body body;
  body.number = number;
  body.id = "bd:" + std::to_string(number);
  body.representation = std::move(representation);
  return body;
}

TEST(NotExact, HintByRepresentation) {
  // The select part picks its branch by the body's representation: "mesh" gives "mesh", and a
  // value without a branch of its own falls to "other", which renders as "x".
  const MessageTemplate message{"t.not_exact", "{id} is a {representation, select, mesh {mesh} other {x}} body."};
  EXPECT_EQ(refuse_not_exact(body_of(4, "mesh"), message, json::object()).error.hint,
            "Convert it to a brep first; a mesh body is not exact geometry for this to act on.");
  EXPECT_EQ(refuse_not_exact(body_of(4, "field"), message, json::object()).error.hintMark->id, "not_exact_hint.field");
  // The body supplies id and representation itself, and its id wins over an argument of the same
  // name: the text says bd:4, not "ignored". "subdiv" has no branch, hence "a x body".
  Error error = refuse_not_exact(body_of(4, "subdiv"), message, {{"id", "ignored"}}).error;
  EXPECT_EQ(error.hintMark->id, "not_exact_hint.subdiv");
  EXPECT_EQ(error.message, "bd:4 is a x body.");
  EXPECT_EQ(error.entities, std::vector<std::string>{"bd:4"});
}

using test::FakeConnection;

TEST(UntaughtBody, FirstUntaughtBodyInTheWalkIsRefused) {
  Session session;
  FakeConnection connection;
  Context context;
  context.session = &session;
  context.connection = &connection;
  // Ids are found at any depth reached here: bd:2 sits in a list inside an object. bd:1 is a brep
  // and passes, and bd:2 comes before bd:3 whether the keys are walked sorted or as written, so
  // bd:2 is the one named.
  context.args = {{"b", {{"deep", {"x", "bd:2"}}}}, {"a", "bd:1"}, {"c", "bd:3"}};
  EXPECT_FALSE(refuse_untaught_body("feature.fillet", Representations::exact, context));  // no document: the handler decides

  doc::Document& document = session.documents[0].document.emplace("Part", "mm");
  for (doc::Body body : {body_of(1, "brep"), body_of(2, "mesh"), body_of(3, "subdiv")}) document.bodies().put(body);
  std::optional<Outcome> refusal = refuse_untaught_body("feature.fillet", Representations::exact, context);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->error.message,
            "bd:2 is a mesh body - it holds no exact faces or edges. feature.fillet acts on exact faces and edges, "
            "and has not been taught to act on mesh bodies.");
  EXPECT_EQ(refusal->error.hintMark->id, "not_exact_hint.other");

  // None of these is refused: "bd:" has no number, "bd:02" is not the spelling of bd:2, bd:1 is a
  // brep, and fc:2.1 is a face id, which this check passes over even though body 2 is a mesh.
  context.args = {{"ids", {"bd:", "fc:2.1", "bd:1", "bd:02"}}};
  EXPECT_FALSE(refuse_untaught_body("feature.fillet", Representations::exact, context));
  // The same mesh body passes when the command accepts meshes, so the outcome depends on the
  // accepted set and not on the body alone.
  context.args = {{"id", "bd:2"}};
  EXPECT_FALSE(refuse_untaught_body("export.stl", Representations::mesh, context));
}

// The expected kind is read from the wording of the message and the kind sent from the prefix of
// the id. If either cannot be read, or the two agree, the error stays as it was.
TEST(WrongKind, RewritesOnlyIdsOfAnotherKind) {
  struct Case {
    const char* name;
    const char* text;
    std::string id;
    const char* code;       // after the rewrite
    const char* message_id;  // after the rewrite; empty when unchanged
  } cases[] = {
      {"face for body", "No body {id} exists in this document.", "fc:1.2", "INVALID_ARGUMENT", "wrong_kind.other_kind"},
      {"unknown body", "No body {id} exists in this document.", "bd:9", "UNKNOWN_ENTITY", ""},
      {"placement word", "There is no component placement {id} in this document.", "oc:9", "UNKNOWN_ENTITY", ""},
      {"not an id", "No body {id} exists in this document.", "wat", "UNKNOWN_ENTITY", ""},
      {"empty id", "No body {id} exists in this document.", "", "INVALID_ARGUMENT", "wrong_kind.empty"},
      {"four words", "No very long plain phrase {id} here.", "fc:1.2", "UNKNOWN_ENTITY", ""},
      {"capital", "No Body {id} here.", "fc:1.2", "UNKNOWN_ENTITY", ""},
      {"thing", "No such thing {id} here.", "fc:1.2", "UNKNOWN_ENTITY", ""},
      {"other prefix", "Missing body {id}.", "fc:1.2", "UNKNOWN_ENTITY", ""},
  };
  for (const Case& c : cases) {
    Error error = make_error_with_entities(ErrorCode::unknown_entity, {"t.unknown", c.text},
                                           {"t.unknown.hint", "List them."}, {{"id", c.id}}, {c.id});
    // An empty optional means "leave it alone", so the unchanged error is then the one compared.
    std::optional<Error> rewritten = rewrite_wrong_kind(error);
    const Error& result = rewritten ? *rewritten : error;
    EXPECT_EQ(wire_code(result.code), c.code) << c.name;
    if (*c.message_id) {
      EXPECT_EQ(result.messageMark->id, c.message_id) << c.name;
    }
  }

  Error face =
      make_error_with_entities(ErrorCode::unknown_entity, {"t.unknown", "No body {id} exists in this document."},
                               {"t.unknown.hint", "List them."}, {{"id", "fc:1.2"}}, {"fc:1.2"});
  Error rewritten = *rewrite_wrong_kind(face);
  EXPECT_EQ(rewritten.message, "\"fc:1.2\" is a face ID, not a body ID.");
  // The original hint is kept and appended to the new one, which is why the text ends in "List
  // them."
  EXPECT_EQ(rewritten.hint,
            "The ID is well formed but names the wrong kind of thing for this argument - send a body's ID here. List "
            "them.");
  EXPECT_EQ(rewritten.entities, std::vector<std::string>{"fc:1.2"});

  Error empty =
      make_error_with_entities(ErrorCode::unknown_entity, {"t.unknown", "No body {id} exists in this document."},
                               {"t.unknown.hint", "List them."}, {{"id", ""}}, {""});
  // An empty string has no prefix to name a kind by, so it gets a sentence of its own.
  EXPECT_EQ(rewrite_wrong_kind(empty)->message, "An empty string is not a body ID.");
  // A noun in the table also gets an id, with its space turned into an underscore; an unknown noun
  // such as "widget" still gets an article but no id.
  EXPECT_EQ(kind_noun_message("sketch curve"),
            json({{"message", "a sketch curve"}, {"messageId", "kind_noun.sketch_curve"}}));
  EXPECT_EQ(kind_noun_message("widget"), json({{"message", "a widget"}}));
  // Size and row order are both pinned, so adding or moving a noun means changing these two
  // checks.
  EXPECT_EQ(kind_noun_table().size(), 40u);
  EXPECT_EQ(kind_noun_table()[2].phrase, "An occurrence");
}

// A sketch refusal keeps its ids and arguments on the wire only while its texts are still the
// renderings of its templates.
TEST(SketchRefusal, IdsTravelOnlyWithTheirOwnTexts) {
  // Curve ids join the sketch number and the curve number: sketch 2 and curve 7 give cu:2.7.
  const sketch::SketchError refusal = sketch::unknown_curve(sketch::Sketch(2, "S", sketch::Support{}), 7);
  json wire = sketch_check_refusal(refusal, {"sk:2"}).to_json();
  EXPECT_EQ(wire["code"], "UNKNOWN_ENTITY");
  EXPECT_EQ(wire["message"], "This sketch has no curve cu:2.7.");
  EXPECT_EQ(wire["messageId"], "sketch.constraint.unknown_curve");
  EXPECT_EQ(wire["hintId"], "sketch.constraint.unknown_curve.hint");
  EXPECT_EQ(wire["messageArgs"], json({{"curve", "cu:2.7"}}));
  EXPECT_EQ(wire["entities"], json({"sk:2"}));

  sketch::SketchError reworded = refusal;
  reworded.message = "curves[3]: " + reworded.message;
  wire = sketch_check_refusal(reworded, {}).to_json();
  EXPECT_EQ(wire["message"], "curves[3]: This sketch has no curve cu:2.7.");
  // The hint text survives but its id does not: here a reworded message drops both ids, unlike a
  // kernel refusal, where the hint keeps its own.
  EXPECT_EQ(wire["hint"], refusal.hint);
  // The entities key is absent because an empty list was passed; it is left out rather than sent
  // as an empty array.
  for (const char* key : {"messageId", "hintId", "messageArgs", "entities"}) {
    EXPECT_FALSE(wire.contains(key)) << key;
  }
}

}  // namespace
}  // namespace kelvo::bus
