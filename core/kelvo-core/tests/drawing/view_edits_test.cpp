// Views put on sheets, in process: the checks of what each edit is given, in their own words,
// the face test an auxiliary view hinges on, which side of its parent an auxiliary view lands on,
// and the defaults measured on a broken parent as it is drawn. Every refusal leaves the document as
// it was.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>

#include "document/body_creation.hpp"
#include "document/drawing_steps.hpp"
#include "drawing/drawing_edits.hpp"
#include "drawing/table_edits.hpp"
#include "drawing/view_chains.hpp"
#include "drawing/view_edits.hpp"
#include "kernel/primitives.hpp"
#include "step_options.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::drawing {
namespace {

using testing::options;

constexpr double inf = std::numeric_limits<double>::infinity();

// A face the test's reader hands over, as the kernel would measure it.
kernel::Face flat_face(Vec3 normal) {
  kernel::Face face;
  face.surface = "plane";
  face.normal = normal;
  // The flag goes with the normal; the cylinder face built further down sets neither.
  face.has_normal = true;
  return face;
}

ChildView child(std::uint64_t parent) { return {.parent = doc::ViewNumber{parent}}; }

// The records are numbered in the order they are made, and the tests refer to bd:1, bd:2, sh:1 and
// vw:1 by number, so the steps of the setup must keep their order.
struct ViewEdits : ::testing::Test {
  // A 100 x 40 x 10 block bd:1 and a mesh bd:2; a third- or first-angle drawing with sheet sh:1
  // and a front view vw:1 of every solid.
  void SetUp() override {
    kernel::KernelError error;
    doc::BodyDraft block;
    block.shape_text = "box";
    block.shape = std::make_shared<const kernel::Solid>(kernel::make_box({0, 0, 0}, 100, 40, 10, error));
    // A fatal failure here leaves the setup, and GoogleTest then skips the test's body, so no test
    // runs without its block.
    ASSERT_FALSE(error.reports_failure());
    // A box has six faces, and each is given a name.
    block.face_names.assign(6, "side");
    document.create_body(std::move(block));
    doc::BodyDraft mesh;
    mesh.shape_text = "mesh";
    // One triangle is enough: the body matters for being a mesh and not a solid.
    mesh.mesh = mesh::Triangles{{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}};
    document.create_body(std::move(mesh));
    make_drawing(doc::DraftingStandard::asme);
  }
  // Each call adds another drawing with one sheet and one view. The standard chooses the
  // projection, third angle for ASME and first for ISO, and the tests for placement call it again
  // to get the other one.
  void make_drawing(doc::DraftingStandard standard) {
    const doc::DrawingNumber drawing = create_drawing(document, {.standard = standard}, options());
    const Answer<doc::SheetNumber> sheet = add_sheet(document, {.drawing = drawing}, options());
    ASSERT_FALSE(sheet.refusal);
    // Neither bodies, a place nor a direction are given, so the view shows all solids from the
    // front at the default place.
    made(place_view(document, {.sheet = sheet.result}, options()));
  }

  // The view an edit made, after checking it refused nothing.
  const doc::View& made(const ViewAnswer& answer) {
    // An EXPECT is used because the ASSERT macros return without a value and cannot stand in a
    // function that returns one.
    EXPECT_FALSE(answer.refused()) << (answer.refusal ? answer.refusal->message.id : "");
    // The reference leads to the document's own record and not to a copy, so read what you need
    // from it before the next edit.
    return *document.drawings().locate<doc::View>(answer.view.value).view;
  }
  // Where a view stands on its sheet.
  Vec2 placed(const doc::View& view) {
    // Looking the view up by number also yields its sheet and drawing, which hold the parent chain
    // and the projection that the position depends on.
    const doc::DrawingPlace<doc::View> place = document.drawings().locate<doc::View>(view.number);
    return view_page_position(*place.sheet, view, place.drawing->projection);
  }
  // The refusal, after checking that nothing changed.
  DrawingRefusal refused(const std::function<ViewAnswer()>& edit, const std::string& what) {
    // The whole table is copied and compared by value, since the revision and the count of steps
    // alone would not show a record changed without a step.
    const doc::DrawingTable before = document.drawings();
    const std::uint64_t revision = document.revision();
    const std::size_t steps = document.undo_steps().size();
    ViewAnswer answer = edit();
    EXPECT_TRUE(document.drawings() == before) << what;
    EXPECT_EQ(document.revision(), revision) << what;
    EXPECT_EQ(document.undo_steps().size(), steps) << what;
    // An answer can also be refused by the face reader, with no refusal of the library's own to
    // return. That is reported as a failure, and an empty refusal lets the caller go on to its
    // other checks.
    if (!answer.refusal) {
      ADD_FAILURE() << what << " was not refused in the library's words";
      return {};
    }
    return *answer.refusal;
  }

