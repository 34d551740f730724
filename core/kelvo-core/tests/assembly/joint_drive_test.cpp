// Driving a joint in process: the values a call may ask for, in the order they are refused, what
// a drive carries and what it leaves, and the grounded placements it must not move.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "assembly/joint_checks.hpp"
#include "assembly/joint_drive.hpp"
#include "document/body_creation.hpp"
#include "document/document.hpp"
#include "kelvo/messages.hpp"
#include "kernel/naming_capture.hpp"
#include "kernel/primitives.hpp"

namespace kelvo::assembly {
namespace {

using doc::JointKind;

doc::Joint named_joint(JointKind kind, std::string name = "Hinge") {
  doc::Joint joint;
  joint.number = 1;
  joint.type = kind;
  joint.name = std::move(name);
  return joint;
}

// A missing bound is stored as 0 with its flag false, so the flag and not the number tells whether
// it applies: (nullopt, 40) becomes {0, false, 40, true}.
doc::JointLimit bounds(std::optional<double> minimum, std::optional<double> maximum) {
  return {minimum.value_or(0), minimum.has_value(), maximum.value_or(0), maximum.has_value()};
}

// The two optionals stand for two different faults. An empty outer one means `values` was sent but
// is no list, and an empty entry means that entry is no number.
DriveRequest values_of(std::optional<std::vector<std::optional<double>>> list) {
  DriveRequest request;
  request.values_sent = true;
  request.values = std::move(list);
  return request;
}

// An empty optional means `value` was sent but is no number, which differs from not sending it,
// where value_sent stays false.
DriveRequest value_of(std::optional<double> value) {
  DriveRequest request;
  request.value_sent = true;
  request.value = value;
  return request;
}

// Gives "(none)" when the argument is absent or holds something other than text, so a check
// against "" passes only for an argument that is there and empty.
std::string text_arg(const AssemblyRefusal& refusal, std::string_view name) {
  const MessageArgument* found = refusal.args.find(name);
  return found && std::holds_alternative<std::string>(found->value) ? std::get<std::string>(found->value) : "(none)";
}

TEST(ReadDriveValues, RefusesInTheirOrderAndNamesTheJoint) {
  doc::Joint hinge = named_joint(JointKind::revolute);
  // Limits sit in the same slots as the values: slot 0 is the hinge's turn, and slot 1 below is
  // the travel of the cylindrical joint.
  hinge.limits[0] = bounds(-90, 90);
  doc::Joint shaft = named_joint(JointKind::cylindrical, "Shaft");
  shaft.limits[1] = bounds(std::nullopt, 40);
  const doc::Joint rigid = named_joint(JointKind::rigid);
  const double inf = std::numeric_limits<double>::infinity();
  // The list suits a joint with two freedoms, so the only thing wrong with this request is that it
  // carries both forms.
  DriveRequest both = values_of({{1, 2}});
  both.value_sent = true;
  both.value = 1;
  struct Case {
    const char* what;
    const doc::Joint& joint;
    DriveRequest request;
    const char* refusal;
  };
  // The rigid case also sends something that is no list, yet the rigid refusal wins, so the kind
  // is looked at first. In the last case the turn of 1000 passes because slot 0 has no bound, and
  // the travel of 41 is stopped by the maximum of 40.
  const std::vector<Case> cases = {
      {"a rigid joint whatever is sent", rigid, values_of(std::nullopt), "assembly_edit.rigid_joint_value_set"},
      {"values not a list", shaft, values_of(std::nullopt), "joint_drive.values_not_array"},
      {"too many values", shaft, values_of({{1, 2, 3}}), "joint_drive.values_count"},
      {"a value that is no number", shaft, values_of({{1, std::nullopt}}), "joint_drive.values_entry_not_number"},
      {"both, with a good list", shaft, both, "assembly_edit.send_value_values_both"},
      {"a bare value on two freedoms", shaft, value_of(1), "joint_drive.takes_values"},
      {"a value that is text", hinge, value_of(std::nullopt), "joint_drive.value_not_number"},
      {"an infinite value", hinge, value_of(inf), "joint_drive.value_not_finite"},
      {"above the maximum", hinge, value_of(90.5), "joint.drive_value_outside_limits"},
      {"below the minimum", hinge, values_of({{-91}}), "joint.drive_value_outside_limits"},
      {"a travel past its only bound", shaft, values_of({{1000, 41}}), "joint.drive_value_outside_limits"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::array<double, 3> values{};
    const std::optional<AssemblyRefusal> refused = read_drive_values(c.request, c.joint, "jt:1", values);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->message.id, c.refusal);
    // The cases share one error code, so only the message id tells them apart.
    EXPECT_EQ(refused->code, ErrorCode::invalid_argument);
    EXPECT_EQ(refused->entities, std::vector<std::string>{"jt:1"});
  }

  std::array<double, 3> values{};
  // The shaft has only a maximum, so the range reads "maximum" and the minimum is present as empty
  // text. The unit follows the freedom in the failing slot: millimetres here, degrees for the
  // hinge below.
  const AssemblyRefusal beyond = *read_drive_values(values_of({{0, 41}}), shaft, "jt:1", values);
  EXPECT_EQ(text_arg(beyond, "value"), "41 mm");
  EXPECT_EQ(text_arg(beyond, "one"), "no");
  EXPECT_EQ(text_arg(beyond, "range"), "maximum");
  EXPECT_EQ(text_arg(beyond, "minimum"), "");
  EXPECT_EQ(text_arg(beyond, "maximum"), "40 mm");
  ASSERT_EQ(beyond.phrases.size(), 1u);
  EXPECT_EQ(beyond.phrases[0].name, "motion");
  // Slot 1 of a cylindrical joint is the travel along its axis, and the phrase names that motion
  // and not the turn in slot 0.
  EXPECT_EQ(beyond.phrases[0].phrase.id, "joint_motion.slide_z");
  const AssemblyRefusal over = *read_drive_values(value_of(90.5), hinge, "jt:1", values);
  EXPECT_EQ(text_arg(over, "value"), "90.5\u00b0");
  EXPECT_EQ(text_arg(over, "range"), "both");
  EXPECT_EQ(text_arg(over, "minimum"), "-90\u00b0");
  const AssemblyRefusal counted = *read_drive_values(values_of({{1}}), shaft, "jt:1", values);
  // count is what the kind takes and arrived is what was sent. Both are written as std::uint64_t
  // because an argument holds one of several types and has to match in type as well as in number.
  EXPECT_EQ(counted.args, (MessageArguments{{"name", "Shaft"}, {"count", std::uint64_t{2}}, {"arrived", std::uint64_t{1}}}));

  // A bound itself is inside; slots past the kind's freedoms keep what was stored.
  shaft.values = {5, 6, 7};
  ASSERT_FALSE(read_drive_values(values_of({{-12, 40}}), shaft, "jt:1", values));
  EXPECT_EQ(values, (std::array<double, 3>{-12, 40, 7}));
  // A bare value on a joint with one freedom lands in slot 0.
  ASSERT_FALSE(read_drive_values(value_of(-90), hinge, "jt:1", values));
  EXPECT_EQ(values[0], -90);
}

// Placements: 1 the parent with a cube at the origin; 2 the child with a cube beside it, welded
// to 3 (a cube further out) and holding 4 nested (a cube above); the joint turns 2 about the
// vertical axis through the origin. Bodies bd:1 to bd:4 belong to placements 1 to 4.
struct Hinged {
  doc::Document document{"Hinged", "mm"};
  doc::Joint joint = named_joint(JointKind::revolute);

