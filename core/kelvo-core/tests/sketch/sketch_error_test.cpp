/*
 * Checks SketchError, the refusal value that carries a code, a message and hint, and the ids,
 * templates and arguments behind those texts. The builders render both texts from one set of
 * arguments and keep a second copy of each result. still_identified compares against those copies,
 * so it can tell when a text has been changed since.
 */
#include <gtest/gtest.h>

#include <memory>

#include "kelvo/messages.hpp"
#include "sketch/sketch.hpp"
#include "sketch/sketch_error.hpp"

namespace kelvo::sketch {
namespace {

// The argument count picks the plural branch and fills in the #, so 2 gives "2 curves" and 1 gives
// "1 curve".
constexpr MessageTemplate kSample{"sketch.constraint.sample",
                                  "{count, plural, one {# curve} other {# curves}} on {kind}."};
constexpr MessageTemplate kSampleHint{"sketch.constraint.sample.hint",
                                      "{kind, select, arc {Pick the arc's end.} other {Pick another curve.}}"};

TEST(SketchErrors, AcceptedIsEmptyThroughAndThrough) {
  const SketchError accepted = SketchError::accepted();
  EXPECT_TRUE(accepted.code.empty());
  EXPECT_TRUE(accepted.message.empty());
  EXPECT_TRUE(accepted.messageId.empty());
  EXPECT_TRUE(accepted.hintTemplate.empty());
  EXPECT_EQ(message_arguments_json(accepted.messageArgs), json::object());
  // An accepted result has no id, so it does not count as identified even though its empty texts
  // match.
  EXPECT_FALSE(accepted.still_identified());
}

TEST(SketchErrors, BuildersRenderBothTextsFromOneArgumentObject) {
  const SketchError refusal = invalid_constraint(kSample, kSampleHint, {{"count", 2}, {"kind", "arc"}});
  EXPECT_EQ(refusal.code, "INVALID_CONSTRAINT");
  EXPECT_EQ(refusal.message, "2 curves on arc.");
  EXPECT_EQ(refusal.hint, "Pick the arc's end.");
  // Compares addresses, not characters: the id points into the constant, which has to live as long
  // as any error made from it.
  EXPECT_EQ(refusal.messageId.data(), kSample.id.data()) << "a view of the constant, not a copy";
  EXPECT_EQ(refusal.hintId, "sketch.constraint.sample.hint");
  EXPECT_EQ(refusal.messageTemplate, kSample.text);
  EXPECT_EQ(refusal.messageRendering, refusal.message);
  EXPECT_EQ(refusal.hintRendering, refusal.hint);
  EXPECT_TRUE(refusal.still_identified());
  EXPECT_EQ(invalid_argument(kSample, kSampleHint, {{"count", 1}, {"kind", "line"}}).code, "INVALID_ARGUMENT");

  SketchError reworded = refusal;
  reworded.hint += " Or undo.";
  EXPECT_FALSE(reworded.still_identified()) << "the hint is no longer its template's";
}

TEST(SketchErrors, UnknownCurveMintsTheIdOfACurveThatIsNotThere) {
  const Sketch sketch(2, "S", Support{});
  // The text cu:2.7 is put together from the sketch's number and the index asked for, so it needs
  // no such curve to exist.
  const SketchError refusal = unknown_curve(sketch, 7);
  EXPECT_EQ(refusal.code, "UNKNOWN_ENTITY");
  EXPECT_EQ(refusal.message, "This sketch has no curve cu:2.7.");
  EXPECT_EQ(message_arguments_json(refusal.messageArgs), json({{"curve", "cu:2.7"}}));
  EXPECT_EQ(refusal.hintId, "sketch.constraint.unknown_curve.hint");
  EXPECT_EQ(refusal.hint,
            "Call query.sketch for the curves this sketch actually holds; curve indices are never reused, so an ID "
            "from a deleted curve stays gone.");
}

TEST(SketchErrors, ACopyOutlivesItsOriginal) {
  auto original =
      std::make_unique<SketchError>(invalid_constraint(kSample, kSampleHint, {{"count", 1}, {"kind", "line"}}));
  const SketchError copy = *original;
  // Destroying the original first means that a copy still pointing into its strings or arguments
  // would have nothing valid to read.
  original.reset();
  EXPECT_EQ(copy.message, "1 curve on line.");
  EXPECT_EQ(copy.messageId, "sketch.constraint.sample");
  EXPECT_EQ(message_arguments_json(copy.messageArgs), json({{"count", 1}, {"kind", "line"}}));
  EXPECT_TRUE(copy.still_identified());
}

}  // namespace
}  // namespace kelvo::sketch