  // The reader hands over `face` for any text; `faces.read` refuses when `refuse` is set.
  FaceReader reader(kernel::Face face, bool refuse = false) {
    // The face is captured by value, so the reader may outlive the argument it was made from.
    return {[face, refuse](std::string_view, kernel::Face& out) {
              out = face;
              return !refuse;
            },
            [](const kernel::Face& measured) { return MessageRecord{measured.surface}; }};
  }
  // The reader passed on always succeeds, so whatever refusal comes back was decided by the
  // library from the face's measures.
  ViewAnswer fold(AuxiliaryView request, const kernel::Face& face) {
    return auxiliary_view(document, request, options(), reader(face));
  }

  doc::Document document{"Part", "mm"};
};

TEST_F(ViewEdits, EachEditRefusesWhatItCannotDrawInItsOwnWords) {
  // The detail has to exist before the cases run, as one of them tries to take a detail of it.
  made(detail_view(document, {.child = child(1)}, options()));  // vw:2
  const doc::SheetNumber sheet{1};
  // The edits are stored as functions and run inside the check for changes, which needs the
  // document's state from just before each one.
  struct Case {
    std::string what;
    std::function<ViewAnswer()> edit;
    const char* message;
    json message_args;
    const char* hint = nullptr;  // null: the message id with ".hint"
  };
  // Most cases give one bad value and leave the rest at defaults that pass, so the message can
  // come from that value alone. Zero and negative sizes are refused as well as infinite ones. The
  // names in the arguments, such as "Mesh2" and "View1", are the ones the records got without
  // being named by the test.
  const std::vector<Case> cases{
      {"a mesh drawn", [&] { return place_view(document, {.sheet = sheet, .bodies = {doc::BodyNumber{2}}}, options()); },
       "drawing_view.solid_view_draw", {{"name", "Mesh2"}, {"id", "bd:2"}}},
      {"a body not there", [&] { return place_view(document, {.sheet = sheet, .bodies = {doc::BodyNumber{9}}}, options()); },
       "entity.unknown_body", {{"id", "bd:9"}}, "entity.unknown_body.hint_lists"},
      {"a place not finite", [&] { return place_view(document, {.sheet = sheet, .x = inf}, options()); },
       "drawing_bom.position_not_number", {{"key", "x"}}, "drawing_bom.position_not_number.hint_drawing_view"},
      {"a scale of zero", [&] { return place_view(document, {.sheet = sheet, .scale = 0.0}, options()); },
       "drawing_refusal.scale_greater_zero", json::object(), "drawing_refusal.scale_greater_zero.hint_2"},
      {"no body laid flat", [&] { return flat_pattern_view(document, {.sheet = sheet}, options()); },
       "drawing_view.body_required_name_sheet", json::object()},
      {"a mesh laid flat", [&] { return flat_pattern_view(document, {.sheet = sheet, .body = doc::BodyNumber{2}}, options()); },
       "drawing_view.solid_view_draw", {{"name", "Mesh2"}, {"id", "bd:2"}}},
      {"no side", [&] { return project_view(document, {.child = child(1)}, options()); },
       "drawing_view.side_required_say_side", {{"name", "View1"}}},
      {"a negative offset",
       [&] { return project_view(document, {child(1), doc::ProjectionSide::left, -1.0}, options()); },
       "drawing_view.offset_greater_zero", json::object()},
      {"a cut nowhere",
       [&] { return section_view(document, {{child(1), doc::ProjectionSide::left}, inf}, options()); },
       "drawing_view.position_number", {{"name", "View1"}}},
      {"a window not finite",
       [&] { return detail_view(document, {.child = child(1), .detail = WindowChange{1.0, inf}}, options()); },
       "drawing_view.detail_number", {{"key", "y"}, {"parent_name", "View1"}}},
      {"a window of no size",
       [&] { return detail_view(document, {.child = child(1), .detail = WindowChange{.radius = -2.0}}, options()); },
       "drawing_view.detail_radius_greater_zero", {{"parent_name", "View1"}}},
      {"a detail placed nowhere", [&] { return detail_view(document, {.child = child(1), .y = inf}, options()); },
       "drawing_bom.position_not_number", {{"key", "y"}}, "drawing_bom.position_not_number.hint_drawing_view_2"},
      {"a detail of a detail", [&] { return detail_view(document, {.child = child(2)}, options()); },
       "drawing_view.already_detail_view",
       {{"name", "View2"}, {"id", "vw:2"}, {"parent", "vw:1"}, {"example", "{x, y, radius}"}}},
      {"no face to fold about", [&] { return fold({.child = child(1)}, flat_face({1, 0, 0})); },
       "drawing_view.face_required_name_face", {{"name", "View1"}}},
  };
  for (const Case& c : cases) {
    // Besides returning the refusal, this checks that the drawings, the revision and the undo
    // steps are as they were before the edit.
    const DrawingRefusal refusal = refused(c.edit, c.what);
    EXPECT_EQ(refusal.message.id, c.message) << c.what;
    EXPECT_EQ(message_arguments_json(refusal.args), c.message_args) << c.what;
    // Some messages share an id but carry a hint fitted to the edit, as the place that is not
    // finite does for a view and for a detail; those name their hint outright.
    EXPECT_EQ(refusal.hint.id, c.hint ? std::string(c.hint) : std::string(c.message) + ".hint") << c.what;
  }
}

TEST_F(ViewEdits, AnAuxiliaryFaceMustBeFlatDrawnAndSeenOnEdge) {
  const doc::View& front = *doc::find_drawing_view(document, "vw:1");
  // In this basis the paper's right is +x, its up is +z and the viewer stands toward -y, which is
  // how the normals below are to be read.
  const ViewBasis basis = standard_view_basis(doc::ViewDirection::front);
  const double degree = std::numbers::pi / 180.0;
  const auto leaning = [&](double degrees) {
    // At 0 degrees the normal points to the paper's right and the face is seen exactly on edge; a
    // growing angle turns it toward the viewer, and at 90 it would face the viewer squarely.
    return flat_face({std::cos(degrees * degree), -std::sin(degrees * degree), 0});
  };
  struct Case {
    const char* what;
    kernel::Face face;
    double angle;            // when accepted
    const char* message;     // when refused
    json degrees = nullptr;  // of a leaning face
  };
  // The sine and cosine of 45 degrees, which keep the chamfer's normal at unit length.
  const double c45 = std::sqrt(0.5);
  // The hinge angle counts from paper-right toward paper-up and is kept from 0 up to 360, so
  // straight down is 270. The leaning cases close in on the two limits: on edge ends between 0.005
  // and 0.05 degrees, and square on begins between 89.1 and 89.5. The message gives whole degrees,
  // so 0.05 is told as 0 and 89.1 as 89.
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
    // A case without a message is one to be accepted: its hinge is checked, and the checks for
    // refusals are skipped.
    if (c.message == nullptr) {
      ASSERT_FALSE(check.refusal) << c.what << " " << check.refusal->message.id;
      EXPECT_EQ(check.hinge.face, "fc:1.3") << c.what;
      EXPECT_NEAR(check.hinge.angle, c.angle, 1e-9) << c.what;
      // The comparison above cannot tell -0 from 0, so the sign is looked at separately; the
      // paper-right case has negative zeros in its normal for this.
      EXPECT_FALSE(std::signbit(check.hinge.angle)) << c.what;
      continue;
    }
    ASSERT_TRUE(check.refusal) << c.what;
    EXPECT_EQ(check.refusal->message.id, c.message) << c.what;
    // The refusal names the face first and then the view it was to be folded from.
    EXPECT_EQ(check.refusal->entities, (std::vector<std::string>{"fc:1.3", "vw:1"})) << c.what;
    // A null stands for a case whose message has no degrees to compare. A plain 0 could not serve,
    // since it is the expected value for a lean of 0.05.
    if (!c.degrees.is_null()) {
      EXPECT_EQ(message_arguments_json(check.refusal->args)["degrees"], c.degrees) << c.what;
    }
  }

