// The symmetry reads' refusals for the bodies the bus cannot easily make: an exact body without a
// shape, and a tessellation the kernel failed at, with the failure carried as the reason.
#include <gtest/gtest.h>

#include "document/body.hpp"
#include "symmetry_replies.hpp"

namespace kelvo::bus {
namespace {

// Passed in by the caller, so one refusal routine can word its messages per command: the ids and
// templates asserted below come from here, while surface_compare.no_surface and
// symmetry.untriangulated.hint do not. The braces mark what is filled in from messageArgs.
constexpr SymmetryRefusals refusals{{"wire_body.test", "{id} is a wire body."},
                                    {"wire_body_hint.test", "Ask about a solid."},
                                    {"test.untriangulated", "Body {body} could not be triangulated: {reason}."},
                                    {ErrorCode::invalid_argument, "test.no_area", "Body {id} has no area.", "Ask again."}};

TEST(SymmetryReplies, AnExactBodyWithoutAShapeHasNoSurfaceToCompare) {
  // A default body reports its representation as brep yet holds no shape, so the surface comes
  // back as no_surface with zero triangles.
  const doc::Body empty;
  const analysis::BodySurface surface = analysis::body_surface(empty, 0.0);
  EXPECT_EQ(surface.source, analysis::SurfaceSource::no_surface);
  EXPECT_EQ(surface.triangle_count(), 0u);
  const std::optional<Outcome> refused = refuse_unanalysed(surface.source, surface.failure, 0.0, empty, "bd:4", refusals);
  // Asserted rather than expected, because the next line dereferences the optional.
  ASSERT_TRUE(refused);
  const json error = refused->error.to_json();
  EXPECT_EQ(error["code"], "INVALID_ARGUMENT");
  EXPECT_EQ(error["messageId"], "surface_compare.no_surface");
  EXPECT_EQ(error["message"],
            "Body bd:4 is neither exact geometry nor a mesh (representation \"brep\"), so it has no surface to compare.");
  EXPECT_EQ(error["hintId"], "surface_compare.no_surface.hint");
  EXPECT_EQ(error["messageArgs"], (json{{"body", "bd:4"}, {"representation", "brep"}}));
  EXPECT_EQ(error["entities"], json::array({"bd:4"}));
}

TEST(SymmetryReplies, AFailedTessellationCarriesTheKernelsSentence) {
  // Built by hand and paired with untriangulated, so the path is reached without making a real
  // mesher fail.
  kernel::KernelError failure;
  failure.message = "the mesher left a face bare";
  const std::optional<Outcome> refused =
      refuse_unanalysed(analysis::SurfaceSource::untriangulated, failure, 0.0, doc::Body{}, "bd:2", refusals);
  ASSERT_TRUE(refused);
  const json error = refused->error.to_json();
  EXPECT_EQ(error["code"], "RESULT_INVALID");
  EXPECT_EQ(error["messageId"], "test.untriangulated");
  EXPECT_EQ(error["message"], "Body bd:2 could not be triangulated: the mesher left a face bare.");
  EXPECT_EQ(error["hintId"], "symmetry.untriangulated.hint");
  EXPECT_EQ(error["hint"], "Try a larger tolerance, which lets the surface be triangulated more coarsely.");
  // The reason travels as a nested object with its own message, while the sentence above has that
  // text written into it.
  EXPECT_EQ(error["messageArgs"]["reason"]["message"], "the mesher left a face bare");
  EXPECT_EQ(error["entities"], json::array({"bd:2"}));
}

// An analysed source is not enough by itself: area 0.0 with no kernel error is still refused, and
// 12.5 yields an empty optional, which tells the caller to go on.
TEST(SymmetryReplies, OnlyAnAnalysisWithAreaAnswers) {
  const kernel::KernelError none;
  const std::optional<Outcome> refused =
      refuse_unanalysed(analysis::SurfaceSource::analysed, none, 0.0, doc::Body{}, "bd:3", refusals);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->error.to_json()["messageId"], "test.no_area");
  EXPECT_FALSE(refuse_unanalysed(analysis::SurfaceSource::analysed, none, 12.5, doc::Body{}, "bd:3", refusals));
}

}  // namespace
}  // namespace kelvo::bus
