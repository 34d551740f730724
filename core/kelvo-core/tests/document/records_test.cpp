/*
 * Checks the plain record types of a document one at a time, without a table around them:
 * construction geometry, timeline features and parameters, joints and drawing sheets. Each test
 * builds its records on the stack and shares no state with the others, so they can run in any
 * order. Two concerns recur: text names must convert exactly, with a fixed fallback for enum
 * values out of range, and copies must compare equal yet stay independent when one side is edited.
 * Recorded values are the exception, since their copies share one stored value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "document/assembly.hpp"
#include "document/construction.hpp"
#include "document/drawing.hpp"
#include "document/timeline.hpp"
#include "document/recipe_json.hpp"

namespace kelvo::doc {
namespace {

// The number of a "vw:<n>" text; 0, which names no view, for the empty text.
std::uint64_t view_number(const std::string& id) { return id.empty() ? 0 : std::stoull(id.substr(3)); }

// Both ids go through view_number, so each must be empty or have digits after a three-character
// prefix: "vw:1" gives 1, while an empty parent gives 0. Text without digits there makes substr or
// stoull throw.
View make_view(std::string id, std::string parent = {}, std::optional<double> scale = {},
               bool detail = false) {
  View view;
  view.number = view_number(id);
  view.parent = ViewNumber{view_number(parent)};
  view.scale = scale;
  if (detail) view.detail = DetailWindow{0, 0, 5};
  return view;
}

TEST(ConstructionRecords, CoordinateSystemFrameKeepsItsAxes) {
  CoordinateSystem system;
  system.origin = {1, 2, 3};
  // The normal is worked out from the axes as stored, not renormalised.
  system.x_axis = {0, 2, 0};
  system.y_axis = {0, 0, 3};
  // The cross product of the stored axes is (2*3 - 0*0, 0, 0) = (6, 0, 0). Unit axes would give
  // length 1, so the lengths 2 and 3 are what show that nothing was normalised.
  EXPECT_EQ(coordinate_system_frame(system).normal, (Vec3{6, 0, 0}));
}

TEST(ConstructionRecords, CanvasCopyIsIndependent) {
  Canvas canvas;
  // The explicit length is needed because the bytes contain a null: built from the literal alone,
  // the string would stop after 8 bytes instead of holding all 13.
  canvas.picture = std::string("\x89PNG\r\n\x1a\n\0data", 13);
  canvas.width_px = 640;
  canvas.height_px = 480;
  canvas.placement.mm_per_pixel = 0.5;
  canvas.placement.support.kind = 2;
  canvas.placement.support.construction_plane = "pl:1";
  Canvas copy = canvas;
  EXPECT_EQ(copy, canvas);
  EXPECT_EQ(copy.picture.size(), 13u);
  copy.placement.rotation = 90.0;
  copy.placement.support.construction_plane = "pl:2";
  EXPECT_EQ(canvas.placement.rotation, 0.0);
  EXPECT_EQ(canvas.placement.support.construction_plane, "pl:1");
}

TEST(TimelineRecords, ParameterKinds) {
  EXPECT_EQ(parse_parameter_kind("length"), ParameterKind::length);
  EXPECT_EQ(parse_parameter_kind("angle"), ParameterKind::angle);
  EXPECT_EQ(parse_parameter_kind("count"), ParameterKind::count);
  // Matching is exact: case, surrounding spaces and the empty text all count as no match, not as a
  // default kind.
  for (const char* text : {"Length", "length ", " angle", "", "mm"}) {
    EXPECT_FALSE(parse_parameter_kind(text)) << '"' << text << '"';
  }
  EXPECT_EQ(parameter_kind_name(ParameterKind::angle), "angle");
  EXPECT_EQ(parameter_kind_name(ParameterKind::count), "count");
  // Naming a value outside the enum falls back to "length", whereas parsing unknown text yields
  // nothing.
  EXPECT_EQ(parameter_kind_name(static_cast<ParameterKind>(7)), "length");
}

TEST(TimelineRecords, PartMetadataWritesOnlyWhatIsSet) {
  PartMetadata metadata;
  // With nothing set the result is an empty object, not null.
  EXPECT_EQ(metadata_to_json(metadata), json::object());
  metadata.partNumber = "KV-100";
  metadata.excludeFromBom = true;
  metadata.custom = {{"finish", "anodised"}};
  EXPECT_EQ(metadata_to_json(metadata), json::parse(R"({"partNumber": "KV-100", "excludeFromBom": true,
                                               "custom": {"finish": "anodised"}})"));
}

TEST(TimelineRecords, RecordedValuesCompareByContent) {
  EXPECT_TRUE(Recorded().is_null());
  EXPECT_EQ(recorded_json(Recorded()), json());
  EXPECT_EQ(Recorded::object(), recorded(json::object()));
  EXPECT_NE(Recorded::object(), Recorded());
  EXPECT_EQ(recorded({{"width", 10}}), recorded({{"width", 10}}));
  EXPECT_NE(recorded({{"width", 10}}), recorded({{"width", 11}}));
  const Recorded kept = recorded({{"width", 10}});
  const Recorded copy = kept;
  // Compares addresses, not contents: equal but separate values would pass an equality check and
  // fail here.
  EXPECT_EQ(&recorded_json(copy), &recorded_json(kept));  // a copy shares the value
}

TEST(TimelineRecords, MovingAFeatureLeavesItsJsonNull) {
  Feature feature;
  feature.number = 3;
  feature.arguments = recorded({{"width", 10}});
  feature.label_args = recorded({{"name", "Box3"}});
  feature.intent.emplace().note = "clears the bolt";
  // Taken before the move, because afterwards the source can no longer serve as the expected
  // value.
  const Feature copy = feature;
  const Feature moved = std::move(feature);
  EXPECT_EQ(moved, copy);
  EXPECT_TRUE(feature.arguments.is_null());    // NOLINT(bugprone-use-after-move)
  EXPECT_TRUE(feature.label_args.is_null());   // NOLINT(bugprone-use-after-move)
  EXPECT_TRUE(moved.recipe_arguments.is_null());
}

TEST(AssemblyRecords, JointKindNames) {
  struct Case {
    int value;
    const char* display;
    const char* wire;
  };
  const Case cases[] = {{0, "Rigid", "rigid"},       {1, "Revolute", "revolute"},
                        {2, "Slider", "slider"},     {3, "Cylindrical", "cylindrical"},
                        {4, "PinSlot", "pin_slot"},  {5, "Planar", "planar"},
                        {6, "Ball", "ball"},         {7, "Rigid", "rigid"},
                        {255, "Rigid", "rigid"}};
  for (const Case& c : cases) {
    const auto kind = static_cast<JointKind>(c.value);
    EXPECT_EQ(joint_kind_display_name(kind), c.display) << c.value;
    EXPECT_EQ(joint_kind_wire_name(kind), c.wire) << c.value;
    // 7 and 255 are named as rigid, but parsing "rigid" gives value 0, so the round trip holds
    // only for 0 to 6.
    if (c.value <= 6) {
      EXPECT_EQ(parse_joint_kind(c.wire), kind);
    }
  }
  // Only the wire spelling parses; display names such as "Revolute" and "PinSlot" are refused.
  for (const char* text : {"Revolute", "pin-slot", "PinSlot", "", "rigid "}) {
    EXPECT_FALSE(parse_joint_kind(text)) << text;
  }
}

TEST(DrawingRecords, Defaults) {
  const Sheet sheet;
  EXPECT_EQ(sheet.scale, 1.0);
  EXPECT_EQ(sheet.width, 0.0);
  EXPECT_FALSE(sheet.titleBlock);
  const View view;
  EXPECT_EQ(view.side, ProjectionSide::right);
  EXPECT_EQ(view.direction, ViewDirection::front);
  EXPECT_FALSE(view.scale || view.section || view.detail || view.auxiliary || view.broken ||
               view.breakout);
  EXPECT_FALSE(view.hiddenLines || view.tangentEdges || view.flatPattern);
  EXPECT_EQ(Drawing{}.sheet_count(), 0u);
  EXPECT_EQ(Drawing{}.projection, ProjectionAngle::first);
  EXPECT_EQ(DimensionTolerance{}.kind, ToleranceKind::none);
}

TEST(DrawingRecords, SheetCopyIsDeepAndKeepsAnAbsentTitleBlockAbsent) {
  Sheet sheet;
  sheet.views.push_back(make_view("vw:1", "", 0.5));
  sheet.views[0].dimensions.emplace_back().entities = {"vx:1.0", "vx:1.1"};
  sheet.revisionTables.emplace_back().rows.emplace_back().rev = "A";
  Sheet copy = sheet;
  EXPECT_EQ(copy, sheet);
  EXPECT_FALSE(copy.titleBlock);
  // Edits are made inside nested lists, two levels below the sheet, where a shallow copy would let
  // them show through in the original.
  copy.views[0].dimensions[0].entities.pop_back();
  copy.revisionTables[0].rows[0].rev = "B";
  EXPECT_EQ(sheet.views[0].dimensions[0].entities.size(), 2u);
  EXPECT_EQ(sheet.revisionTables[0].rows[0].rev, "A");

  TitleBlock& block = sheet.titleBlock.emplace();
  block.company = "Kelvo";
  block.drawn = "AB";
  block.checked = "CD";
  block.approved = "EF";
  block.date = "2024-05-01";
  // Assigns over a copy that has no title block, so the assignment has to create one there.
  // Clearing it afterwards must leave the source's block in place.
  copy = sheet;
  EXPECT_EQ(copy.titleBlock, sheet.titleBlock);
  copy.clear_title_block();
  EXPECT_FALSE(copy.titleBlock);
  EXPECT_TRUE(sheet.titleBlock);
}

}  // namespace
}  // namespace kelvo::doc