  // This face has no normal to judge, so the kind of its surface has to settle the matter.
  kernel::Face round;
  round.surface = "cylinder";
  const HingeCheck curved = check_auxiliary_face(document, "fc:1.2", front, basis, reader(round));
  ASSERT_TRUE(curved.refusal);
  EXPECT_EQ(curved.refusal->message.id, "drawing_view.auxiliary_needs_planar_face");
  // The surface arrives as a nested message, because the reader's second function supplies a
  // message record and not a finished word.
  EXPECT_EQ(message_arguments_json(curved.refusal->args), (json{{"face", "fc:1.2"}, {"surface", {{"message", "cylinder"}}}}));
  // The mesh is no solid, so even a view of every body does not draw it.
  const HingeCheck undrawn = check_auxiliary_face(document, "fc:2.0", front, basis, reader(flat_face({1, 0, 0})));
  ASSERT_TRUE(undrawn.refusal);
  EXPECT_EQ(undrawn.refusal->message.id, "drawing_view.face_draw");
  // The body is listed between the face and the view, as it is the body that the view does not
  // draw.
  EXPECT_EQ(undrawn.refusal->entities, (std::vector<std::string>{"fc:2.0", "bd:2", "vw:1"}));
  // When the reader itself fails, the check sets its own flag and adds no refusal, so a caller has
  // to look at both before using the hinge.
  const HingeCheck unread = check_auxiliary_face(document, "", front, basis, reader(flat_face({1, 0, 0}), true));
  EXPECT_TRUE(unread.face_refused);
  EXPECT_FALSE(unread.refusal);
}

