// feature.dovetail over the real kelvo-core: the top of two stacked boxes takes a socket and the
// bottom gains the tail, both staying one solid, as one undo step that gives both back, their new
// faces named by the feature; and every refusal, from a direction of no length to a socket that
// would part its piece, leaves the document and its history as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "joint_session.hpp"

namespace kelvo {
namespace {

using namespace e2e;

class FeatureDovetail : public JointSession {
 protected:
  void SetUp() override {
    JointSession::SetUp();
    bottom = box(20, 40, 10, 0, 0, 0);
    top = box(20, 40, 10, 0, 0, 10);
  }

  // `tool` cut out of `target`, the tools used up.
  void cut(const std::string& target, const json& tools) {
    ok("feature.combine", {{"target", target}, {"tools", tools}, {"operation", "cut"}});
  }

  std::string bottom;
  std::string top;
};

// The tail: 10 wide at the face, 12.68 at its depth of 5, 40 long.
const double kTail = (10 + 12.679491924311227) / 2 * 5 * 40;
// The socket: the tail's sides 0.2 out, its top 0.2 up.
const double kSocket = (2 * 5.207055236082017 + 2 * 6.600391036723854) / 2 * 5.2 * 40;

TEST_F(FeatureDovetail, TheTopSlidesOntoATailGrownFromTheBottomAsOneUndoStep) {
  const json faces_before[] = {face_ids(bottom), face_ids(top)};
  const json reply = ok("feature.dovetail", {{"bodyIds", {bottom, top}}, {"direction", xyz(0, 1, 0)}});
  const json& made = reply["result"];
  EXPECT_EQ(made["bodyIds"], json::array({bottom, top}));
  EXPECT_EQ(made["direction"], xyz(0, 1, 0));
  EXPECT_EQ(made["plane"]["normal"], xyz(0, 0, 1));
  EXPECT_EQ(made["width"], 10);
  EXPECT_EQ(made["topWidth"], 12.679491924311227);
  EXPECT_EQ(made["depth"], 5);
  EXPECT_EQ(made["angle"], 15);
  EXPECT_EQ(made["clearance"], 0.2);
  EXPECT_NEAR(made["line"]["from"].get<double>(), -20, 1e-9);
  EXPECT_NEAR(made["line"]["to"].get<double>(), 20, 1e-9);
  // Of the two lines nearest the face's middle, equal in room, one 0.078125 mm to either side.
  const json& origin = made["line"]["origin"];
  EXPECT_NEAR(std::abs(origin["x"].get<double>() - 10), 0.078125, 1e-9);
  EXPECT_NEAR(origin["y"].get<double>(), 20, 1e-9);
  EXPECT_NEAR(origin["z"].get<double>(), 10, 1e-9);
  EXPECT_NEAR(kTail, 2267.949, 1e-3);
  EXPECT_NEAR(kSocket, 2455.949, 1e-3);
  EXPECT_NEAR(volume(bottom), 8000 + kTail, 1e-2);
  EXPECT_NEAR(volume(top), 8000 - kSocket, 1e-2);
  ASSERT_EQ(reply["events"].size(), 1u);
  EXPECT_EQ(reply["events"][0]["type"], "geometry.changed");
  EXPECT_EQ(reply["events"][0]["payload"]["bodyIds"], json::array({bottom, top}));
  EXPECT_EQ(last_step_label(), "Dovetail " + name_of(bottom) + " to " + name_of(top));

  // Each piece keeps the faces it had where the joint left them, and its new ones are the feature's:
  // the tail's by number, the socket's by the socket prism's face keys.
  const std::string feature = made["featureId"];
  const char* general[] = {"dovetail:tail", "dovetail:socket"};
  const std::string pieces[] = {bottom, top};
  for (int piece = 0; piece < 2; ++piece) {
    SCOPED_TRACE(pieces[piece]);
    const json& now = made["faceIds"][pieces[piece]];
    EXPECT_EQ(now, face_ids(pieces[piece]));
    const std::set<std::string> seeds = new_face_seeds(now, faces_before[piece], feature);
    EXPECT_TRUE(seeds.contains(general[piece])) << json(seeds);
    EXPECT_TRUE(piece == 0 ? seeds.contains("dovetail-tail-face:0") : seeds.contains("dovetail-socket-Side"))
        << json(seeds);
  }
  EXPECT_EQ(solids_in(bottom), 1u);
  EXPECT_EQ(solids_in(top), 1u);

  ok("doc.undo");
  EXPECT_NEAR(volume(bottom), 8000, 1e-6);
  EXPECT_NEAR(volume(top), 8000, 1e-6);
  EXPECT_EQ(face_ids(bottom), faces_before[0]);
  EXPECT_EQ(face_ids(top), faces_before[1]);

  // Without a direction the key slides along the face's long axis, Y again; a direction leaning out
  // of the face is laid flat on it, and reversed it mirrors the line.
  const json along = result_of("feature.dovetail", {{"bodyIds", {bottom, top}}});
  EXPECT_NEAR(along["direction"]["y"].get<double>(), 1, 1e-12);
  EXPECT_NEAR(volume(bottom), 8000 + kTail, 1e-2);
  ok("doc.undo");
  const json leaning = result_of("feature.dovetail", {{"bodyIds", {bottom, top}}, {"direction", xyz(0, -2, 1)}});
  EXPECT_EQ(leaning["direction"], xyz(0, -1, 0));
  EXPECT_NEAR(leaning["line"]["from"].get<double>(), -20, 1e-9);
  EXPECT_NEAR(leaning["line"]["to"].get<double>(), 20, 1e-9);
  ok("doc.undo");

  // A narrow, shallow dovetail across the face, without play.
  const json across = result_of("feature.dovetail", {{"bodyIds", {bottom, top}}, {"direction", xyz(1, 0, 0)},
                                                     {"width", 4}, {"depth", 2}, {"angle", 10}, {"clearance", 0}});
  EXPECT_EQ(across["direction"], xyz(1, 0, 0));
  const double spread = (4 + (4 + 2 * 2 * std::tan(10 * 3.141592653589793 / 180))) / 2 * 2 * 20;
  EXPECT_NEAR(volume(bottom), 8000 + spread, 1e-2);
  EXPECT_NEAR(volume(top), 8000 - spread, 1e-2);
}

TEST_F(FeatureDovetail, RefusalsLeaveTheDocumentAsItWas) {
  const std::string away = box(20, 40, 10, 100, 0, 0);
  const std::string narrow_bottom = box(15, 40, 10, 50, 0, 0);
  const std::string narrow_top = box(15, 40, 10, 50, 0, 10);
  const std::string low_bottom = box(20, 40, 10, 200, 0, 0);
  const std::string low_top = box(20, 40, 6, 200, 0, 10);
  const std::string mesh = result_of("body.to_mesh", {{"body", top}})["bodyId"];
  const std::string helix = result_of("body.helix", {{"turns", 2}, {"pitch", 4}, {"radius", 10}})["bodyId"];
  const std::string sheet = result_of("body.test_sheet", {{"face", 5}})["bodyId"];
  const json both = json::array({bottom, top});
  const json narrow = json::array({narrow_bottom, narrow_top});
  expect_refusals(
      "feature.dovetail",
      {{"one piece named twice", {{"bodyIds", {bottom, bottom}}}, "INVALID_ARGUMENT", "dovetail_cut.piece_named_twice",
        {{"id", bottom}}, {bottom}},
       {"no such piece", {{"bodyIds", {top, "bd:99"}}}, "UNKNOWN_ENTITY", "entity.unknown_body", {{"id", "bd:99"}},
        {"bd:99"}},
       {"a mesh piece", {{"bodyIds", {bottom, mesh}}}, "INVALID_ARGUMENT", "not_exact.untaught", nullptr, {mesh},
        "not_exact_hint.other"},
       {"a wire piece", {{"bodyIds", {helix, sheet}}}, "INVALID_ARGUMENT", "wire_body.dovetail", {{"id", helix}},
        {helix}, "wire_body_hint.sweep"},
       {"a sheet piece", {{"bodyIds", {bottom, sheet}}}, "INVALID_ARGUMENT", "dovetail_cut.sheet_body",
        {{"id", sheet}}, {sheet}, "dowel_join.sheet_body.hint"},
       {"a direction of no length, before the pieces are found apart",
        {{"bodyIds", {bottom, away}}, {"direction", xyz(0, 0, 0)}}, "INVALID_ARGUMENT", "dovetail_cut.zero_direction",
        json::object(), json::array()},
       {"pieces apart", {{"bodyIds", {bottom, away}}}, "INVALID_ARGUMENT", "dovetail_cut.no_shared_face",
        {{"first", bottom}, {"second", away}}, {bottom, away}},
       {"a direction straight through the face", {{"bodyIds", both}, {"direction", xyz(0, 0, 1)}}, "INVALID_ARGUMENT",
        "dovetail_cut.direction_through_face", {{"first", bottom}, {"second", top}}, both},
       {"blocks 15 wide", {{"bodyIds", narrow}, {"direction", xyz(0, 1, 0)}}, "INVALID_ARGUMENT",
        "dovetail_cut.face_too_narrow",
        {{"first", narrow_bottom}, {"second", narrow_top}, {"room", "7.44140625"}, {"width", "10"}, {"depth", "5"},
         {"angle", "15"}, {"clearance", "0.2"}, {"needed", "9.100391036723854"}, {"socket", "6.600391036723854"},
         {"wall", "2.5"}},
        narrow},
       {"a top only 6 high", {{"bodyIds", {low_bottom, low_top}}, {"direction", xyz(0, 1, 0)}}, "INVALID_ARGUMENT",
        "dovetail_cut.piece_too_thin", nullptr, {low_top}}});

  // The details clients read, beside the sentences.
  EXPECT_FALSE(error_of("feature.dovetail", {{"bodyIds", {bottom, bottom}}}).contains("details"));
  EXPECT_FALSE(error_of("feature.dovetail", {{"bodyIds", both}, {"direction", xyz(0, 0, 0)}}).contains("details"));
  EXPECT_EQ(error_of("feature.dovetail", {{"bodyIds", {bottom, away}}})["details"], (json{{"reason", "noSharedFace"}}));
  EXPECT_EQ(error_of("feature.dovetail", {{"bodyIds", narrow}, {"direction", xyz(0, 1, 0)}})["details"],
            (json{{"reason", "tooNarrow"}, {"room", 7.44140625}, {"needed", 9.100391036723854}}));
  EXPECT_EQ(error_of("feature.dovetail", {{"bodyIds", both}, {"direction", xyz(0, 0, 0)}})["message"],
            "A direction of zero length points nowhere, so there is no way for the second piece to slide.");
  EXPECT_EQ(error_of("feature.dovetail", {{"bodyIds", both}, {"direction", xyz(0, 0, 0)}})["hint"],
            "Give direction a way across the shared face, e.g. {\"x\": 1, \"y\": 0, \"z\": 0}, or omit it to slide "
            "along the face's long axis.");
  // The first probe, on the key's line one socket's need inside the face's near end, needs 7.7 mm.
  const json thin = error_of("feature.dovetail", {{"bodyIds", {low_bottom, low_top}}, {"direction", xyz(0, 1, 0)}});
  EXPECT_EQ(thin["details"]["reason"], "runsOut");
  const json& at = thin["details"]["at"];
  EXPECT_NEAR(std::abs(at["x"].get<double>() - 210), 0.078125, 1e-9);
  EXPECT_NEAR(at["y"].get<double>(), 9.100391036723854, 1e-9);
  EXPECT_EQ(at["z"], 10);
  EXPECT_EQ(thin["messageArgs"]["needs"], "7.7");
  EXPECT_EQ(thin["messageArgs"]["wall"], "2.5");
  EXPECT_EQ(thin["message"], name_of(low_top) + " (" + low_top + ") is too thin to hold the socket at (" +
                                 thin["messageArgs"]["x"].get<std::string>() + ", " +
                                 thin["messageArgs"]["y"].get<std::string>() +
                                 ", 10): it needs 7.7 mm of material behind the shared face - the socket's depth and "
                                 "clearance, and 2.5 mm of wall above it.");
}

// The top with a lip hanging down past the far end of the face along Y: it cannot slide on along
// Y, and slides on across it.
TEST_F(FeatureDovetail, APieceThatGoesOnPastTheFaceAlongTheSlideIsBlocked) {
  const std::string lip = box(20, 5, 10, 0, 40, 5);
  ok("feature.combine", {{"target", top}, {"tools", {lip}}, {"operation", "join"}});
  const json error = refused_unchanged("feature.dovetail", {{"bodyIds", {bottom, top}}, {"direction", xyz(0, 1, 0)}});
  EXPECT_EQ(error["messageId"], "dovetail_cut.slide_blocked");
  EXPECT_EQ(error["messageArgs"], (json{{"name", name_of(top)}, {"id", top}, {"first", bottom}}));
  EXPECT_EQ(error["entities"], json::array({top, bottom}));
  EXPECT_EQ(error["details"], (json{{"reason", "blocked"}}));
  const json across = result_of("feature.dovetail", {{"bodyIds", {bottom, top}}, {"direction", xyz(1, 0, 0)}});
  EXPECT_EQ(across["direction"], xyz(1, 0, 0));
  EXPECT_EQ(solids_in(top), 1u);
}

// A slot 0.2 mm wide across the top at y 9.9, passing between the key's stations and probes, with
// only a bridge under the middle of the face left, which the socket takes away.
TEST_F(FeatureDovetail, ASocketThatWouldPartItsPieceIsRefused) {
  cut(top, {box(9, 0.2, 12, 0, 9.9, 9), box(9, 0.2, 12, 11, 9.9, 9), box(2, 0.2, 9, 9, 9.9, 12)});
  const json error = refused_unchanged("feature.dovetail", {{"bodyIds", {bottom, top}}, {"direction", xyz(0, 1, 0)}});
  EXPECT_EQ(error["messageId"], "dovetail_cut.severs_piece");
  EXPECT_EQ(error["messageArgs"], (json{{"name", name_of(top)}, {"id", top}, {"count", 2}}));
  EXPECT_EQ(error["entities"], json::array({top}));
  EXPECT_EQ(error["details"], (json{{"reason", "severs"}}));
}

}  // namespace
}  // namespace kelvo
