// The picture of a view worked out from real bodies: which projection each kind of view runs, the
// snap lists a client points back into the model with, and how they follow a break, a detail
// window and a break-out's pocket.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <utility>

#include "document/body_creation.hpp"
#include "document/document.hpp"
#include "document/drawing_steps.hpp"
#include "drawing/view_geometry.hpp"
#include "drawing_frame/view_geometry_json.hpp"
#include "kernel/blend_operands.hpp"
#include "kernel/combine.hpp"
#include "kernel/fillet.hpp"
#include "kernel/motion.hpp"
#include "kernel/primitives.hpp"
#include "kelvo/entity_id.hpp"
#include "sheet_fixture.hpp"
#include "step_options.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::drawing {
namespace {

using testing::options;

// Enough of the curve vocabulary for the tests to read the curves back.
json test_curve(const kernel::Curve2d& curve) {
  switch (curve.kind) {
    case kernel::Curve2dKind::line:
      return {{"type", "line"},
              {"start", {{"x", curve.start.x}, {"y", curve.start.y}}},
              {"end", {{"x", curve.end.x}, {"y", curve.end.y}}}};
    case kernel::Curve2dKind::circle:
      return {{"type", "circle"}, {"center", {{"x", curve.center.x}, {"y", curve.center.y}}}, {"radius", curve.radius}};
    case kernel::Curve2dKind::arc:
      // The arc's end angles are left out, so tests can check its centre and radius but not how
      // far it sweeps.
      return {{"type", "arc"}, {"center", {{"x", curve.center.x}, {"y", curve.center.y}}}, {"radius", curve.radius}};
    // Other kinds still yield an entry, so they count towards a list's size while the line helpers
    // skip them.
    default: return {{"type", "other"}};
  }
}

// Faces by id, as the command layer reads them.
FaceReader face_reader(const doc::Document& document) {
  // The lambda holds the document by reference, so the document must outlive the reader.
  return {.read = [&document](std::string_view text, kernel::Face& face) {
            const std::optional<doc::EntityId> id = doc::parse_entity_id(text);
            // Refuses text that does not parse, an id of another kind such as "bd:1", and a face
            // id without an owning body.
            if (!id || id->kind != doc::EntityKind::face || !id->owner) return false;
            const doc::Body* body =
                document.find(doc::BodyNumber{*id->owner});
            // The index in an id is not the kernel's own face index, so the body translates it. A
            // missing body, as in "fc:9.1", and a face the body no longer has both end as no
            // index.
            const std::optional<std::uint64_t> index = body ? body->face_index_of(id->index) : std::nullopt;
            if (!index) return false;
            kernel::KernelError error;
            face = kernel::face_at(body->brep_solid().shape, *index, error);
            return !error.reports_failure();
          },
          .surface_words = [](const kernel::Face& face) { return MessageRecord{face.surface}; }};
}

kernel::Solid block(bool hole) {
  kernel::KernelError error;
  // The box runs from the origin to (100, 40, 10). Most expected coordinates below follow from
  // this: the front view shows x by z, with y as depth.
  kernel::Solid solid = kernel::make_box({0, 0, 0}, 100, 40, 10, error);
  if (hole) {
    // A 6 mm hole along y through (50, ., 5).
    kernel::Solid drill = kernel::make_cylinder({50, -5, 5}, 3, 50, error);
    kernel::MotionHistory history;
    // The quarter turn lays the drill along +y, from y = -5 to y = 45. It overshoots both faces of
    // the 40 deep block by 5, so the cut has no end faces lying on the block's own.
    drill = kernel::rotate_body(drill, {50, -5, 5}, {1, 0, 0}, -std::numbers::pi / 2, error, history);
    solid = kernel::combine_without_history(solid, drill, kernel::combine_cut, error);
  }
  // This check does not stop the test, so a failed solid is still returned and later assertions
  // may fail because of it.
  EXPECT_FALSE(error.reports_failure()) << error.message;
  return solid;
}

// Fixture that turns a numbered view into JSON the tests can compare. Views and bodies are
// numbered in the order a test adds them, so geometry(2) means the second view created, whichever
// call made it.
class ViewGeometry : public testing::SheetOfBodies {
protected:
  // Third angle matters to the tests that project: it decides which side of the block a child on
  // the right or above shows.
  ViewGeometry() : SheetOfBodies(doc::DraftingStandard::asme, doc::ProjectionAngle::third, "box") {}