TEST_F(ViewEdits, AnAuxiliaryViewSitsTowardTheFaceInThirdAngleAndAwayFromItInFirst) {
  const double c45 = std::sqrt(0.5);
  // The offset is left out and chosen by the edit, so the test looks at the direction and not at
  // the distance.
  const Vec2 third = placed(made(fold({.child = child(1), .face = "fc:1.3"}, flat_face({c45, 0, c45}))));
  // The parent, placed by default, moves with it where the sheet has no room for both as it stood.
  const Vec2 parent = placed(*document.drawings().locate<doc::View>(1).view);
  EXPECT_GT(third.x, parent.x);
  EXPECT_GT(third.y, parent.y);
  // A face at 45 degrees moves the view equally far right and up, whatever offset was chosen.
  EXPECT_NEAR(third.x - parent.x, third.y - parent.y, 1e-9);
  EXPECT_EQ(document.undo_steps().back().label, "Auxiliary view View2");

  // The first drawing already holds vw:1 and the auxiliary vw:2, so the new front view is vw:3.
  make_drawing(doc::DraftingStandard::iso);  // dw:2, sh:2, vw:3
  // With the offset given, the place can be worked out exactly, unlike in the third-angle half
  // above.
  const doc::View& first = made(fold({.child = child(3), .face = "fc:1.3", .offset = 30.0}, flat_face({c45, 0, c45})));
  // The parent stands at (148.5, 105), and 30 * 0.7071 is about 21.21, so in first angle the view
  // lands near (127.29, 83.79), down and to the left, away from the face.
  EXPECT_NEAR(placed(first).x, 148.5 - 30 * c45, 1e-9);
  EXPECT_NEAR(placed(first).y, 105 - 30 * c45, 1e-9);
  // The stored angle is that of the face and is the same in both projections; the turn to the
  // other side happens when the place is worked out.
  EXPECT_NEAR(first.auxiliary->angle, 45, 1e-9);
}