  // Bodies are created in placement order, so body number and placement number agree throughout
  // the tests. The joint is also kept as a member because drive_joint_bodies takes it as an
  // argument.
  Hinged() {
    for (std::uint64_t n = 1; n <= 4; ++n) {
      doc::Occurrence placement;
      placement.number = n;
      placement.parent = doc::PlacementNumber{n == 4 ? 2u : 0u};
      // Group 0 means not welded. Placements 2 and 3 share group 1, so 3 travels with 2 without
      // being nested in it.
      placement.rigid_group = doc::RigidGroupNumber{n == 2 || n == 3 ? 1u : 0u};
      document.occurrences().put(placement);
    }
    doc::RigidGroup group;
    group.number = 1;
    group.name = "Weld";
    document.rigid_groups().put(group);
    joint.parent = doc::PlacementNumber{1};
    joint.child = doc::PlacementNumber{2};
    document.joints().put(joint);
    // Each cube is 2 mm wide and starts at the corner given, so body 2 spans x 10 to 12 and y 0 to
    // 2.
    body(1, {-5, -5, -10});
    body(2, {10, 0, 0});
    body(3, {30, 0, 0});
    body(4, {10, 0, 20});
  }
  void body(std::uint64_t placement, Vec3 corner) {
    kernel::KernelError error;
    kernel::Solid box = kernel::make_box(corner, 2, 2, 2, error);
    doc::BodyDraft draft;
    draft.shape_text = "box";
    // Copy the labels first, as the box is moved away on the next line.
    draft.face_names = box.face_labels;
    draft.shape = std::make_shared<const kernel::Solid>(std::move(box));
    draft.occurrence = placement;
    draft.feature_number = document.next_entity_number();
    document.create_body(std::move(draft));
  }
  void ground(std::uint64_t placement) {
    document.occurrences().edit(placement, [](doc::Occurrence& held) { held.grounded = true; });
  }
};

// Corners come in the order the kernel lists them. The round trip below compares by index and
// relies on that order surviving a move.
std::vector<Vec3> corners(const kernel::Solid& solid) {
  kernel::KernelError error;
  std::vector<Vec3> found;
  for (const kernel::VertexInfo& vertex : kernel::vertices(solid.shape, error)) found.push_back(vertex.position);
  return found;
}

TEST(DriveJointBodies, CarriesTheChildWithEverythingThatTravelsWithItAndNeverTheParent) {
  Hinged h;
  // The frame lies on the world axes at the origin, so the joint turns about the vertical through
  // the origin.
  const JointFrame parent{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // The joint's stored values say where the bodies stand now, and the list says where they should
  // go. Here that is from 0 to 90 degrees.
  JointDrive drive = drive_joint_bodies(h.document, h.joint, parent, {90, 0, 0});
  // Body 2 is the child's own, 3 comes through the weld and 4 through nesting. Body 1 belongs to
  // the parent and stays. The carried bodies keep this order, which the indices below depend on.
  EXPECT_EQ(drive.bodies, (std::vector<std::uint64_t>{2, 3, 4}));
  ASSERT_EQ(drive.carried.bodies.size(), 3u);
  EXPECT_FALSE(drive.carried.error.reports_failure());
  // A quarter turn about Z through the origin takes the cube at x 10..12 to y 10..12.
  for (const Vec3& corner : corners(drive.carried.bodies[0].moved)) {
    // Each corner is held against whichever of 10 and 12 is nearer, so the check does not depend
    // on corner order.
    EXPECT_NEAR(corner.y, corner.y < 11 ? 10 : 12, 1e-9);
    // The turn sends (x, y) to (-y, x), so the cube's y of 0 to 2 becomes x of -2 to 0.
    EXPECT_GE(corner.x, -2 - 1e-9);
    EXPECT_LE(corner.x, 1e-9);
  }

  // Driving back from 90 to 0 lands every corner where it began.
  const std::vector<Vec3> before = corners(*h.document.find(doc::BodyNumber{3})->find_brep_solid());
  // The turned shape stands at 90, so the joint has to say so. With 0 still stored, a drive to 0
  // would have nothing to undo.
  h.joint.values = {90, 0, 0};
  std::vector<doc::BodyReplacement> replaced = carried_replacements(drive.carried, 1);
  ASSERT_EQ(replaced.size(), 3u);
  const kernel::Solid there = *replaced[1].shape;
  const JointDrive back = [&] {
    // Works on a copy so that h.document keeps its bodies where they began. Only body 3 gets its
    // turned shape, and it is the only one compared afterwards.
    doc::Document copy = h.document;
    copy.bodies().edit(3, [&](doc::Body& body) { body.shape = replaced[1].shape; });
    return drive_joint_bodies(copy, h.joint, parent, {0, 0, 0});
  }();
  ASSERT_EQ(back.carried.bodies.size(), 3u);
  // Index 1 is body 3, second among the carried bodies 2, 3 and 4.
  const std::vector<Vec3> after = corners(back.carried.bodies[1].moved);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_NEAR(after[i].x, before[i].x, 1e-9);
    EXPECT_NEAR(after[i].y, before[i].y, 1e-9);
    EXPECT_NEAR(after[i].z, before[i].z, 1e-9);
  }
  // Rules out a round trip that passes because nothing moved: body 3 starts at x 30 to 32 and at a
  // quarter turn lies at x -2 to 0.
  EXPECT_NE(corners(there)[0].x, before[0].x);
}

TEST(CheckDriveFree, RefusesWhenAnythingCarriedIsHeldByAGroundedPlacement) {
  struct Case {
    const char* what;
    // 0 grounds nothing, since placement numbers start at 1.
    std::uint64_t grounded;
    bool refused;
    const char* child;
    const char* how;
  };
  // A grounded parent is no obstacle because a drive leaves it in place. The other three travel
  // with the joint's child, so grounding any one of them blocks the drive.
  for (const Case& c : {Case{"nothing grounded", 0, false, "", ""}, Case{"the parent", 1, false, "", ""},
                        Case{"the child", 2, true, "oc:2", "itself"}, Case{"a welded rider", 3, true, "oc:3", "itself"},
                        Case{"a nested placement", 4, true, "oc:4", "itself"}}) {
    SCOPED_TRACE(c.what);
    // Built anew for each case, as grounding changes the document and would carry over into the
    // next one.
    Hinged h;
    if (c.grounded) h.ground(c.grounded);
    // Only the joint's child, placement 2, is passed in. The welded placement 3 and the nested
    // placement 4 have to be found from it.
    const std::optional<AssemblyRefusal> refused = check_drive_free(h.document, "jt:1", 2);
    ASSERT_EQ(refused.has_value(), c.refused);
    if (!refused) continue;
    EXPECT_EQ(refused->message.id, "joint.child_grounded");
    // The argument names the placement that is grounded, which may be a rider: with 3 grounded it
    // reads oc:3, although the joint's child is oc:2.
    EXPECT_EQ(message_arguments_json(refused->args)["child"], c.child);
    EXPECT_EQ(message_arguments_json(refused->args)["how"], c.how);
    EXPECT_EQ(refused->entities, (std::vector<std::string>{"jt:1", c.child}));
  }
}

}  // namespace
}  // namespace kelvo::assembly