  // Built anew on each call, so a test can change its copy, as the flat-pattern test does with
  // develop_blank, without touching the others.
  ViewGeometryServices services() { return {nullptr, face_reader(document)}; }

  // The picture as query.view_geometry answers it.
  json geometry(std::uint64_t number) { return geometry(number, services()); }
  json geometry(std::uint64_t number, ViewGeometryServices with) {
    const ViewPicture picture = compute_view_geometry(document, view(number), with);
    // A refusal is reported with its arguments and the reply is still written, so a test expecting
    // a refusal must call compute_view_geometry itself.
    EXPECT_FALSE(picture.refusal) << (picture.refusal ? message_arguments_json(picture.refusal->args).dump() : "");
    return view_geometry_json(picture, [](const kernel::Curve2d& curve, bool) { return test_curve(curve); });
  }

  void set_break(std::uint64_t number, std::optional<doc::ViewBreak> cut) {
    // The fields are given by position: the section offset is ninth, the break twelfth and the
    // break-out last. A field added in between would shift them. A failed assertion here leaves
    // only this helper, and the calling test carries on.
    ASSERT_TRUE(doc::set_view(document, doc::ViewNumber{number}, {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, cut, {}}, options()));
  }
};

using Segment = std::pair<std::pair<double, double>, std::pair<double, double>>;

// Adding 0.0 turns a negative zero into a plain one, so that failures print 0 and not -0.
double round6(double v) { return std::round(v * 1e6) / 1e6 + 0.0; }

// Lines as unordered sets of rounded end points, so the kernel's order and direction do not matter.
std::set<Segment> lines_of(const json& curves) {
  std::set<Segment> lines;
  for (const json& curve : curves) {
    if (curve["type"] != "line") continue;
    std::pair a{round6(curve["start"]["x"]), round6(curve["start"]["y"])};
    std::pair b{round6(curve["end"]["x"]), round6(curve["end"]["y"])};
    // Sorting the two ends makes a line drawn either way the same entry. Lines drawn twice also
    // collapse into one, so a test that cares about duplicates has to check the array's size as
    // well. minmax returns references to a and b, which the insert copies while both still exist.
    lines.insert(std::minmax(a, b));
  }
  return lines;
}

// Each side is written smaller end first to match lines_of, so callers must pass x0 < x1 and y0 <
// y1.
std::set<Segment> rectangle(double x0, double y0, double x1, double y1) {
  return {{{x0, y0}, {x1, y0}}, {{x0, y1}, {x1, y1}}, {{x0, y0}, {x0, y1}}, {{x1, y0}, {x1, y1}}};
}

double largest_x(const json& curves) {
  // With no line at all this very low value is returned, so an empty picture fails the comparison
  // with an expected width.
  double most = -1e300;
  for (const json& curve : curves) {
    if (curve["type"] != "line") continue;
    most = std::max({most, curve["start"]["x"].get<double>(), curve["end"]["x"].get<double>()});
  }
  return most;
}

TEST_F(ViewGeometry, FrontViewOfABlockAnswersItsOutlineAndEveryCornerAndEdge) {
  add_body(block(false));
  place();
  const json reply = geometry(1);
  // Pins the number of fields in the reply, so adding or dropping one fails here even if no other
  // assertion reads it.
  EXPECT_EQ(reply.size(), 37u);
  EXPECT_EQ(lines_of(reply["visible"]), rectangle(0, 0, 100, 10));
  // The front and back outlines fall on the same four lines. The set above would hide a repeat,
  // and this count shows that each is drawn once.
  EXPECT_EQ(reply["visible"].size(), 4u);
  for (const char* empty : {"hidden", "tangent", "cut", "circles", "breakLines", "breakoutBoundary", "dimensions",
                            "annotations", "gdt", "holes", "holeTables", "bendTables", "bendLines"}) {
    EXPECT_EQ(reply[empty], json::array()) << empty;
  }
  ASSERT_EQ(reply["vertices"].size(), 8u);
  // Corners at y = 0 and y = 40 land on the same paper points and differ only in depth, so all
  // eight are kept, four at each depth.
  std::multiset<double> depths;
  for (const json& corner : reply["vertices"]) depths.insert(round6(corner["depth"]));
  EXPECT_EQ(depths, (std::multiset<double>{0, 0, 0, 0, 40, 40, 40, 40}));
  EXPECT_EQ(reply["vertices"][0]["body"], "bd:1");
  EXPECT_EQ(reply["edges"].size(), 12u);
  // An edge along the line of sight lands on one point.
  EXPECT_TRUE(std::any_of(reply["edges"].begin(), reply["edges"].end(), [](const json& e) {
    // Such an edge runs from y = 0 to y = 40, and its single depth of 20 is the middle of that
    // run.
    return round6(e["x1"]) == round6(e["x2"]) && round6(e["y1"]) == round6(e["y2"]) && round6(e["depth"]) == 20;
  }));
  EXPECT_EQ(reply["bodyCount"], 1);
  // The count is null when nothing is cut away, which differs from the 0 a section answers when it
  // leaves no body.
  EXPECT_TRUE(reply["remainingBodyCount"].is_null());
  EXPECT_EQ(reply["direction"], "front");
  EXPECT_EQ(reply["rotation"], 0);
  EXPECT_EQ(reply["sheet"], "sh:1");
  EXPECT_TRUE(reply["blank"].is_null());
  EXPECT_EQ(reply["effectiveScale"], 1.0);
}

TEST_F(ViewGeometry, AHoleIsACircleAlongItsAxisAndAnEdgeOnLineAcrossIt) {
  add_body(block(true));
  place();
  place(doc::ViewDirection::top);
  const json front = geometry(1);
  // One rim on each face the hole passes through, at depths 0 and 40 on the same centre.
  ASSERT_EQ(front["circles"].size(), 2u);
  std::multiset<double> depths;
  for (const json& rim : front["circles"]) {
    EXPECT_NEAR(rim["radius"].get<double>(), 3, 1e-9);
    // The ratio is 1 for a rim seen face-on and 0 for one seen edge-on.
    EXPECT_NEAR(rim["ratio"].get<double>(), 1, 1e-9);
    EXPECT_EQ(rim["majorX"], 1);
    EXPECT_EQ(rim["majorY"], 0);
    EXPECT_NEAR(rim["x"].get<double>(), 50, 1e-9);
    EXPECT_NEAR(rim["y"].get<double>(), 5, 1e-9);
    depths.insert(round6(rim["depth"]));
  }
  EXPECT_EQ(depths, (std::multiset<double>{0, 40}));

  const json top = geometry(2);
  EXPECT_FALSE(top["hiddenLines"].get<bool>());
  // The reply carries the hidden curves even though hiddenLines is false, so choosing whether to
  // draw them is left to whoever reads it.
  EXPECT_FALSE(top["hidden"].empty()) << "hidden curves are answered whatever the pen choice";
  ASSERT_EQ(top["circles"].size(), 2u);
  for (const json& rim : top["circles"]) {
    EXPECT_NEAR(rim["ratio"].get<double>(), 0, 1e-9);
    // The rim flattens to a line along paper x. Its direction may come out as +1 or -1, hence the
    // absolute value.
    EXPECT_NEAR(std::abs(rim["majorX"].get<double>()), 1, 1e-9);
    EXPECT_NEAR(rim["majorY"].get<double>(), 0, 1e-9);
  }
  EXPECT_EQ(top["direction"], "top");
}

TEST_F(ViewGeometry, ASectionAnswersItsCutAndAPlaneBeyondThePartLeavesNothing) {
  add_body(block(false));
  place();
  // The plane stands at x = 50 and is seen from the right, so the cut face shows the block's 40
  // depth by its 10 height.
  doc::section_view(document, doc::ViewNumber{1}, {{"", {}, std::nullopt, false, false}, doc::ProjectionSide::right, 30}, 50, options());
  json section = geometry(2);
  EXPECT_EQ(lines_of(section["cut"]), rectangle(0, 0, 40, 10));
  EXPECT_EQ(section["remainingBodyCount"], 1);
  EXPECT_EQ(section["sectionArrow"], "left");
  EXPECT_EQ(section["section"], 50.0);
  EXPECT_EQ(section["parent"], "vw:1");

  // The part kept is the one on the lower x side of the plane. The block starts at x = 0, so a
  // plane at -10 leaves nothing.
  ASSERT_TRUE(doc::set_view(document, doc::ViewNumber{2}, {{}, {}, {}, {}, {}, {}, {}, {}, std::optional<double>(-10), {}, {}, {}, {}}, options()));
  section = geometry(2);
  // Nothing left is a valid answer with a count of 0 and empty lists, not a refusal.
  EXPECT_EQ(section["remainingBodyCount"], 0);
  for (const char* empty : {"visible", "hidden", "tangent", "cut"}) EXPECT_EQ(section[empty], json::array()) << empty;
}

TEST_F(ViewGeometry, ABrokenViewIsShortenedAndPassesItsBreakToTheViewsAboveAndBelow) {
  add_body(block(false));
  place();
  doc::project_view(document, doc::ViewNumber{1}, {{"", {}, std::nullopt, false, false}, doc::ProjectionSide::above, 30}, options());
  doc::project_view(document, doc::ViewNumber{1}, {{"", {}, std::nullopt, false, false}, doc::ProjectionSide::right, 30}, options());
  // The break is set after both children exist, and the view above must still show it. It replaces
  // the 30 from x = 40 to x = 70 with a gap of 5, so the far end moves from 100 to 75.
  set_break(1, doc::ViewBreak{false, 40, 70, 5});

  const json broken = geometry(1);
  // The two break lines stand at either side of the gap, at 40 and 40 + 5, and span the picture's
  // height.
  EXPECT_EQ(broken["breakLines"],
            (json{{{"at", 40.0}, {"lo", 0.0}, {"hi", 10.0}}, {{"at", 45.0}, {"lo", 0.0}, {"hi", 10.0}}}));
  EXPECT_NEAR(largest_x(broken["visible"]), 75, 1e-6);
  int far_corners = 0;
  // The snap points must follow the shortened picture too: the four corners at x = 100 are
  // answered at 75, and none stays beyond it.
  for (const json& corner : broken["vertices"]) {
    EXPECT_LE(corner["x"].get<double>(), 75 + 1e-9);
    if (std::abs(corner["x"].get<double>() - 75) < 1e-9) ++far_corners;
  }
  EXPECT_EQ(far_corners, 4);
  EXPECT_EQ(broken["broken"], (json{{"axis", "x"}, {"from", 40.0}, {"to", 70.0}, {"gap", 5.0}}));
  EXPECT_EQ(broken["brokenBy"], "vw:1");
  EXPECT_TRUE(broken["remainingBodyCount"].is_null());

  const json above = geometry(2);
  EXPECT_EQ(above["broken"], broken["broken"]);
  // The child answers the same break but names the parent as its source.
  EXPECT_EQ(above["brokenBy"], "vw:1");
  EXPECT_NEAR(largest_x(above["visible"]), 75, 1e-6);
  // The view on the right has the block's y along its paper x, so a break along the parent's x
  // does not apply to it.
  const json beside = geometry(3);
  EXPECT_TRUE(beside["broken"].is_null());
  EXPECT_TRUE(beside["brokenBy"].is_null());
}

TEST_F(ViewGeometry, ABreakOutShowsItsWindowAndItsDetailAnswersThePocket) {
  add_body(block(false));
  place();
  // The break-out is centred on (50, 5) with radius 2.5 and depth 20. Its circle spans heights 2.5
  // to 7.5, so it stays inside the outline, and the pocket ends halfway through the 40 deep block.
  ASSERT_TRUE(doc::set_view(document, doc::ViewNumber{1}, {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, std::optional<doc::ViewBreakout>(doc::ViewBreakout{50, 5, 2.5, 20})}, options()));
  doc::detail_view(document, doc::ViewNumber{1}, {{"", {}, std::nullopt, false, false}, doc::DetailWindow{50, 5, 8}, 300, 100}, options());
  const json pocketed = geometry(1);
  ASSERT_FALSE(pocketed["breakoutBoundary"].empty());
  bool window = false;
  for (const json& curve : pocketed["breakoutBoundary"]) {
    // One matching circle anywhere in the list is enough, as the order of the boundary curves is
    // not fixed by the test.
    window = window || (curve["type"] == "circle" && std::abs(curve["center"]["x"].get<double>() - 50) < 1e-6 &&
                        std::abs(curve["center"]["y"].get<double>() - 5) < 1e-6 &&
                        std::abs(curve["radius"].get<double>() - 2.5) < 1e-6);
  }
  EXPECT_TRUE(window) << pocketed["breakoutBoundary"].dump();
  EXPECT_FALSE(pocketed["cut"].empty());
  EXPECT_EQ(pocketed["remainingBodyCount"], 1);

  const json detail = geometry(2);
  // The detail has no break-out set on it; it answers its parent's.
  EXPECT_EQ(detail["breakout"], (json{{"x", 50.0}, {"y", 5.0}, {"radius", 2.5}, {"depth", 20.0}}));
  EXPECT_EQ(detail["effectiveScale"], 2.0);
  EXPECT_FALSE(detail["remainingBodyCount"].is_null());
}

TEST_F(ViewGeometry, ADetailOfABrokenParentKeepsTheRowsInsideItsWindowOnTheWholePart) {
  add_body(block(false));
  place();
  // The break shifts everything past it by 25, which is how 70 on the drawing becomes 95 on the
  // part.
  set_break(1, doc::ViewBreak{false, 40, 70, 5});
  // Drawn at x 70 on the shortened parent, which is x 95 of the whole part: the window reaches
  // the four corners at x 100, and none at all if it were read as x 70.
  doc::detail_view(document, doc::ViewNumber{1}, {{"", {}, std::nullopt, false, false}, doc::DetailWindow{70, 5, 8}, 300, 100}, options());
  const json detail = geometry(2);
  ASSERT_EQ(detail["vertices"].size(), 4u) << detail["vertices"].dump();
  // The corners come back at x = 100 and not 75, because the detail is drawn in the coordinates of
  // the whole part. Each lies about 7.07 from the centre (95, 5), inside the radius of 8.
  for (const json& corner : detail["vertices"]) EXPECT_NEAR(corner["x"].get<double>(), 100, 1e-9);
  EXPECT_TRUE(detail["broken"].is_null());
  EXPECT_EQ(detail["remainingBodyCount"], 1);
}

TEST_F(ViewGeometry, AFilletsArcsAreCirclesOfItsRadiusAndItsRunOutsTangentLines) {
  kernel::Solid rounded = block(false);
  std::vector<kernel::FilletEdge> along_y;
  for (std::uint64_t n = 0; n < rounded.shape.edge_count(); ++n) {
    kernel::KernelError error;
    const kernel::EdgeMeasure edge = kernel::measure_edge(rounded.shape, n, error);
    // An edge may run along +y or -y, so the absolute value of its direction is compared with 1.
    if (edge.curve == "line" && std::abs(std::abs(edge.direction.y) - 1) < 1e-9) along_y.push_back({n, 2.0, {}});
  }
  // Stops here if the selection is wrong, since the arc count below relies on exactly four rounded
  // edges.
  ASSERT_EQ(along_y.size(), 4u);
  kernel::KernelError error;
  add_body(kernel::fillet_edges(rounded, along_y, error));
  ASSERT_FALSE(error.reports_failure()) << error.message;
  place();
  place(doc::ViewDirection::top);
  const json front = geometry(1);
  // Four rounded edges each end in an arc on the front face and one on the back face, which makes
  // eight.
  ASSERT_EQ(front["circles"].size(), 8u);
  for (const json& arc : front["circles"]) {
    EXPECT_NEAR(arc["radius"].get<double>(), 2, 1e-9);
    EXPECT_NEAR(arc["ratio"].get<double>(), 1, 1e-9);
  }
  const json top = geometry(2);
  EXPECT_FALSE(top["tangentEdges"].get<bool>());
  EXPECT_FALSE(top["tangent"].empty()) << "tangent curves are answered whatever the pen choice";
}

TEST_F(ViewGeometry, ADetailOfASectionAnswersTheCutInsideItsWindow) {
  add_body(block(false));
  place();
  // The section becomes view 2 and shows the rectangle from (0, 0) to (40, 10), and the detail
  // taken from it becomes view 3.
  doc::section_view(document, doc::ViewNumber{1}, {{"", {}, std::nullopt, false, false}, doc::ProjectionSide::right, 30}, 50, options());
  doc::detail_view(document, doc::ViewNumber{2}, {{"", {}, std::nullopt, false, false}, doc::DetailWindow{20, 10, 3}, 300, 100}, options());
  const json detail = geometry(3);
  // The cut face's edge inside the window: the part's top line, closed by the window's own arc.
  ASSERT_FALSE(detail["cut"].empty());
  int lines = 0;
  for (const json& curve : detail["cut"]) {
    if (curve["type"] == "arc") {
      // A window centred on the top line holds a half disc of the cut face, so its arc must share
      // the window's centre (20, 10) and radius 3.
      EXPECT_NEAR(std::hypot(curve["center"]["x"].get<double>() - 20, curve["center"]["y"].get<double>() - 10), 0,
                  1e-6);
      EXPECT_NEAR(curve["radius"].get<double>(), 3, 1e-6);
      continue;
    }
    ASSERT_EQ(curve["type"], "line");
    ++lines;
    for (const char* end : {"start", "end"}) {
      // The top line must be trimmed to the window, from about x = 17 to x = 23, not answered in
      // full.
      EXPECT_LE(std::hypot(curve[end]["x"].get<double>() - 20, curve[end]["y"].get<double>() - 10), 3 + 1e-6);
    }
  }
  EXPECT_GE(lines, 1);
  EXPECT_EQ(detail["remainingBodyCount"], 1);
  // The detail shows its parent's cut but has no section offset of its own.
  EXPECT_TRUE(detail["section"].is_null());
  EXPECT_EQ(detail["detail"], (json{{"x", 20.0}, {"y", 10.0}, {"radius", 3.0}}));
}

TEST_F(ViewGeometry, AKernelFailureRefusesTheViewNamingIt) {
  add_body(block(false));
  place();
  set_break(1, doc::ViewBreak{false, 40, 70, 0});  // a gap the kernel refuses
  // Called directly because geometry() treats any refusal as a failure.
  const ViewPicture answer = compute_view_geometry(document, view(1), services());
  // Must stop the test when there is no refusal, as the lines below read through the optional.
  ASSERT_TRUE(answer.refusal);
  EXPECT_EQ(answer.refusal->code, ErrorCode::kernel_op_failed);
  EXPECT_EQ(answer.refusal->message.id, "drawing.view_unprojected");
  EXPECT_EQ(answer.refusal->hint.id, "drawing.view_unprojected.hint");
  EXPECT_EQ(answer.refusal->entities, std::vector<std::string>{"vw:1"});
  // The kernel's own message travels inside the refusal's arguments, and only its presence is
  // checked, not its wording.
  EXPECT_FALSE(message_arguments_json(answer.refusal->args)["reason"]["message"].get<std::string>().empty());
}

TEST_F(ViewGeometry, BodiesThatAreGoneOrMissingAreLeftOut) {
  place();
  json empty = geometry(1);
  // A view placed before any body exists answers empty lists with a count of 0.
  EXPECT_EQ(empty["bodyCount"], 0);
  for (const char* list : {"visible", "hidden", "tangent", "vertices", "circles", "edges"}) {
    EXPECT_EQ(empty[list], json::array()) << list;
  }
  const std::string body = add_body(block(false));
  doc::place_view(document, doc::SheetNumber{1}, {{"", {doc::BodyNumber{document.find(doc::parse_number<doc::BodyNumber>(body))->number}, doc::BodyNumber{99}}, std::nullopt, false, false}, doc::ViewDirection::front, 0, 0}, options());
  const json listed = geometry(2);
  // The count covers only the bodies found, while the list of ids repeats what the view was given,
  // including the missing bd:99.
  EXPECT_EQ(listed["bodyCount"], 1);
  EXPECT_EQ(listed["bodies"], (json{body, "bd:99"}));
  EXPECT_EQ(listed["visible"].size(), 4u);
}

TEST_F(ViewGeometry, AFlatPatternViewAnswersItsBlankOrADanglingOne) {
  const std::string body = add_body(block(false));
  doc::flat_pattern_view(document, doc::SheetNumber{1}, {"", doc::BodyNumber{document.find(doc::parse_number<doc::BodyNumber>(body))->number}, 100, 100, std::nullopt}, options());
  const kernel::Curve2d line = kelvo::line_geometry({0, 0}, {10, 0});
  kernel::FlatPattern pattern;
  pattern.viewing_face = 1;
  // The same line is used twice in the boundary and once as a hole, so the visible list must hold
  // three curves.
  pattern.boundary = {line, line};
  pattern.holes = {{line}};
  // Bend faces 2 and 3 of body 1 are answered as "fc:1.2" and "fc:1.3". The angle goes in as
  // radians and comes out as 90 degrees, and the closing true becomes "up".
  pattern.bend_lines = {{2, 3, {5, 0}, {5, 5}, std::numbers::pi / 2, 1.5, 2.5, true}};
  pattern.width = 10;
  pattern.height = 5;
  pattern.pieces = 1;
  pattern.joined_edges = {4};
  ViewGeometryServices developed = services();
  // The lambda captures by reference, which holds because pattern and body outlive the calls to
  // geometry below.
  developed.develop_blank = [&](doc::BodyNumber number) {
    EXPECT_EQ(doc::id_text(number), body);
    return DevelopedBlank{true, {}, document.find(number), 0.44, pattern};
  };
  json reply = geometry(1, developed);
  EXPECT_TRUE(reply["direction"].is_null());
  EXPECT_TRUE(reply["rotation"].is_null());
  EXPECT_EQ(reply["visible"].size(), 3u) << "the outline, then its hole";
  EXPECT_EQ(reply["bendLines"], (json{{{"innerFace", "fc:1.2"},
                                       {"outerFace", "fc:1.3"},
                                       {"start", {{"x", 5.0}, {"y", 0.0}}},
                                       {"end", {{"x", 5.0}, {"y", 5.0}}},
                                       {"angle", 90.0},
                                       {"radius", 1.5},
                                       {"allowance", 2.5},
                                       {"direction", "up"}}}));
  EXPECT_EQ(reply["blank"], (json{{"dangling", false},
                                  {"reason", nullptr},
                                  {"viewingFace", "fc:1.1"},
                                  {"width", 10.0},
                                  {"height", 5.0},
                                  {"kFactor", 0.44},
                                  {"unreachedWalls", 0},
                                  {"unplacedBends", 0},
                                  {"pieces", 1},
                                  {"joinedEdges", {"eg:1.4"}}}));
  for (const char* empty : {"hidden", "vertices", "circles", "edges", "holes"}) EXPECT_EQ(reply[empty], json::array());
  const json marked = view_geometry_json(compute_view_geometry(document, view(1), developed),
                                         [](const kernel::Curve2d&, bool mark_reversal) { return json(mark_reversal); });
  EXPECT_EQ(marked["visible"], (json{true, true, true})) << "the outline is written as the flat-pattern read writes it";

  ViewGeometryServices refused = services();
  // A blank that cannot be developed carries its reason as text, and the view still answers
  // instead of refusing.
  refused.develop_blank = [](doc::BodyNumber) { return DevelopedBlank{false, {"Body bd:1 carries no rule."}}; };
  reply = geometry(1, refused);
  // The measures are null and not 0, so a missing blank cannot be mistaken for an empty one;
  // joinedEdges stays an empty array.
  EXPECT_EQ(reply["blank"], (json{{"dangling", true},
                                  {"reason", "Body bd:1 carries no rule."},
                                  {"viewingFace", nullptr},
                                  {"width", nullptr},
                                  {"height", nullptr},
                                  {"kFactor", nullptr},
                                  {"unreachedWalls", nullptr},
                                  {"unplacedBends", nullptr},
                                  {"pieces", nullptr},
                                  {"joinedEdges", json::array()}}));
  EXPECT_EQ(reply["visible"], json::array());
  EXPECT_EQ(reply["bendLines"], json::array());
}

TEST_F(ViewGeometry, AnAuxiliaryFoldDanglesOnceItsFaceNoLongerLiesWhereItWasStored) {
  const std::string body = add_body(block(false));
  place();
  // The +x end face, seen on edge in the front view, faces paper-right: angle 0.
  const kernel::Solid& solid = document.find(doc::parse_number<doc::BodyNumber>(body))->brep_solid();
  std::string end_face;
  for (std::uint64_t n = 0; n < solid.shape.face_count(); ++n) {
    kernel::KernelError error;
    // The box's normals lie along the axes, so only the +x end exceeds 0.5.
    if (kernel::face_at(solid.shape,
        n, error).normal.x > 0.5) end_face = document.find(doc::parse_number<doc::BodyNumber>(body))->face_id(n);
  }
  ASSERT_FALSE(end_face.empty());
  struct Case {
    std::string face;
    double angle;
    bool dangling;
  };
  // An angle of 360 - 1e-9 counts as 0, so the comparison has to wrap around the full turn. At 90
  // the face no longer matches the stored angle. The last two dangle because no face can be read:
  // one names a missing body, the other is not a face.
  for (const Case& c : {Case{end_face, 0, false}, Case{end_face, 360 - 1e-9, false}, Case{end_face, 90, true},
                        Case{"fc:9.1", 0, true}, Case{"bd:1", 0, true}}) {
    // Each pass adds another view to the document, and the reference is used only within its own
    // pass, before the next one is added.
    const doc::View& folded = *doc::auxiliary_view(document, doc::ViewNumber{1}, {{"", {}, std::nullopt, false, false}, doc::ProjectionSide::right, 30}, doc::AuxiliaryHinge{c.face, c.angle}, options());
    EXPECT_EQ(auxiliary_dangling(document, *doc::find_sheet_of_view(document, doc::id_of(folded)), folded,
                                 doc::ProjectionAngle::third, face_reader(document)),
              c.dangling)
        << c.face << " at " << c.angle;
  }
}

}  // namespace
}  // namespace kelvo::drawing
