// Views put on sheets from command arguments, in process: the readers' refusals that a bus's
// schema check would stop first (a replay's arguments meet them), the face test an auxiliary view
// hinges on, which side of its parent an auxiliary view lands on, and the defaults measured on a
// broken parent as it is drawn. Every refusal leaves the document as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>

#include "document/body_creation.hpp"
#include "document/drawing_steps.hpp"
#include "drawing/drawing_edits.hpp"
#include "drawing/view_edits.hpp"
#include "kernel/primitives.hpp"
#include "step_options.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::drawing {
namespace {

using testing::options;

using Edit = ViewAnswer (*)(doc::Document&, const json&, doc::StepOptions);

// A face the test's reader hands over, as the kernel would measure it.
kernel::Face flat_face(Vec3 normal) {
  kernel::Face face;
  face.surface = "plane";
  face.normal = normal;
  face.has_normal = true;
  return face;
}

struct ViewEdits : ::testing::Test {
  // A 100 x 40 x 10 block bd:1 and a mesh bd:2; a third- or first-angle drawing with sheet sh:1
  // and a front view vw:1 of every solid.
  void SetUp() override {
    kernel::KernelError error;
    doc::BodyDraft block;
    block.shape_text = "box";
    block.shape = std::make_shared<const kernel::Solid>(kernel::make_box({0, 0, 0}, 100, 40, 10, error));
    ASSERT_FALSE(error.reports_failure());
    block.face_names.assign(6, "side");
    document.create_body(std::move(block));
    doc::BodyDraft mesh;
    mesh.shape_text = "mesh";
    mesh.mesh = mesh::Triangles{{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}};
    document.create_body(std::move(mesh));
    make_drawing("asme");
  }
  void make_drawing(const char* standard) {
    ASSERT_FALSE(create_drawing(document, {{"standard", standard}}, options()).refusal);
    const DrawingAnswer sheet = add_sheet(document, {{"drawing", "dw:" + std::to_string(++drawings)}}, options());
    ASSERT_FALSE(sheet.refusal);
    ok(place_view, {{"sheet", sheet.result["sheet"]}});
  }

  json ok(Edit edit, const json& args) {
    ViewAnswer answer = edit(document, args, options());
    EXPECT_FALSE(answer.refused()) << args << " " << (answer.answer.refusal ? answer.answer.refusal->message.id : "");
    return answer.answer.result;
  }
  // The refusal, after checking that nothing changed.
  DrawingRefusal refused(const std::function<ViewAnswer()>& edit, const json& what) {
    const doc::DrawingTable before = document.drawings();
    const std::uint64_t revision = document.revision();
    const std::size_t steps = document.undo_steps().size();
    ViewAnswer answer = edit();
    EXPECT_TRUE(document.drawings() == before) << what;
    EXPECT_EQ(document.revision(), revision) << what;
    EXPECT_EQ(document.undo_steps().size(), steps) << what;
    if (!answer.answer.refusal) {
      ADD_FAILURE() << what << " was not refused in the library's words";
      return {};
    }
    return *answer.answer.refusal;
  }
  DrawingRefusal refused(Edit edit, const json& args) {
    return refused([&] { return edit(document, args, options()); }, args);
  }

  // The reader hands over `face` for any text; `faces.read` refuses when `refuse` is set.
  FaceReader reader(kernel::Face face, bool refuse = false) {
    return {[face, refuse](std::string_view, kernel::Face& out) {
              out = face;
              return !refuse;
            },
            [](const kernel::Face& measured) {
              return MessagePhrase{measured.surface};
            }};
  }
  ViewAnswer fold(const json& args, const kernel::Face& face) {
    return auxiliary_view(document, args, options(), reader(face));
  }