TEST_F(ViewEdits, DefaultsMeasureABrokenParentAsItIsDrawn) {
  // The break takes 20 to 60 out along x and leaves a gap of 5, so the block's length of 100 is
  // drawn as 100 - 40 + 5 = 65.
  const doc::ViewBreak cut{false, 20, 60, 5};
  // The fields are given by position, so the break has to keep its place in the list; a field
  // added ahead of it in the struct would shift it.
  ASSERT_TRUE(doc::set_view(document, doc::ViewNumber{1}, {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, cut, std::nullopt}, options()));
  const double drawn_right = break_to_picture(cut, 100);  // 65: the block's right end as drawn
  const doc::View& section =
      made(section_view(document, {{child(1), doc::ProjectionSide::right}}, options()));
  // With no position given, the cut goes through the middle of the picture as drawn, at 32.5 and
  // not at the 50 of the unbroken block.
  EXPECT_NEAR(*section.section, drawn_right / 2, 1e-6);
  // The offset likewise starts from the drawn end: 65 + 24 = 89.
  EXPECT_NEAR(section.offset, drawn_right + 24, 1e-6) << "room for a dimension beside each picture";
  // A break along the picture's x leaves a view above it measured whole.
  EXPECT_NEAR(*made(section_view(document, {{child(1), doc::ProjectionSide::above}}, options())).section, 5, 1e-6);
  // Level with its circle, the detail would stand in the section's room; lower down, it is not,
  // once the title block stands out of its corner there.
  ASSERT_FALSE(insert_title_block(document, {.sheet = doc::SheetNumber{1}, .place = {10.0, 150.0}}, options()).refusal);
  // The height on the sheet is the one value given; the window and the x are left to their
  // defaults.
  const doc::View& detail = made(detail_view(document, {.child = child(1), .y = 20.0}, options()));
  EXPECT_NEAR(detail.detail->x, drawn_right / 2, 1e-6);
  // The radius of 2.5 is a quarter of the picture's height of 10.
  EXPECT_NEAR(detail.detail->radius, 2.5, 1e-6);
  // The drawn length is added and taken off again, so the expected place is 148.5 + 10 + 5 =
  // 163.5, the 5 being the window's radius of 2.5 at twice its size.
  EXPECT_NEAR(detail.x, 148.5 + drawn_right + 10 + 2 * 2.5 - drawn_right, 1e-6);
}

TEST_F(ViewEdits, AViewOfNothingIsSpacedByTheGapAndEnlargedByTheSmallestWindow) {
  // A document of its own is used because the fixture's has bodies. Its numbers start again at 1,
  // so child(1) here means this document's view.
  doc::Document empty{"Part", "mm"};
  const doc::DrawingNumber drawing = create_drawing(empty, {.standard = doc::DraftingStandard::asme}, options());
  const doc::SheetNumber sheet = add_sheet(empty, {.drawing = drawing}, options()).result;
  // A view with no bodies to show is accepted, and the two edits below have to find their defaults
  // without a picture to measure.
  ASSERT_FALSE(place_view(empty, {.sheet = sheet}, options()).refused());
  // With no pictures, only the captions keep the views apart: the gap, and past the parent's caption.
  const ViewAnswer projected = project_view(empty, {child(1), doc::ProjectionSide::left}, options());
  // The gap of 24 is the least there may be; a caption can push the view further out, so no exact
  // value is expected.
  EXPECT_GE(empty.drawings().locate<doc::View>(projected.view.value).view->offset, 24);
  EXPECT_TRUE(projected.overlaps.empty());
  const ViewAnswer detail = detail_view(empty, {.child = child(1)}, options());
  const doc::View& enlarged = *empty.drawings().locate<doc::View>(detail.view.value).view;
  // With nothing to measure, the window sits at the origin with a radius of 5.
  EXPECT_EQ(*enlarged.detail, (doc::DetailWindow{0, 0, 5}));
  // From the parent's 148.5 the least x is 148.5 + 10 + 5 * 2 = 168.5, the window's radius
  // counting at twice its size.
  EXPECT_GE(enlarged.x, 148.5 + 10 + 5 * 2);
  // The detail stays level with its parent.
  EXPECT_EQ(enlarged.y, 105);
  EXPECT_TRUE(detail.overlaps.empty());
}

}  // namespace
}  // namespace kelvo::drawing
