// Standard parts as recipes, from the shipped hole table and from small tables made here where the
// shipped one has no such row: the designations, the steps and their numbers, the thread, and every
// refusal of a size, a part, a length or a standard.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "assembly/standard_parts.hpp"
#include "document/recipe_json.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::assembly {
namespace {

// The outer braces become a JSON object because each inner pair starts with a string.
json step(const std::string& command, json args) { return {{"command", command}, {"args", std::move(args)}}; }
json at_z(double z) { return {{"x", 0}, {"y", 0}, {"z", z}}; }

// The flag for a given length and the length itself are filled from the same optional, so they
// agree in every request made here.
StandardPartRequest plan_args(const std::string& standard, const std::string& size, const std::string& part,
                              std::optional<double> length = std::nullopt) {
  return {standard, size, part, length.has_value(), length};
}

// A fastener standard of two rows: one publishing a washer only, one publishing nothing, neither
// with a thread.
catalog::HoleStandard sparse_standard() {
  // The rows go in as W1, B1, N1, and the refusal tests rely on that order and on B1 having no
  // hardware at all. N1 publishes a nut but no thread.
  catalog::HoleStandard standard;
  standard.id = "sparse";
  catalog::FastenerSizeRow washer_only;
  washer_only.id = "W1";
  washer_only.label = "W1 label";
  washer_only.nominalDiameter = 4;
  washer_only.hardware.washer = catalog::WasherRow{4.2, 9, 0.8, "DIN 125: a washer"};
  washer_only.hardware.hexNut = std::nullopt;
  catalog::FastenerSizeRow bare;
  bare.id = "B1";
  bare.label = "B1 label";
  catalog::FastenerSizeRow nut_no_thread;
  nut_no_thread.id = "N1";
  nut_no_thread.label = "N1";
  nut_no_thread.nominalDiameter = 5;
  // The empty reference text makes the nut's name fall back to the plain words "hex nut".
  nut_no_thread.hardware.hexNut = catalog::NutRow{8, 4, ""};
  standard.sizes = {washer_only, bare, nut_no_thread};
  return standard;
}

TEST(StandardPartNames, PrefixesAndInsertDesignations) {
  struct Prefix {
    const char* ref;
    const char* part;
    const char* expected;
  };
  // The prefix keeps the leading words written in capitals and digits and stops at the first
  // lower-case word or colon: "ISO 7089:2000 plain" gives "ISO 7089". Leading spaces are dropped.
  // When nothing is left, as with ":ISO 1", the words for the part kind stand in.
  for (const Prefix& c : std::vector<Prefix>{
           {"ISO 4762 hexagon socket head cap screw: dk is the maximum head diameter", "socketHeadCapScrew", "ISO 4762"},
           {"ASME B18.2.2 hex nut: F the basic width across flats", "hexNut", "ASME B18.2.2"},
           {"", "socketHeadCapScrew", "socket head cap screw"},
           {"", "insert", "heat-set insert"},
           {"  ISO 7089:2000 plain", "washer", "ISO 7089"},
           {"iso lower case", "bearing", "bearing"},
           {":ISO 1", "hexNut", "hex nut"},
           {"DIN 125 A2 washer", "washer", "DIN 125 A2"},
       }) {
    EXPECT_EQ(designation_prefix(c.ref, c.part), c.expected) << c.ref;
  }
  struct Insert {
    const char* ref;
    const char* expected;
  };
  // An insert is named by the text before the first bracket, semicolon or comma. Spaces before the
  // cut go, but leading ones stay. A text of 32 characters is still kept; a longer or empty one
  // gives way to "Heat-set insert" and the size.
  for (const Insert& c : std::vector<Insert>{
           {"ruthex RX-M3x5.7 (the maker's published CAD data)", "ruthex RX-M3x5.7"},
           {"Brand X; notes", "Brand X"},
           {"  spaced, kept", "  spaced"},
           {"A designation of thirty-three chars (x)", "Heat-set insert M3"},
           {"exactly thirty-two characters ab", "exactly thirty-two characters ab"},
           {"", "Heat-set insert M3"},
           {"(only a note)", "Heat-set insert M3"},
       }) {
    EXPECT_EQ(insert_designation(c.ref, "M3"), c.expected) << c.ref;
  }
  // An unknown part gets the word for a washer and no error, so the part has to be checked before
  // this is asked. standard_part_plan does refuse one, as the "rivet" case below shows.
  EXPECT_EQ(standard_part_kind_word("anything"), "washer");
}

TEST(StandardPartRecipes, FastenersFromTheShippedRowWithTheirThread) {
  StandardPartPlan screw;
  // The returned optional holds a refusal, so an empty one means success and the plan has been
  // written to the last argument.
  ASSERT_FALSE(standard_part_plan(plan_args("iso_metric", "M3", "socketHeadCapScrew", 10), screw));
  EXPECT_EQ(screw.name, "ISO 4762 M3 x 10");
  const json polygon = {{"type", "polygon"}, {"center", {{"x", 0}, {"y", 0}}}, {"end", {{"x", 1.25}, {"y", 0}}},
                        {"sides", 6}, {"mode", "circumscribed"}};
  // The head stands on z = 0 and reaches 3, and the shank hangs from 0 to -10. The socket cut runs
  // from 3.0 - 1.3 = 1.7 up to 4, which is 1 mm past the top of the head. Steps refer to earlier
  // results by id (bd:1, bd:2, sk:1, pr:1.0), so their order cannot change freely. The name is
  // given to bd:1, the body that the later steps join to and cut.
  const json expected = json::array(
      {step("body.cylinder", {{"radius", 2.75}, {"height", 3.0}, {"origin", at_z(0)}, {"name", "ISO 4762 M3 x 10"}}),
       step("body.cylinder", {{"radius", 1.5}, {"height", 10.0}, {"origin", at_z(-10)}}),
       step("feature.combine", {{"target", "bd:1"}, {"tools", {"bd:2"}}, {"operation", "join"}}),
       step("sketch.new", {{"plane", "XY"}}),
       step("sketch.draw", {{"sketchId", "sk:1"}, {"curves", {polygon}}}),
       step("feature.extrude", {{"profiles", {"pr:1.0"}},
                                {"extent", {{"start", {{"type", "distance"}, {"distance", 3.0 - 1.3}}},
                                            {"end", {{"type", "distance"}, {"distance", 4.0}}}}},
                                {"operation", "cut"},
                                {"targets", {"bd:1"}}})});
  // The comparison is exact, numbers included. That is why derived values are written as sums,
  // such as 3.0 - 1.3, and not as rounded results.
  EXPECT_EQ(doc::recorded_json(screw.steps), expected);
  // A screw carries its thread on the shank, at half of 3 mm. The nut and the insert below carry
  // theirs on the bore, at 1.25.
  EXPECT_EQ(screw.threadRadius, 1.5);
  EXPECT_EQ(screw.pitch, 0.5);

  StandardPartPlan nut;
  ASSERT_FALSE(standard_part_plan(plan_args("iso_metric", "M3", "hexNut"), nut));
  EXPECT_EQ(nut.name, "ISO 4032 M3");
  // The count is asserted first because the lines below index into the steps.
  ASSERT_EQ(doc::recorded_json(nut.steps).size(), 5u);
  EXPECT_EQ(doc::recorded_json(nut.steps)[2]["args"]["name"], "ISO 4032 M3");
  // The bore starts 1 mm below the nut and is 2 mm taller than its 2.4 mm height, so it runs from
  // -1 to 3.4 and passes through both faces. The washer, insert and bearing bores follow the same
  // rule.
  EXPECT_EQ(doc::recorded_json(nut.steps)[3], step("body.cylinder", {{"radius", 1.25}, {"height", 2.4 + 2}, {"origin", at_z(-1)}}));
  EXPECT_EQ(doc::recorded_json(nut.steps)[4]["args"]["operation"], "cut");
  EXPECT_EQ(nut.threadRadius, 1.25);
  EXPECT_TRUE(nut.threaded());

  StandardPartPlan washer;
  ASSERT_FALSE(standard_part_plan(plan_args("iso_metric", "M3", "washer"), washer));
  EXPECT_EQ(washer.name, "ISO 7089 M3");
  // The washer is a disc from z = 0 to 0.5 with a hole cutter from -1 to 1.5, and no thread values
  // are set.
  EXPECT_EQ(doc::recorded_json(washer.steps), json::array({step("body.cylinder", {{"radius", 3.5}, {"height", 0.5}, {"origin", at_z(0)},
                                                              {"name", "ISO 7089 M3"}}),
                                       step("body.cylinder", {{"radius", 1.6}, {"height", 2.5}, {"origin", at_z(-1)}}),
                                       step("feature.combine", {{"target", "bd:1"}, {"tools", {"bd:2"}}, {"operation", "cut"}})}));
  EXPECT_FALSE(washer.threaded());

  // A length within 1e-9 of a sold one is sold, and named as it was sent.
  StandardPartPlan near;
  ASSERT_FALSE(standard_part_plan(plan_args("iso_metric", "M3", "socketHeadCapScrew", 10.0000000001), near));
  EXPECT_EQ(near.name, "ISO 4762 M3 x 10.0000000001");

  // A nut of a row without a thread is bored at its nominal diameter and takes no thread.
  StandardPartPlan bare_nut;
  // The small table is not among the shipped standards, so the recipe function is called directly
  // and not through standard_part_plan. The bore radius 2.5 is half the row's nominal diameter of
  // 5.
  ASSERT_FALSE(fastener_part_recipe(sparse_standard(), "N1", StandardPart::hexNut, std::nullopt, bare_nut));
  EXPECT_EQ(bare_nut.name, "hex nut N1");
  EXPECT_EQ(doc::recorded_json(bare_nut.steps)[3]["args"]["radius"], 2.5);
  EXPECT_FALSE(bare_nut.threaded());
}

TEST(StandardPartRecipes, InsertsAndBearings) {
  StandardPartPlan insert;
  ASSERT_FALSE(standard_part_plan(plan_args("heat_set_metric", "M3", "insert"), insert));
  EXPECT_EQ(insert.name, "ruthex RX-M3x5.7");
  // An insert hangs below z = 0, from -5.7 to 0, unlike the nut, washer and bearing, which stand
  // on it. Its bore therefore starts at -6.7 and ends at 1.
  EXPECT_EQ(doc::recorded_json(insert.steps)[0], step("body.cylinder", {{"radius", 2.3}, {"height", 5.7}, {"origin", at_z(-5.7)},
                                                     {"name", "ruthex RX-M3x5.7"}}));
  EXPECT_EQ(doc::recorded_json(insert.steps)[1], step("body.cylinder", {{"radius", 1.25}, {"height", 5.7 + 2}, {"origin", at_z(-5.7 - 1)}}));
  EXPECT_EQ(insert.threadRadius, 1.25);
  EXPECT_EQ(insert.pitch, 0.5);

  StandardPartPlan bearing;
  ASSERT_FALSE(standard_part_plan(plan_args("bearing_deep_groove", "608", "bearing"), bearing));
  EXPECT_EQ(bearing.name, "608 bearing");
  EXPECT_EQ(doc::recorded_json(bearing.steps)[0], step("body.cylinder", {{"radius", 11.0}, {"height", 7.0}, {"origin", at_z(0)},
                                                      {"name", "608 bearing"}}));
  // The bearing is 7 mm high, so the bore of height 9 from z = -1 ends at 8, again 1 mm past each
  // face.
  EXPECT_EQ(doc::recorded_json(bearing.steps)[1], step("body.cylinder", {{"radius", 4.0}, {"height", 9.0}, {"origin", at_z(-1)}}));
  EXPECT_FALSE(bearing.threaded());

  // Of two rows with one id the later holds.
  catalog::HoleStandard bearings;
  bearings.id = "twice";
  bearings.kind = catalog::HoleStandardKind::bearing;
  // The rows share the id "A" but have bores of 4 and 5, so a radius of 2.5 can only come from the
  // second; the first would give 2.
  bearings.bearings = {{"A", "A", 4, 10, 3, ""}, {"A", "A", 5, 12, 4, ""}};
  StandardPartPlan later;
  ASSERT_FALSE(bearing_or_insert_plan(bearings, "A", StandardPart::bearing, later));
  EXPECT_EQ(doc::recorded_json(later.steps)[1]["args"]["radius"], 2.5);
}

// The call is stored as a function and made inside the loop, under its own trace. Null args mean
// that the message arguments are not compared for that row.
struct RefusalCase {
  const char* what;
  std::function<std::optional<AssemblyRefusal>()> run;
  const char* message_id;
  const char* hint_id;
  json args;
};

TEST(StandardPartRecipes, RefusalsNameWhatWasWrong) {
  // The request is captured by value because the returned function outlives this call. The plan is
  // a throwaway local, since these cases look only at the refusal.
  const auto plan = [](StandardPartRequest request) {
    return [request] {
      StandardPartPlan out;
      return standard_part_plan(request, out);
    };
  };
  // Only the pointer to the size is captured, which holds because the callers pass string
  // literals.
  const auto fastener = [](const char* size, StandardPart part) {
    return [size, part] {
      StandardPartPlan out;
      return fastener_part_recipe(sparse_standard(), size, part, std::nullopt, out);
    };
  };
  // Wraps one row in a standard of its own, so that a faulty insert can be tried without touching
  // the shipped table.
  const auto insert_of = [](catalog::InsertRow row) {
    return [row] {
      catalog::HoleStandard standard;
      standard.id = "made";
      standard.kind = catalog::HoleStandardKind::insert;
      standard.inserts = {row};
      StandardPartPlan out;
      return bearing_or_insert_plan(standard, row.id, StandardPart::insert, out);
    };
  };
  const std::string screw_lengths = "5, 6, 8, 10, 12, 16, 20, 25, 30";
  const StandardPartRequest screw = plan_args("iso_metric", "M3", "socketHeadCapScrew");
  // The three lengths used below cover each side of the sold list: 11 lies between 10 and 12 and
  // names both, 2.5 has only 5 above it, and 31 has only 30 below it. The side without a neighbour
  // is an empty string.
  const auto screw_of = [](double length) { return plan_args("iso_metric", "M3", "socketHeadCapScrew", length); };
  // This row has two faults, no outside diameter and a thread that iso_metric lacks, so its
  // refusal shows which is checked first. The copy below gets a diameter, which leaves only the
  // thread to refuse.
  const catalog::InsertRow no_outer{"X1", "X1 label", "M99", 3, 4, 5, 6, std::nullopt, "ref", std::nullopt};
  catalog::InsertRow unknown_thread = no_outer;
  unknown_thread.outerDiameter = 5;
  // Several rows are wrong in two ways, which fixes the order of the checks. A nut asked of an
  // insert standard with a length is refused for the standard's kind, so kind comes before length.
  // A nut of size M99 with a length is refused for the length, so length comes before size. For
  // sparse, the listed sizes leave out B1, which has no parts to offer.
  const std::vector<RefusalCase> cases = {
      {"an unknown part", plan(plan_args("iso_metric", "M3", "rivet")), "assembly_edit.part_build_places",
       "assembly_edit.part_build_places.hint", {{"part", "rivet"}}},
      {"a standard not shipped", plan(plan_args("my_own", "M3", "washer")), "assembly_edit.standard_kelvo_shipped_hole",
       "assembly_edit.standard_kelvo_shipped_hole.hint", {{"standard", "my_own"}}},
      {"a bearing of a fastener standard", plan(plan_args("iso_metric", "608", "bearing")),
       "standard_part.wrong_standard_kind", "standard_part.wrong_standard_kind.hint",
       {{"standard", "iso_metric"}, {"kind", "fastener"}, {"part", "bearing"}, {"needed", "bearing"}, {"count", 1},
        {"rest", ""}, {"last", "bearing_deep_groove"}}},
      {"a nut of an insert standard, length and all",
       plan(plan_args("heat_set_metric", "M3", "hexNut", 4)),
       "standard_part.wrong_standard_kind", "standard_part.wrong_standard_kind.hint",
       {{"standard", "heat_set_metric"}, {"kind", "insert"}, {"part", "hexNut"}, {"needed", "fastener"}, {"count", 2},
        {"rest", "iso_metric"}, {"last", "ansi_inch"}}},
      {"a length with a nut of no size", plan(plan_args("iso_metric", "M99", "hexNut", 4)),
       "standard_part.length_not_screw", "standard_part.length_not_screw.hint", {{"part", "hexNut"}}},
      {"a size the standard lacks", plan(plan_args("iso_metric", "M7", "washer")), "standard_part.no_size",
       "standard_part.no_size.hint_sizes",
       {{"standard", "iso_metric"}, {"size", "M7"}, {"listed", "M2, M2.5, M3, M4, M5, M6, M8, M10, M12"}}},
      {"a size without parts listed only where parts are", fastener("Z9", StandardPart::washer), "standard_part.no_size",
       "standard_part.no_size.hint_sizes", {{"standard", "sparse"}, {"size", "Z9"}, {"listed", "W1, N1"}}},
      {"a nut of a washer-only row", fastener("W1", StandardPart::hexNut), "standard_part.part_not_published",
       "standard_part.part_not_published.hint_2", {{"label", "W1 label"}, {"part", "hexNut"}, {"has", "washer"}}},
      {"a washer of a row with nothing", fastener("B1", StandardPart::washer), "standard_part.part_not_published",
       "standard_part.part_not_published.hint", {{"label", "B1 label"}, {"part", "washer"}, {"has", ""}}},
      {"a screw without length", plan(screw), "standard_part.screw_needs_length", "standard_part.screw_needs_length.hint",
       {{"label", "M3"}, {"listed", screw_lengths}}},
      {"a screw between sold lengths", plan(screw_of(11)), "standard_part.screw_length_not_sold",
       "standard_part.screw_length_not_sold.hint",
       {{"size", "M3"}, {"length", "11"}, {"nearest", "both"}, {"below", "10"}, {"above", "12"}, {"listed", screw_lengths}}},
      {"a screw shorter than any", plan(screw_of(2.5)), "standard_part.screw_length_not_sold",
       "standard_part.screw_length_not_sold.hint",
       {{"size", "M3"}, {"length", "2.5"}, {"nearest", "above"}, {"below", ""}, {"above", "5"}, {"listed", screw_lengths}}},
      {"a screw longer than any", plan(screw_of(31)), "standard_part.screw_length_not_sold",
       "standard_part.screw_length_not_sold.hint",
       {{"size", "M3"}, {"length", "31"}, {"nearest", "below"}, {"below", "30"}, {"above", ""}, {"listed", screw_lengths}}},
      {"a bearing size not listed", plan(plan_args("bearing_deep_groove", "609", "bearing")), "standard_part.no_size",
       "standard_part.no_size.hint_bearings", nullptr},
      {"an insert size not listed", plan(plan_args("heat_set_metric", "M8", "insert")), "standard_part.no_size",
       "standard_part.no_size.hint_inserts",
       {{"standard", "heat_set_metric"}, {"size", "M8"}, {"listed", "M2, M2.5, M3, M4, M5, M6"}}},
      {"an insert without an outside diameter, before its thread", insert_of(no_outer),
       "assembly_edit.published_outside_diameter_table", "assembly_edit.published_outside_diameter_table.hint",
       {{"label", "X1 label"}}},
      {"an insert of a thread iso_metric lacks", insert_of(unknown_thread), "standard_part.insert_thread_unknown",
       "standard_part.insert_thread_unknown.hint", {{"label", "X1 label"}, {"thread", "M99"}, {"standard", "made"}}},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<AssemblyRefusal> refused = c.run();
    // Stops the test here when nothing was refused, since the lines below read through the
    // optional.
    ASSERT_TRUE(refused);
    // Every refusal carries the same code, so only the message and hint ids tell them apart.
    EXPECT_EQ(refused->code, ErrorCode::invalid_argument);
    EXPECT_EQ(refused->message.id, c.message_id);
    EXPECT_EQ(refused->hint.id, c.hint_id);
    // Only the unlisted bearing size passes null; its long list of sizes is checked after the
    // loop.
    if (!c.args.is_null()) {
      EXPECT_EQ(message_arguments_json(refused->args), c.args);
    }
  }
  // Every bearing row, in table order.
  StandardPartPlan out;
  const std::optional<AssemblyRefusal> bearing = standard_part_plan(plan_args("bearing_deep_groove", "609", "bearing"), out);
  const std::string listed = message_arguments_json(bearing->args)["listed"];
  // 608 follows 626 here, so the list keeps the order of the table and is not sorted by number.
  EXPECT_TRUE(listed.starts_with("623, 624, 625, 626, 608, 6000")) << listed;
  std::size_t rows = 0;
  for (const catalog::BearingRow& row : catalog::find_hole_standard("bearing_deep_groove")->bearings) {
    // Finding an id as a substring could also succeed inside a longer id, so the comma count after
    // the loop is needed to show that the list has no extra or missing entries.
    EXPECT_NE(listed.find(row.id), std::string::npos) << row.id;
    ++rows;
  }
  // A list of n ids has n - 1 commas, provided that no id contains one itself.
  EXPECT_EQ(std::count(listed.begin(), listed.end(), ','), static_cast<long>(rows - 1));
}

}  // namespace
}  // namespace kelvo::assembly
