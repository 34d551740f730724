// query.shape_search in process: probes the registry's guards keep from the handler, a mesh probe,
// and a file past the size a document can be, skipped without being read.
#include <gtest/gtest.h>

#include <filesystem>

#include "analysis_commands.hpp"
#include "bus/session/session_settings.hpp"
#include "document/document.hpp"
#include "geometry_family.hpp"
#include "test_support.hpp"

namespace kelvo::bus {

CommandDef query_shape_search();

namespace {

namespace fs = std::filesystem;

struct ShapeSearchCommand : test::GeometryFamily {
  // This runs the command definition directly, past the registry guards that would answer first.
  // It uses EXPECT and not ASSERT because a function that returns a value cannot contain a fatal
  // assertion.
  Error handler_refusal(const std::string& body) {
    const Outcome outcome = run_definition(query_shape_search(), {{"body", body}});
    EXPECT_FALSE(outcome.ok) << outcome.result;
    return outcome.error;
  }
};

TEST_F(ShapeSearchCommand, AProbeWithoutASurfaceIsRefusedByTheHandlerToo) {
  // This makes bd:1, a subdivision cage. The draft below becomes bd:2, a body with only a shape
  // text and no geometry at all. Both have to be refused in the same words.
  made("body.subdiv_box", {{"width", 5}, {"depth", 5}, {"height", 5}});
  doc::BodyDraft empty;
  empty.shape_text = "empty";
  empty.command = "test";
  document().create_body(std::move(empty));
  for (const char* probe : {"bd:1", "bd:2"}) {
    const Error error = handler_refusal(probe);
    EXPECT_EQ(error.code, ErrorCode::invalid_argument);
    EXPECT_EQ(error.message, "Body " + std::string(probe) + " has no surface to compare.");
    EXPECT_EQ(error.messageMark->id, "shape_search.body_surface_compare");
    EXPECT_EQ(error.hintMark->id, "shape_search.body_surface_compare.hint");
    EXPECT_EQ(error.messageArgs, json({{"probe", probe}}));
    EXPECT_EQ(error.entities, std::vector<std::string>{probe});
  }
}

TEST_F(ShapeSearchCommand, AProbeAloneFindsNothingAndReadsNoFile) {
  made("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
  kelvo::test::TempDir dir;
  // The index path points into a temporary folder, so the check at the end can tell whether the
  // search wrote an index there.
  session.settings().shape_index_file = dir / "shape-index.json";
  // Leaving paths out and passing an empty list have to give the same answer.
  for (const json& args : {json{{"body", "bd:1"}}, json{{"body", "bd:1"}, {"paths", json::array()}}}) {
    const Outcome outcome = run("query.shape_search", args);
    ASSERT_TRUE(outcome.ok) << outcome.error.message;
    // The size is copied from the reply itself, because its exact value is not the point here; the
    // check after this one only gives it a lower bound. Every other field, including any
    // unexpected extra one, is compared.
    EXPECT_EQ(outcome.result, json({{"body", "bd:1"},
                                    {"size", outcome.result["size"]},
                                    {"units", "mm"},
                                    {"matches", json::array()},
                                    {"compared", 0},
                                    {"filesSearched", 0},
                                    {"filesFromIndex", 0},
                                    {"skipped", json::array()},
                                    {"notCompared", json::array()}}));
    EXPECT_GT(outcome.result["size"].get<double>(), 5);
  }
  EXPECT_FALSE(fs::exists(session.settings().shape_index_file));
}

TEST_F(ShapeSearchCommand, AMeshProbeIsSearchedByItsOwnTriangles) {
  made("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
  made("body.to_mesh", {{"body", "bd:1"}});
  // The new body is the last in the document, so its id is read from there and its representation
  // is checked before it is used as the probe.
  const std::string mesh_id = document().bodies().back().id;
  ASSERT_EQ(document().bodies().back().representation, "mesh");
  const Outcome outcome = run("query.shape_search", {{"body", mesh_id}});
  ASSERT_TRUE(outcome.ok) << outcome.error.message;
  // The probe is not compared with itself, as the single-box search above shows with its count of
  // 0. The one comparison here is with the box the mesh was made from, so the distance has to be
  // close to zero.
  ASSERT_EQ(outcome.result["compared"], 1);
  EXPECT_LT(outcome.result["matches"][0]["distance"].get<double>(), 0.001);
}

TEST_F(ShapeSearchCommand, AFilePastTheDocumentSizeIsSkippedUnread) {
  made("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
  kelvo::test::TempDir dir;
  const fs::path huge = dir / "huge.kelvo";
  // resize_file needs an existing file, so an empty one is written first. The new size is 256 *
  // 1048576 + 1 = 268435457 bytes, one byte over the limit.
  kelvo::test::write_text(huge, "");
  fs::resize_file(huge, (std::uintmax_t(256) << 20) + 1);  // sparse: nothing is written
  const Outcome outcome = run("query.shape_search", {{"body", "bd:1"}, {"paths", {huge.string()}}});
  ASSERT_TRUE(outcome.ok) << outcome.error.message;
  // A file that is too large does not fail the search. It is reported under skipped and left out
  // of the searched count.
  EXPECT_EQ(outcome.result["filesSearched"], 0);
  EXPECT_EQ(outcome.result["skipped"],
            json::array({{{"path", huge.string()},
                          {"reason", "unreadable"},
                          {"message", "It is larger than the 268435456 bytes a Kelvo document can be, so it was not read."},
                          {"messageId", "shape_search_skip.too_large"},
                          {"messageArgs", {{"limit", "268435456"}}}}}));
}

}  // namespace
}  // namespace kelvo::bus