  doc::Document document{"Part", "mm"};
  int drawings = 0;
};

TEST_F(ViewEdits, ReadersRefuseValuesNoSchemaCheckedInTheirOwnWords) {
  ok(detail_view, {{"view", "vw:1"}});  // vw:2
  struct Case {
    Edit edit;
    json args;
    const char* message;
    json message_args;
    const char* hint = nullptr;  // null: the message id with ".hint"
  };
  const std::vector<Case> cases{
      {place_view, json::object(), "drawing_view.sheet_required_name_sheet", json::object()},
      {place_view, {{"sheet", "sh:1"}, {"direction", "Front"}}, "drawing_view.view_direction", {{"text", "Front"}}},
      {place_view, {{"sheet", "sh:1"}, {"direction", 3}}, "drawing_view.view_direction", {{"text", ""}}},
      {place_view, {{"sheet", "sh:1"}, {"bodies", "bd:1"}}, "drawing_view.bodies_list", json::object()},
      {place_view, {{"sheet", "sh:1"}, {"bodies", std::vector<std::string>(10001, "bd:1")}},
       "drawing_view.bodies_too_many", {{"count", 10001}, {"most", 10000}}},
      {place_view, {{"sheet", "sh:1"}, {"bodies", {"bd:2"}}}, "drawing_view.solid_view_draw",
       {{"name", "Mesh2"}, {"id", "bd:2"}}},
      {place_view, {{"sheet", "sh:1"}, {"bodies", {"bd:1", "x", "bd:9"}}}, "id_text.not_body", {{"text", "x"}},
       "id_text.not_body.hint_drawing_view"},
      {place_view, {{"sheet", "sh:1"}, {"x", "left"}}, "drawing_bom.position_not_number", {{"key", "x"}},
       "drawing_bom.position_not_number.hint_drawing_view"},
      {place_view, {{"sheet", "sh:1"}, {"y", true}}, "drawing_bom.position_not_number", {{"key", "y"}},
       "drawing_bom.position_not_number.hint_drawing_view"},
      {place_view, {{"sheet", "sh:1"}, {"scale", "2"}}, "drawing_refusal.scale_greater_zero", json::object(),
       "drawing_refusal.scale_greater_zero.hint_2"},
      {place_view, {{"sheet", "sh:1"}, {"hiddenLines", 1}, {"tangentEdges", 1}},
       "drawing_view.hidden_lines_not_boolean", {{"from", "base"}}},
      {place_view, {{"sheet", "sh:1"}, {"tangentEdges", "no"}}, "drawing_view.tangent_edges_not_boolean",
       {{"from", "base"}}},
      {flat_pattern_view, {{"sheet", "sh:1"}}, "drawing_view.body_required_name_sheet", json::object()},
      {flat_pattern_view, {{"sheet", "sh:1"}, {"body", "bd:2"}}, "drawing_view.solid_view_draw",
       {{"name", "Mesh2"}, {"id", "bd:2"}}},
      {project_view, {{"view", "vw:1"}}, "drawing_view.side_required_say_side", {{"name", "View1"}}},
      {project_view, {{"view", "vw:1"}, {"side", "up"}}, "drawing_view.side", {{"side", "up"}}},
      {project_view, {{"view", "vw:1"}, {"side", "left"}, {"hiddenLines", "yes"}},
       "drawing_view.hidden_lines_not_boolean", {{"from", "projected"}}},
      {project_view, {{"view", "vw:1"}, {"side", "left"}, {"offset", "far"}}, "drawing_view.offset_greater_zero",
       json::object()},
      {section_view, {{"view", "vw:1"}, {"side", "left"}, {"position", "mid"}}, "drawing_view.position_number",
       {{"name", "View1"}}},
      {detail_view, {{"view", "vw:1"}, {"detail", 3}}, "drawing_view.detail_object",
       {{"parent_name", "View1"}, {"example", "{x, y, radius}"}}},
      {detail_view, {{"view", "vw:1"}, {"detail", {{"x", 1}, {"y", "a"}}}}, "drawing_view.detail_number",
       {{"key", "y"}, {"parent_name", "View1"}}},
      {detail_view, {{"view", "vw:1"}, {"detail", {{"radius", -2}}}}, "drawing_view.detail_radius_greater_zero",
       {{"parent_name", "View1"}}},
      {detail_view, {{"view", "vw:1"}, {"y", nullptr}}, "drawing_bom.position_not_number", {{"key", "y"}},
       "drawing_bom.position_not_number.hint_drawing_view_2"},
      {detail_view, {{"view", "vw:1"}, {"tangentEdges", 0}}, "drawing_view.tangent_edges_not_boolean",
       {{"from", "detail"}}},
      {detail_view, {{"view", "vw:2"}}, "drawing_view.already_detail_view",
       {{"name", "View2"}, {"id", "vw:2"}, {"parent", "vw:1"}, {"example", "{x, y, radius}"}}},
      {remove_view, json::object(), "drawing_refusal.view_required_name_view", json::object()},
  };
  for (const Case& c : cases) {
    const DrawingRefusal refusal = refused(c.edit, c.args);
    EXPECT_EQ(refusal.message.id, c.message) << c.args;
    EXPECT_EQ(message_args_json(refusal.args), c.message_args) << c.args;
    EXPECT_EQ(refusal.hint.id, c.hint ? std::string(c.hint) : std::string(c.message) + ".hint") << c.args;
  }
  const DrawingRefusal no_face = refused([&] { return fold({{"view", "vw:1"}}, flat_face({1, 0, 0})); }, "no face");
  EXPECT_EQ(no_face.message.id, "drawing_view.face_required_name_face");
  EXPECT_EQ(message_args_json(no_face.args), (json{{"name", "View1"}}));
}

TEST_F(ViewEdits, AnAuxiliaryFaceMustBeFlatDrawnAndSeenOnEdge) {
  const doc::View& front = *doc::find_drawing_view(document, "vw:1");
  const ViewBasis basis = standard_view_basis(doc::ViewDirection::front);
  const double degree = std::numbers::pi / 180.0;
  const auto leaning = [&](double degrees) {
    return flat_face({std::cos(degrees * degree), -std::sin(degrees * degree), 0});
  };
  struct Case {
    const char* what;
    kernel::Face face;
    double angle;            // when accepted
    const char* message;     // when refused
    json degrees = nullptr;  // of a leaning face
  };
  const double c45 = std::sqrt(0.5);
  const std::vector<Case> cases{
      {"a chamfer up and to the right", flat_face({c45, 0, c45}), 45, nullptr},
      {"paper-left", flat_face({-1, 0, 0}), 180, nullptr},
      {"paper-down, never -90", flat_face({0, 0, -1}), 270, nullptr},
      {"paper-right, never -0", flat_face({1, -0.0, -0.0}), 0, nullptr},
      {"leaning 0.005 degrees is on edge", leaning(0.005), 0, nullptr},
      {"leaning 0.05 degrees", leaning(0.05), 0, "drawing_view.face_not_seen_on_edge", 0},
      {"leaning 30 degrees", leaning(30), 0, "drawing_view.face_not_seen_on_edge", 30},
      {"leaning 89.1 degrees, the most a message says", leaning(89.1), 0, "drawing_view.face_not_seen_on_edge", 89},
      {"leaning 89.5 degrees is square on", leaning(89.5), 0, "drawing_view.face_already_seen_square"},
      {"facing the viewer", flat_face({0, -1, 0}), 0, "drawing_view.face_already_seen_square"},
      {"facing away", flat_face({0, 1, 0}), 0, "drawing_view.face_already_seen_square"},
  };
  for (const Case& c : cases) {
    const HingeCheck check = check_auxiliary_face(document, "fc:1.3", front, basis, reader(c.face));
    if (c.message == nullptr) {
      ASSERT_FALSE(check.refusal) << c.what << " " << check.refusal->message.id;
      EXPECT_EQ(check.hinge.face, "fc:1.3") << c.what;
      EXPECT_NEAR(check.hinge.angle, c.angle, 1e-9) << c.what;
      EXPECT_FALSE(std::signbit(check.hinge.angle)) << c.what;
      continue;
    }
    ASSERT_TRUE(check.refusal) << c.what;
    EXPECT_EQ(check.refusal->message.id, c.message) << c.what;
    EXPECT_EQ(check.refusal->entities, (std::vector<std::string>{"fc:1.3", "vw:1"})) << c.what;
    if (!c.degrees.is_null()) EXPECT_EQ(message_args_json(check.refusal->args)["degrees"], c.degrees) << c.what;
  }

  kernel::Face round;
  round.surface = "cylinder";
  const HingeCheck curved = check_auxiliary_face(document, "fc:1.2", front, basis, reader(round));
  ASSERT_TRUE(curved.refusal);
  EXPECT_EQ(curved.refusal->message.id, "drawing_view.auxiliary_needs_planar_face");
  EXPECT_EQ(message_args_json(curved.refusal->args), (json{{"face", "fc:1.2"}, {"surface", {{"message", "cylinder"}}}}));
  // The mesh is no solid, so even a view of every body does not draw it.
  const HingeCheck undrawn = check_auxiliary_face(document, "fc:2.0", front, basis, reader(flat_face({1, 0, 0})));
  ASSERT_TRUE(undrawn.refusal);
  EXPECT_EQ(undrawn.refusal->message.id, "drawing_view.face_draw");
  EXPECT_EQ(undrawn.refusal->entities, (std::vector<std::string>{"fc:2.0", "bd:2", "vw:1"}));
  const HingeCheck unread = check_auxiliary_face(document, 7, front, basis, reader(flat_face({1, 0, 0}), true));
  EXPECT_TRUE(unread.face_refused);
  EXPECT_FALSE(unread.refusal);
}

TEST_F(ViewEdits, AnAuxiliaryViewSitsTowardTheFaceInThirdAngleAndAwayFromItInFirst) {
  const double c45 = std::sqrt(0.5);
  const json third = fold({{"view", "vw:1"}, {"face", "fc:1.3"}}, flat_face({c45, 0, c45})).answer.result;
  EXPECT_GT(third["x"].get<double>(), 148.5);
  EXPECT_GT(third["y"].get<double>(), 105);
  EXPECT_NEAR(third["x"].get<double>() - 148.5, third["y"].get<double>() - 105, 1e-9);
  EXPECT_EQ(document.undo_steps().back().label, "Auxiliary view View2");

  make_drawing("iso");  // dw:2, sh:2, vw:3
  const json first =
      fold({{"view", "vw:3"}, {"face", "fc:1.3"}, {"offset", 30}}, flat_face({c45, 0, c45})).answer.result;
  EXPECT_NEAR(first["x"].get<double>(), 148.5 - 30 * c45, 1e-9);
  EXPECT_NEAR(first["y"].get<double>(), 105 - 30 * c45, 1e-9);
  EXPECT_NEAR(first["auxiliary"]["angle"].get<double>(), 45, 1e-9);
}

TEST_F(ViewEdits, DefaultsMeasureABrokenParentAsItIsDrawn) {
  const doc::ViewBreak cut{false, 20, 60, 5};
  ASSERT_TRUE(doc::set_view(document, 1, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                            std::nullopt, std::nullopt, std::nullopt, options(), std::nullopt, std::nullopt, cut,
                            std::nullopt, std::nullopt));
  const double drawn_right = break_to_picture(cut, 100);  // 65: the block's right end as drawn
  const json section = ok(section_view, {{"view", "vw:1"}, {"side", "right"}});
  EXPECT_NEAR(section["section"].get<double>(), drawn_right / 2, 1e-6);
  EXPECT_NEAR(section["offset"].get<double>(), drawn_right + 10, 1e-6);
  // A break along the picture's x leaves a view above it measured whole.
  EXPECT_NEAR(ok(section_view, {{"view", "vw:1"}, {"side", "above"}})["section"].get<double>(), 5, 1e-6);
  const json detail = ok(detail_view, {{"view", "vw:1"}});
  EXPECT_NEAR(detail["detail"]["x"].get<double>(), drawn_right / 2, 1e-6);
  EXPECT_NEAR(detail["detail"]["radius"].get<double>(), 2.5, 1e-6);
  EXPECT_NEAR(detail["x"].get<double>(), 148.5 + drawn_right + 10 + 2 * 2.5 - drawn_right, 1e-6);
}

TEST_F(ViewEdits, AViewOfNothingIsSpacedByTheGapAndEnlargedByTheSmallestWindow) {
  doc::Document empty{"Part", "mm"};
  ASSERT_FALSE(create_drawing(empty, {{"standard", "asme"}}, options()).refusal);
  ASSERT_FALSE(add_sheet(empty, {{"drawing", "dw:1"}}, options()).refusal);
  ASSERT_FALSE(place_view(empty, {{"sheet", "sh:1"}}, options()).refused());
  const ViewAnswer projected = project_view(empty, {{"view", "vw:1"}, {"side", "left"}}, options());
  EXPECT_EQ(projected.answer.result["offset"], 10);
  const ViewAnswer detail = detail_view(empty, {{"view", "vw:1"}}, options());
  EXPECT_EQ(detail.answer.result["detail"], (json{{"x", 0}, {"y", 0}, {"radius", 5}}));
  EXPECT_EQ(detail.answer.result["x"], 148.5 + 10 + 5 * 2);
  EXPECT_EQ(detail.answer.result["y"], 105);
}

}  // namespace
}  // namespace kelvo::drawing
