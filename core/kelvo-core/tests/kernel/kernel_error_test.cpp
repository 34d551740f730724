/*
 * Checks the KernelError value that carries a kernel failure, and a few numeric helpers of the
 * kernel. KernelError::set renders a template into a sentence and keeps its key and arguments
 * beside it; to_message then passes these on only while the sentence is still that rendering. The
 * tests cover the rendering, nesting one failure inside another, and copying and moving. The rest
 * pins the reason text taken from OCCT exceptions, the length limits with their number format, and
 * two angle functions.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <Standard_ConstructionError.hxx>
#include <Standard_Failure.hxx>

#include <cmath>
#include <limits>

#include "kernel/kernel.hpp"
#include "kernel/kernel_error.hpp"
#include "kelvo/messages.hpp"
#include "shape/occt_guard.hpp"

namespace kelvo::kernel {
namespace {

using ::testing::StartsWith;

// The argument brings its own colon and space, so an empty one leaves a complete sentence with no
// loose punctuation.
constexpr MessageTemplate kRefusedAssembly{"kernel.refused_assembly",
                                           "The geometry kernel refused that assembly{because}"};

// The second character decides. "A stitch" is lowered although a space follows the A, "OCCT" keeps
// its capital because another capital follows, and a lone "X" has no second character and stays.
TEST(KernelErrorSet, LowersTheFirstLetterOnlyBeforeALowerSecond) {
  struct Case {
    const char* text;
    const char* stored;
  };
  const Case cases[] = {
      {"A stitch needs sheet bodies", "a stitch needs sheet bodies"},
      {"OCCT could not make a solid of the sewn shell",
       "OCCT could not make a solid of the sewn shell"},
      {"X", "X"},
      {"", ""},
      {"already lower", "already lower"},
      {"1 piece", "1 piece"},
  };
  for (const Case& c : cases) {
    KernelError error;
    error.set("kernel.test", c.text);
    EXPECT_EQ(error.message, c.stored) << c.text;
    // The two start out equal; to_message later relies on a difference between them to notice a
    // replaced sentence.
    EXPECT_EQ(error.rendering, error.message);
  }
}

TEST(KernelErrorSet, RendersArgumentsAndKeepsKindAndPayloads) {
  KernelError error;
  // Kind and face are filled in before set is called, so the checks below prove that set writes
  // the text and its parts without resetting them.
  error.kind = KernelError::Kind::face_not_tapered;
  error.face = KernelError::FaceAtFault{3, true};
  error.set(kRefusedAssembly, {{"because", ": BRep_API: command not done"}});
  EXPECT_EQ(error.message, "the geometry kernel refused that assembly: BRep_API: command not done");
  EXPECT_EQ(error.key, "kernel.refused_assembly");
  EXPECT_EQ(error.kind, KernelError::Kind::face_not_tapered);
  ASSERT_TRUE(error.face.has_value());
  EXPECT_EQ(error.face->index, 3u);
  EXPECT_TRUE(error.reports_failure());
}

TEST(KernelErrorMessage, CarriesTheIdOnlyWhileTheSentenceIsTheRendering) {
  KernelError error;
  // An empty argument is still an argument: it appears in messageArgs with an empty text.
  error.set(kRefusedAssembly, {{"because", ""}});
  EXPECT_EQ(message_record_json(error.to_message()),
            (json{{"message", "the geometry kernel refused that assembly"},
                  {"messageId", "kernel.refused_assembly"},
                  {"messageArgs", {{"because", ""}}}}));

  // With no arguments at all, the messageArgs entry is left out rather than sent empty.
  KernelError without_arguments;
  without_arguments.set("kernel.edge_no_length_walk", "That edge has no length to walk along");
  EXPECT_EQ(message_record_json(without_arguments.to_message()),
            (json{{"message", "that edge has no length to walk along"},
                  {"messageId", "kernel.edge_no_length_walk"}}));

  // Key, arguments and rendering still hold the old values here. The mismatch with the rendering
  // alone makes the record drop the id and arguments.
  error.message = "a sentence of the operation's own";
  EXPECT_EQ(message_record_json(error.to_message()), (json{{"message", "a sentence of the operation's own"}}));
}

TEST(KernelErrorMessage, NestsAnInnerFailureAsTheReasonOfAnOuterOne) {
  KernelError inner;
  inner.set(kRefusedAssembly, {{"because", ": no"}});
  // Starting from a copy of the inner error shows that set replaces the old key, template and
  // arguments instead of adding to them.
  KernelError outer = inner;
  outer.set("kernel.test_outer", "Piece {piece} failed - {reason}", {{"piece", std::uint64_t{2}}, {"reason", inner.to_message()}});
  EXPECT_EQ(outer.message, "piece 2 failed - the geometry kernel refused that assembly: no");
  // Arguments keep their types: the piece stays a JSON number and the reason becomes a whole
  // nested record, which can itself be rendered again from its id.
  EXPECT_EQ(message_record_json(outer.to_message())["messageArgs"],
            (json{{"piece", 2}, {"reason", message_record_json(inner.to_message())}}));

  // Once the inner sentence is no longer its template's rendering, only the text travels.
  inner.message += " today";
  EXPECT_EQ(inner.to_message(), (MessageRecord{"the geometry kernel refused that assembly: no today", {}, {}}));
}

TEST(KernelErrorValue, CopiesWholeAndMovingTakesTheArguments) {
  KernelError error;
  error.kind = KernelError::Kind::station_beyond_path;
  error.station = KernelError::Station{12.5, 10.0};
  error.edges = {4, 7};
  error.set(kRefusedAssembly, {{"because", ""}});

  // Made before the move below, so it also serves as the record of what the moved value must hold.
  const KernelError copy = error;
  EXPECT_EQ(copy.kind, error.kind);
  EXPECT_EQ(copy.station->station, 12.5);
  EXPECT_EQ(copy.edges, error.edges);
  EXPECT_EQ(copy.key, error.key);
  EXPECT_EQ(copy.message_template, error.message_template);
  EXPECT_EQ(copy.arguments, error.arguments);
  EXPECT_EQ(copy.message, error.message);
  EXPECT_EQ(copy.rendering, error.rendering);

  KernelError moved = std::move(error);
  EXPECT_TRUE(error.arguments.empty());  // NOLINT(bugprone-use-after-move): moved-from state
  EXPECT_EQ(moved.arguments, copy.arguments);

  // Assigning a fresh error must clear everything, including the kind, which falls back to failed.
  moved = KernelError{};
  EXPECT_FALSE(moved.reports_failure());
  EXPECT_EQ(moved.kind, KernelError::Kind::failed);
  EXPECT_TRUE(moved.arguments.empty());
}

TEST(KernelFailureReason, IsTheTextAfterAColonOrTheKindOfFailure) {
  // The leading colon and space let the result go straight into a {because} argument. Without a
  // message, the exception's own type name is used, so the reason is never blank.
  EXPECT_EQ(failure_reason(Standard_Failure("BRep_API: command not done")),
            ": BRep_API: command not done");
  EXPECT_EQ(failure_reason(Standard_Failure("")), ": the geometry kernel raised Standard_Failure without a reason");
  EXPECT_EQ(failure_reason(Standard_ConstructionError()),
            ": the geometry kernel raised Standard_ConstructionError without a reason");
}

TEST(CheckLength, PassesTheModellingRangeAndNamesTheDimension) {
  struct Case {
    double value;
    const char* what;
    const char* key;  // empty when the value passes
    const char* message_start;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Both limits are inclusive: 1e-6 and 1e7 pass, while 10000000.000001 is still a distinct double
  // above the maximum and is refused. Some names turn into phrases ("fillet_radius" becomes "a
  // fillet radius"), "width" and "majorRadius" appear as they are, and "gizmo_size" becomes "that
  // dimension".
  const Case cases[] = {
      {1e-6, "width", "", ""},
      {1e7, "width", "", ""},
      {25.0, "fillet_radius", "", ""},
      {0.0, "width", "kernel.must_be_at_least_minimum_feature",
       "width must be at least 1e-06 mm; anything smaller"},
      {-5.0, "width", "kernel.must_be_at_least_minimum_feature", "width must be at least"},
      {10000000.000001, "depth", "kernel.must_be_at_most_maximum_extent",
       "depth must be at most 1e+07 mm;"},
      {nan, "gizmo_size", "kernel.must_be_finite_millimetres",
       "that dimension must be a finite number of millimetres"},
      {-inf, "fillet_radius", "kernel.must_be_finite_millimetres", "a fillet radius must be"},
      {0.0, "majorRadius", "kernel.must_be_at_least_minimum_feature", "majorRadius must be"},
      {0.0, "rib_thickness", "kernel.must_be_at_least_minimum_feature",
       "the rib's thickness must be"},
  };
  for (const Case& c : cases) {
    KernelError error;
    error.kind = KernelError::Kind::result_invalid;
    const bool passed = check_length(c.value, c.what, error);
    EXPECT_EQ(passed, c.key[0] == '\0') << c.value << " " << c.what;
    EXPECT_EQ(error.key, c.key) << c.value;
    // For a passing value the expected start is empty and matches any message, so the empty key
    // above is the real check there.
    EXPECT_THAT(error.message, StartsWith(c.message_start)) << c.value;
    EXPECT_EQ(error.kind, KernelError::Kind::result_invalid) << "the check sets no kind";
  }
}

TEST(CheckLength, SendsTheLimitsAsNumberTexts) {
  KernelError error;
  check_length(0.0, "width", error);
  EXPECT_EQ(message_arguments_json(error.arguments), (json{{"what", "width"}, {"minimum", "1e-06"}}));
  // The same error is used again, so this also shows that the earlier minimum does not linger
  // beside the maximum.
  check_length(2e7, "width", error);
  EXPECT_EQ(message_arguments_json(error.arguments), (json{{"what", "width"}, {"maximum", "1e+07"}}));
}

// This matches the default format of a C++ stream, so 123.456789 is rounded to 123.457 and 1e7
// switches to exponent form while 100 does not.
TEST(StreamNumberText, WritesSixSignificantDigits) {
  EXPECT_EQ(stream_number_text(2.5), "2.5");
  EXPECT_EQ(stream_number_text(100), "100");
  EXPECT_EQ(stream_number_text(123.456789), "123.457");
  EXPECT_EQ(stream_number_text(1e-6), "1e-06");
  EXPECT_EQ(stream_number_text(1e7), "1e+07");
  EXPECT_EQ(stream_number_text(-0.25), "-0.25");
}

// The arc runs counter-clockwise from the first angle to the second and includes its ends. From
// 3π/2 to π/2 it passes through 0, so 0 is inside and π is not. Equal ends mean that single angle,
// not a full turn.
TEST(AngleWithinArc, FollowsTheCounterClockwiseArc) {
  const double pi = 3.141592653589793;
  EXPECT_TRUE(angle_within_arc(0, pi / 2, pi / 2));
  EXPECT_FALSE(angle_within_arc(0, pi / 2, -0.1));
  EXPECT_TRUE(angle_within_arc(3 * pi / 2, pi / 2, 0));
  EXPECT_FALSE(angle_within_arc(3 * pi / 2, pi / 2, pi));
  EXPECT_TRUE(angle_within_arc(1, 1, 1));
  EXPECT_FALSE(angle_within_arc(1, 1, 1.5));
}

// The origin is subtracted first and the height along the axis is ignored: (1, 2, 50) becomes (0,
// 1) and gives π/2. The angle is signed, so (2, 0, 0) becomes (1, -1) and gives -π/4, not 7π/4.
TEST(FrameAngleOf, MeasuresAboutTheAxisFromTheFirstReference) {
  const AxisFrame frame{{1, 1, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
  EXPECT_DOUBLE_EQ(frame_angle_of(frame, {1, 2, 50}), 3.141592653589793 / 2);
  EXPECT_DOUBLE_EQ(frame_angle_of(frame, {0, 1, -3}), 3.141592653589793);
  EXPECT_DOUBLE_EQ(frame_angle_of(frame, {2, 0, 0}), -3.141592653589793 / 4);
}

}  // namespace
}  // namespace kelvo::kernel
