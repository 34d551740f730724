// A tolerance stack over drawing dimensions measures each one in its view as the view geometry
// measures it, without projecting the view: the view geometry it no longer runs is counted.
#include <gtest/gtest.h>

#include "bus/schema/registry.hpp"
#include "commands/command_families.hpp"
#include "document/drawing_steps.hpp"
#include "kernel/primitives.hpp"
#include "part_document.hpp"

namespace kelvo::bus {
namespace {

doc::StepOptions drawn() { return {"drawing.add_dimension", "", "cl:1", ""}; }

TEST(DrawingDimensionStack, DimensionsAreMeasuredWithoutProjectingTheirViews) {
  Registry every;
  register_command_families(every);
  int geometry_runs = 0;
  // A copy of the definition, so wrapping its handler leaves the full registry as it was.
  CommandDef geometry = *every.find("query.view_geometry");
  // The real handler is copied into the lambda before the assignment replaces it; reached through
  // geometry.handler instead, the wrapper would call itself.
  geometry.handler = [&geometry_runs, real = geometry.handler](Context& context) {
    ++geometry_runs;
    return real(context);
  };
  Registry counted;
  counted.add(std::move(geometry));
  // The registry holds just these two commands, so a stack that asked it for view geometry would
  // reach the counting wrapper.
  counted.add(*every.find("query.tolerance_stack"));

  test::PartDocument part;
  kernel::KernelError error;
  ASSERT_EQ(part.add("", kernel::make_box({0, 0, 0}, 100, 50, 20, error)), "bd:1");
  doc::Document& document = part.document();
  doc::add_drawing(document, "", doc::DraftingStandard::iso, doc::ProjectionAngle::first, drawn());
  doc::add_sheet(document, doc::DrawingNumber{1}, {"", 420, 297, 1}, drawn());
  doc::place_view(document, doc::SheetNumber{1}, {{"", {}, std::nullopt, false, false}, doc::ViewDirection::front, 100, 100}, drawn());
  doc::place_view(document, doc::SheetNumber{1}, {{"", {}, std::nullopt, false, false}, doc::ViewDirection::top, 100, 200}, drawn());
  doc::DimensionTolerance band{doc::ToleranceKind::symmetric, 0.1, -0.1, ""};
  // The box's corners 0 and 1 lie 100 apart along x.
  for (std::uint64_t view : {1, 1, 2}) {
    // Gives dm:1 and dm:2 on the front view and dm:3 on the top view. The edge along x is seen at
    // full length in both, so each dimension measures 100.
    ASSERT_TRUE(doc::add_dimension(document, doc::ViewNumber{view}, doc::DimensionKind::aligned, {"vx:1.0", "vx:1.1"}, 0, 0, drawn(),
                                   band, std::nullopt, false, {}));
  }

  Context context = part.context({{"chain", {{{"dimensionId", "dm:1"}}, {{"dimensionId", "dm:2"}, {"sign", -1}},
                                             {{"dimensionId", "dm:3"}}}}});
  // Replaces the context's registry with the counting one, since that is where a handler would
  // look up another command.
  context.registry = &counted;
  const Outcome stack = counted.find("query.tolerance_stack")->handler(context);
  ASSERT_TRUE(stack.ok) << stack.error.to_json();
  // Zero runs mean something only together with the nominal below, which shows that the dimensions
  // were measured all the same.
  EXPECT_EQ(geometry_runs, 0) << "no view is projected to read a dimension";
  // The second link counts backwards: 100 - 100 + 100 = 100.
  EXPECT_NEAR(stack.result["nominal"].get<double>(), 100, 1e-9);
  // Tolerances add up whatever the sign of the link, 0.1 for each of three, so the largest value
  // is 100.3.
  EXPECT_NEAR(stack.result["worstCase"]["max"].get<double>(), 100.3, 1e-9);
}

}  // namespace
}  // namespace kelvo::bus
