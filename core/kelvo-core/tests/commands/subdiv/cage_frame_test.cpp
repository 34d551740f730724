// The frame of the cage edit commands in process, ahead of the commands that run in it: the element
// list read and its refusals, the face and edge number checks through deletions, and an edited cage
// written back as one undo step that keeps the cage's symmetry.
#include <gtest/gtest.h>

#include "bus/command/command_def.hpp"
#include "subdiv_commands.hpp"
#include "document/body.hpp"
#include "document/body_steps.hpp"
#include "document/document.hpp"
#include "geometry_family.hpp"

namespace kelvo::bus::test {
namespace {

// Sets up a document with a subdiv box bd:1, whose cage has one face per side (6 faces, 12 edges,
// 8 points), and a plain box bd:2 without a cage. The tests call the pieces of an edit directly:
// an edge list becomes a body and edge numbers, numbers are checked against the cage, and a
// changed working cage is recorded as a step. Face and edge numbers outlive deletions, so a face's
// position in a list and its number are two different things.
struct CageFrame : GeometryFamily {
  CageFrame() {
    made("body.subdiv_box", {{"width", 2}, {"depth", 2}, {"height", 2}, {"widthFaces", 1}, {"depthFaces", 1},
                             {"heightFaces", 1}});
    made("body.box", {{"width", 1}, {"depth", 1}, {"height", 1}});
  }
  const doc::Body& body(const char* id) { return *document().find(doc::parse_number<doc::BodyNumber>(id)); }
  // Looked up again on every call, so a check made after an edit or an undo sees the cage the
  // document holds then. bd:1 must exist and have a cage, as neither lookup is tested before it is
  // dereferenced.
  const doc::Cage& cage() { return *body("bd:1").cage_part(); }
  // A context as the named edit command gets it.
  Context edit(json args) {
    Context made = context(std::move(args));
    // Refusals quote the command's name, and the context only keeps a pointer to the command, so
    // it is a member that lives as long as the test.
    made.command = &command;
    return made;
  }
  // Deletes the faces at these working positions, as a delete edit would.
  Outcome delete_faces(std::vector<std::uint64_t> positions) {
    mesh::WorkingCage working = mesh::cage_from_body(cage());
    std::vector<std::vector<std::uint64_t>> kept;
    std::vector<std::uint64_t> numbers;
    // Survivors move up in the list, so each takes its number along: deleting 0 and 5 leaves four
    // faces at positions 0 to 3 that are still numbered 1 to 4. The numbers are read from
    // `working` before its lists are replaced below.
    for (std::uint64_t at = 0; at < working.faces.size(); ++at) {
      if (std::find(positions.begin(), positions.end(), at) != positions.end()) continue;
      kept.push_back(working.faces[at]);
      numbers.push_back(doc::Cage::face_number(working, at));
    }
    // The body keeps an empty slot for a deleted face, so this size counts the deleted ones too.
    // With face 5 gone the next number is still 6; counting the survivors would give 5 out again.
    working.next_face_number = cage().faces.size();
    working.faces = std::move(kept);
    working.face_numbers = std::move(numbers);
    Context context = edit({{"faces", json::array()}});
    return record_cage_edit(context, body("bd:1"), working, "Delete faces of FreeformBox1",
                            {"subdiv.document_refused_record_deletion", "deletion"});
  }
  const CommandDef command{.name = "feature.crease_cage"};
};

TEST_F(CageFrame, TheEdgeListNamesOneCagedBodyOrIsRefusedAtItsFirstFault) {
  // Given out of order and with 3 twice, the numbers come back sorted and once each.
  Context sorted = edit({{"edges", {"ce:1.3", "ce:1.0", "ce:1.3"}}});
  const CageEdgeSelection selection = read_cage_edge_argument(sorted, "creases the edges", "Round it.");
  ASSERT_FALSE(selection.refusal) << selection.refusal->error.message;
  EXPECT_EQ(selection.body, &body("bd:1"));
  EXPECT_EQ(selection.edges, (std::vector<std::uint64_t>{0, 3}));

  // The list is judged from the front, so the clash between bd:1 and bd:2 is reported before
  // "nonsense" is reached. An id of the wrong kind, such as cf:1.4, is listed as an entity, while
  // text that is not shaped like an id is not.
  const struct {
    json edges;
    const char* message;
    json entities;
  } refused[] = {
      {{"ce:1.1", "cf:1.4"}, "\"cf:1.4\" is not a cage edge ID.", {"cf:1.4"}},
      {{"ce 1.1"}, "\"ce 1.1\" is not a cage edge ID.", json::array()},
      {{"ce:1.1", "ce:2.0", "nonsense"}, "ce:1.1 and ce:2.0 are edges of two different bodies.", {"ce:1.1", "ce:2.0"}},
      {{"ce:7.1", "ce:7.2"}, "No body bd:7 exists in this document, so ce:7.1 names nothing.", {"ce:7.1"}},
      {{"ce:2.0"},
       "Body bd:2 is not a subdiv body (representation \"brep\"); feature.crease_cage creases the edges.",
       {"bd:2"}},
  };
  for (const auto& r : refused) {
    Context context = edit({{"edges", r.edges}});
    const CageEdgeSelection failed = read_cage_edge_argument(context, "creases the edges", "Round it.");
    ASSERT_TRUE(failed.refusal) << r.edges;
    EXPECT_EQ(failed.refusal->error.message, r.message);
    EXPECT_EQ(json(failed.refusal->error.entities), r.entities) << r.edges;
  }
  Context two = edit({{"edges", {"ce:1.1", "ce:2.0"}}});
  // The clash of two bodies brings its own hint and leaves the caller's "Round it." unused; the
  // wrong kind of body below passes the caller's hint on.
  const Error error = read_cage_edge_argument(two, "creases the edges", "Round it.").refusal->error;
  EXPECT_EQ(error.hint, "feature.crease_cage takes edges of one body at a time - send each body's edges in a call "
                        "of its own.");
  EXPECT_EQ(error.messageArgs, json({{"first", "ce:1.1"}, {"second", "ce:2.0"}, {"command", "feature.crease_cage"}}));
  Context exact = edit({{"edges", {"ce:2.0"}}});
  EXPECT_EQ(read_cage_edge_argument(exact, "creases the edges", "Round it.").refusal->error.hint, "Round it.");
}

TEST_F(CageFrame, FaceAndEdgeNumbersAreCheckedThroughDeletionsAndNeverReused) {
  const auto face_refusal = [&](std::uint64_t number) {
    const std::optional<Outcome> refusal = check_cage_face_number(body("bd:1"), cage(), number);
    return refusal ? refusal->error.message : std::string("passes");
  };
  const auto edge_refusal = [&](std::vector<std::uint64_t> numbers) {
    const mesh::WorkingCage working = mesh::cage_from_body(cage());
    // Two inputs tell the refusals apart: a number at or above the count was never given, and one
    // below it that is missing from the named edges was taken apart.
    const std::optional<Outcome> refusal = check_cage_edge_numbers(
        body("bd:1"), mesh::named_cage_edges(working), static_cast<std::uint32_t>(cage().edges.size()), numbers);
    return refusal ? refusal->error.message : std::string("passes");
  };
  EXPECT_EQ(face_refusal(5), "passes");
  EXPECT_EQ(face_refusal(6), "Body bd:1's cage has 6 faces, so cf:1.6 is not one of them.");
  EXPECT_EQ(edge_refusal({}), "passes");
  EXPECT_EQ(edge_refusal({0, 11}), "passes");
  // The 12 edges are numbered 0 to 11, and of the two bad numbers the first one in the list is
  // reported.
  EXPECT_EQ(edge_refusal({3, 12, 13}), "Body bd:1's cage has 12 edge names, so ce:1.12 is not one of them.");

  // Faces 0 and 5 share edge 0 (points 0 and 1): deleting both takes it apart.
  ASSERT_TRUE(delete_faces({0, 5}).ok);
  EXPECT_EQ(face_refusal(5), "cf:1.5 is no longer a face of body bd:1's cage - it was deleted, and its number is "
                             "never reused.");
  EXPECT_EQ(face_refusal(4), "passes");
  EXPECT_EQ(face_refusal(6), "Body bd:1's cage has numbered its faces 0 to 5, so cf:1.6 is not one of them.");
  EXPECT_EQ(edge_refusal({1, 0}), "ce:1.0 is no longer an edge of body bd:1's cage - an edit took it apart, and its "
                                  "number is never reused.");
  const std::optional<Outcome> refusal = check_cage_face_number(body("bd:1"), cage(), 0);
  EXPECT_EQ(refusal->error.code, ErrorCode::unknown_entity);
  EXPECT_EQ(refusal->error.entities, std::vector<std::string>{"cf:1.0"});
  EXPECT_EQ(refusal->error.hint, "Call query.cage for the faces the cage has now.");
}

TEST_F(CageFrame, AnEditIsOneUndoStepThatKeepsTheSymmetryAndAnswersTheCounts) {
  doc::Cage symmetric = cage();
  symmetric.symmetry = doc::CageSymmetry{"mirror", {0, 0, 0}, {1, 0, 0}, 0};
  // As a symmetry edit leaves it.
  doc::BodyReplacement given;
  given.body_number = 1;
  given.cage = symmetric;
  ASSERT_TRUE(document().replace_bodies({given}, {.command = "feature.symmetry_cage"}));
  EXPECT_EQ(cage_symmetry_summary(cage()).count, 2u);

  const std::uint64_t revision = document().revision();
  const Outcome deleted = delete_faces({5});
  ASSERT_TRUE(deleted.ok) << deleted.error.message;
  EXPECT_EQ(deleted.result["bodyId"], "bd:1");
  // Each edge of the box borders two faces, so losing one face leaves all 12 edges and 8 points in
  // use.
  EXPECT_EQ(deleted.result["cageFaces"], 5);
  EXPECT_EQ(deleted.result["cagePoints"], 8);
  EXPECT_EQ(deleted.result["cageEdges"], 12);
  EXPECT_TRUE(deleted.result["featureId"].get<std::string>().starts_with("ft:"));
  ASSERT_EQ(deleted.events.size(), 1u);
  EXPECT_EQ(deleted.events[0].payload, json({{"bodyIds", {"bd:1"}}}));
  EXPECT_GT(document().revision(), revision);
  EXPECT_EQ(document().last_done_step()->label, "Delete faces of FreeformBox1");
  EXPECT_EQ(cage().symmetry, symmetric.symmetry);
  EXPECT_TRUE(cage().faces[5].empty());
  // One undo has to bring back the symmetric cage whole, and not the plain one from before the
  // symmetry step.
  ASSERT_TRUE(document().undo_step());
  EXPECT_EQ(cage(), symmetric);

  // A body the document no longer holds is refused in the command's words.
  doc::Body gone = body("bd:1");
  // Only the number is changed and the cage stays valid, so the refusal comes from the missing
  // body.
  gone.number = 99;
  Context context = edit(json::object());
  const Outcome refused = record_cage_edit(context, gone, mesh::cage_from_body(cage()), "Crease",
                                           {"subdiv.document_refused_record_crease", "The document refused to record that crease."});
  EXPECT_EQ(refused.error.code, ErrorCode::kernel_op_failed);
  EXPECT_EQ(refused.error.message, "The document refused to record that crease.");
  EXPECT_EQ(refused.error.messageMark->id, "subdiv.document_refused_record_crease");
  EXPECT_EQ(refused.error.hint, "Call query.tree and try again - the body it was about is no longer in the document.");
  EXPECT_EQ(cage(), symmetric);
}

}  // namespace
}  // namespace kelvo::bus::test
