// The entries of the materials, sheet-metal rules and design rules overlays: what changes a shipped
// row, what adds one, what is refused with which sentence, and what each change does to the row's
// source and reference text.
#include <gtest/gtest.h>

#include "catalog_test_support.hpp"
#include "catalog/catalogs.hpp"
#include "catalog/design_rules_catalog.hpp"
#include "catalog/materials_catalog.hpp"
#include "catalog/sheet_metal_rules_catalog.hpp"

namespace kelvo::catalog {
namespace {

// Builds the document the overlay functions take: a version of 1 and the entries under the
// catalog's own key, "materials" for the materials and "rules" for both rule catalogs. Callers
// with one entry write json::array({entry}), which makes a one-element list.
json overlay(const char* payload, json entries) { return {{"version", 1}, {payload, std::move(entries)}}; }

// ---- Materials ----------------------------------------------------------------------------------

const std::string material_replaced =
    "Your own materials.json replaced these numbers, so no published source is claimed for them. Add a ref beside "
    "them to name your own.";
// The ref of a row the overlay added itself when its entry has no ref. A shipped row whose density
// changes gets material_replaced instead, so the text tells the two origins apart.
const std::string material_names_no =
    "Your own materials.json, which names no published source for this density. Add a ref beside it to name your own.";

// A change is judged by value, not by a key being present: density 7.87 turns the row into
// built_in_overridden, while 7.85 restates the shipped number and leaves it built_in. A new
// density without a ref also costs the row its shipped ref.
TEST(MaterialsOverlay, ChangesToShippedRows) {
  struct Case {
    json entry;
    // Stays built_in when nothing ends up different, which includes the last case, where the one
    // value offered was refused.
    EntrySource source;
    double density;
    std::string ref;
    std::optional<RgbColour> appearance;
    // The complete list in order, so an extra or missing warning fails the case as well.
    std::vector<std::string> warnings;
  } cases[] = {
      {{{"name", "Mild steel"}, {"density", 7.87}}, EntrySource::built_in_overridden, 7.87, material_replaced,
       RgbColour{0.62, 0.64, 0.67}, {}},
      // The same density is no change; a look alone keeps the ref.
      {{{"name", "Mild steel"}, {"density", 7.85}}, EntrySource::built_in, 7.85,
       "typical low-carbon steel (AISI 1018 class)", RgbColour{0.62, 0.64, 0.67}, {}},
      {{{"name", "Mild steel"}, {"appearance", {{"r", 0}, {"g", 0.5}, {"b", 1}}}}, EntrySource::built_in_overridden,
       7.85, "typical low-carbon steel (AISI 1018 class)", RgbColour{0, 0.5, 1}, {}},
      {{{"name", "Mild steel"}, {"density", 7.9}, {"ref", "my mill's certificate"}}, EntrySource::built_in_overridden,
       7.9, "my mill's certificate", RgbColour{0.62, 0.64, 0.67}, {}},
      // A bad density is reported and kept; the entry's other keys still apply.
      {{{"name", "Mild steel"}, {"density", 0}, {"appearance", {{"r", 0.1}, {"g", 0.1}, {"b", 0.1}}}},
       EntrySource::built_in_overridden, 7.85, "typical low-carbon steel (AISI 1018 class)",
       RgbColour{0.1, 0.1, 0.1}, {ignoring("Mild steel.density", "it is not greater than zero.")}},
      {{{"name", "Mild steel"}, {"appearance", {{"r", 0.1}, {"g", 0.1}}}}, EntrySource::built_in, 7.85,
       "typical low-carbon steel (AISI 1018 class)", RgbColour{0.62, 0.64, 0.67},
       {ignoring("Mild steel.appearance",
                 "it does not carry all three of r, g and b, and a colour is one quantity written in three parts.")}},
  };
  for (const Case& c : cases) {
    // Each call has to start from the shipped rows again: the third case expects density 7.85
    // although the first one set 7.87.
    MaterialsLoad load = apply_materials_overlay(overlay("materials", json::array({c.entry})));
    SCOPED_TRACE(c.entry.dump());
    // Twelve is the shipped count, so this shows that the entry was merged into its row and not
    // appended. It is an ASSERT because the row is read by index next.
    ASSERT_EQ(load.entries.size(), 12u);
    const MaterialEntry& steel = load.entries[0];
    EXPECT_EQ(steel.source, c.source);
    EXPECT_EQ(steel.density, c.density);
    EXPECT_EQ(steel.ref, c.ref);
    EXPECT_EQ(steel.appearance, c.appearance);
    EXPECT_EQ(load.warnings, c.warnings);
  }
}

// Entries are applied in file order, each seeing the rows added before it. Names match by exact
// case, so "mild steel" is a new material and, having no density, is refused. The 12 shipped rows
// plus Oak and Felt make 14.
TEST(MaterialsOverlay, NewMaterials) {
  MaterialsLoad load = apply_materials_overlay(overlay(
      "materials",
      json::parse(R"([
        {"name": "mild steel"},
        {"name": "Oak", "density": 0.75, "appearance": {"r": 0.6, "g": 1.5, "b": 0.3}},
        {"name": "Foam", "density": 0},
        {"name": "Oak", "density": 0.7, "ref": "my own scale"},
        {"name": "Felt", "density": 0.3, "appearance": {"r": 1, "g": "0.5", "b": 0}}
      ])")));
  // Warnings follow the order of the entries. Foam states a density that is bad, so it gets the
  // warning about the value and not the one about a missing density.
  EXPECT_EQ(load.warnings,
            (std::vector<std::string>{
                ignoring("mild steel", "it is not a material this build ships and it names no `density`, so there is "
                                       "nothing to weigh it at."),
                ignoring("Oak.appearance", "its g is outside 0 to 1, which is the only colour spelling on this wire."),
                ignoring("Foam.density", "it is not greater than zero."),
                ignoring("Felt.appearance", "its g is not a number."),
            }));
  ASSERT_EQ(load.entries.size(), 14u);
  const MaterialEntry& oak = load.entries[12];
  EXPECT_EQ(oak.name, "Oak");
  EXPECT_EQ(oak.source, EntrySource::user);  // the second entry merged into the row the first added
  EXPECT_EQ(oak.density, 0.7);
  EXPECT_EQ(oak.ref, "my own scale");
  // A green of 1.5 drops the whole colour, not just that part, and the row is still added without
  // one. The second Oak entry brings no colour either.
  EXPECT_FALSE(oak.appearance.has_value());
  // Felt follows Oak directly because Foam added no row. Its faulty colour cost it neither its
  // density nor its place.
  EXPECT_EQ(load.entries[13].name, "Felt");
  EXPECT_EQ(load.entries[13].ref, material_names_no);

  // Seeded with values that none of the inputs below contain, so that a write into it would show.
  RgbColour colour{0.2, 0.2, 0.2};
  EXPECT_EQ(read_rgb_colour(json(5), colour), "it is not an object of r, g and b.");
  EXPECT_EQ(read_rgb_colour({{"r", -0.1}, {"g", 0}, {"b", 0}}, colour),
            "its r is outside 0 to 1, which is the only colour spelling on this wire.");
  // The second input had a valid g and b beside its bad r. The colour is still as seeded, so a
  // refused value must not be written even in part.
  EXPECT_EQ(colour, (RgbColour{0.2, 0.2, 0.2}));
}

// ---- Sheet-metal rules --------------------------------------------------------------------------

const std::string rule_replaced =
    "Your own sheet-metal-rules.json replaced these numbers, so no published source is claimed for them. Add a ref "
    "beside them to name your own.";
// Must match the shipped row's ref word for word. It is expected wherever no number or relief
// changed, even if the label did.
const std::string mild_steel_ref =
    "typical air-bend practice, radius equal to thickness; K is a shop value - confirm it against your own press brake";

// A new label marks the row as overridden but keeps the shipped ref, since the ref vouches for the
// numbers. A round relief of 2 by 4 replaces the ref, while a rectangular one of the same size
// equals the shipped relief and changes nothing. An empty label or a material of 7 is passed over
// without a warning.
TEST(SheetMetalRulesOverlay, ChangesToShippedRows) {
  struct Case {
    json entry;
    EntrySource source;
    double bend_radius;
    double k_factor;
    std::string label;
    std::string ref;
    std::vector<std::string> warnings;
  } cases[] = {
      {{{"id", "mild-steel-2mm"}, {"kFactor", 0.44}}, EntrySource::built_in_overridden, 2.0, 0.44, "Mild steel 2 mm",
       rule_replaced, {}},
      {{{"id", "mild-steel-2mm"}, {"kFactor", 0.42}}, EntrySource::built_in, 2.0, 0.42, "Mild steel 2 mm",
       mild_steel_ref, {}},
      {{{"id", "mild-steel-2mm"}, {"label", "Shop 2 mm"}}, EntrySource::built_in_overridden, 2.0, 0.42, "Shop 2 mm",
       mild_steel_ref, {}},
      {{{"id", "mild-steel-2mm"}, {"label", ""}, {"material", 7}}, EntrySource::built_in, 2.0, 0.42,
       "Mild steel 2 mm", mild_steel_ref, {}},
      {{{"id", "mild-steel-2mm"}, {"kFactor", 1}, {"bendRadius", 2.5}}, EntrySource::built_in_overridden, 2.5, 0.42,
       "Mild steel 2 mm", rule_replaced,
       {ignoring("mild-steel-2mm.kFactor",
                 "it is not strictly between 0 and 1, which is where across the thickness the neutral axis can sit.")}},
      {{{"id", "mild-steel-2mm"}, {"relief", {{"type", "round"}, {"width", 2}, {"depth", 4}}}},
       EntrySource::built_in_overridden, 2.0, 0.42, "Mild steel 2 mm", rule_replaced, {}},
      {{{"id", "mild-steel-2mm"}, {"relief", {{"type", "rectangular"}, {"width", 2.0}, {"depth", 4}}}},
       EntrySource::built_in, 2.0, 0.42, "Mild steel 2 mm", mild_steel_ref, {}},
  };
  for (const Case& c : cases) {
    SheetMetalRulesLoad load = apply_sheet_metal_rules_overlay(overlay("rules", json::array({c.entry})));
    SCOPED_TRACE(c.entry.dump());
    ASSERT_EQ(load.entries.size(), 8u);
    // The rule mild-steel-2mm is the third shipped row and keeps that place when an entry changes
    // it.
    const SheetMetalRuleEntry& rule = load.entries[2];
    EXPECT_EQ(rule.source, c.source);
    EXPECT_EQ(rule.bendRadius, c.bend_radius);
    // With kFactor 1 refused, the shipped 0.42 stays, while bendRadius 2.5 from the same entry is
    // still applied.
    EXPECT_EQ(rule.kFactor, c.k_factor);
    EXPECT_EQ(rule.label, c.label);
    EXPECT_EQ(rule.ref, c.ref);
    EXPECT_EQ(load.warnings, c.warnings);
  }
}

// An entry with an unknown id has no row to fall back on, so one missing or bad value refuses all
// of it. Once cu-1mm has been added, a later entry may give just the id and the key it changes.
TEST(SheetMetalRulesOverlay, NewRulesNeedEveryNumberABendNeeds) {
  SheetMetalRulesLoad load = apply_sheet_metal_rules_overlay(overlay("rules", json::parse(R"([
      {"id": "my-rule", "material": "Copper", "thickness": 1, "bendRadius": 1},
      {"id": "thin", "material": "Copper", "thickness": 0, "bendRadius": 1, "kFactor": 2, "relief": {"type": "tear"}},
      {"id": "unnamed", "material": "", "thickness": 1, "bendRadius": 1, "kFactor": 0.4, "relief": {"type": "tear"}},
      {"id": "cu-1mm", "material": "Copper", "thickness": 1, "bendRadius": 1, "kFactor": 0.0001,
       "relief": {"type": "tear"}},
      {"id": "cu-1mm", "kFactor": 0.9999}
    ])")));
  // Missing keys are gathered into one sentence, as my-rule shows with two. Bad values are not:
  // thin also has a kFactor of 2, but its thickness is the one fault reported.
  EXPECT_EQ(load.warnings,
            (std::vector<std::string>{
                ignoring("my-rule", "it is not a rule this build ships and it names no `kFactor`, `relief`, and a "
                                    "rule carries every number a bend needs."),
                ignoring("thin.thickness", "it is not greater than zero."),
                ignoring("unnamed.material", "it is not a name."),
            }));
  // Eight shipped rules plus cu-1mm; the three refused entries leave no row behind.
  ASSERT_EQ(load.entries.size(), 9u);
  const SheetMetalRuleEntry& copper = load.entries[8];
  EXPECT_EQ(copper.id, "cu-1mm");
  // No label was given, so the id stands in for it.
  EXPECT_EQ(copper.label, "cu-1mm");
  EXPECT_EQ(copper.source, EntrySource::user);
  EXPECT_EQ(copper.kFactor, 0.9999);
  // Its second entry changed a number the first one gave.
  EXPECT_EQ(copper.ref, rule_replaced);
  // The same new rule given once and not changed afterwards, to show the other ref sentence.
  // Above, the second entry had turned it into rule_replaced.
  SheetMetalRulesLoad once = apply_sheet_metal_rules_overlay(overlay("rules", json::array({json::parse(R"(
      {"id": "cu-1mm", "material": "Copper", "thickness": 1, "bendRadius": 1, "kFactor": 0.4,
       "relief": {"type": "tear"}})")})));
  EXPECT_EQ(once.entries[8].ref,
            "Your own sheet-metal-rules.json, which names no published source for these numbers. Add a ref beside "
            "them to name your own.");
}

TEST(SheetMetalRulesOverlay, ReliefsAndKFactors) {
  // An empty reason means the value is accepted. The type is checked before the sizes, and width
  // before depth, so width -1 with depth "x" reports the width alone. For a tear the mere presence
  // of a size key counts: a null width is refused too.
  const std::pair<json, std::string> reliefs[] = {
      {json(3), "it is not an object with a type."},
      {{{"width", 1}}, "it names no `type`, and a relief is a shape before it is a size."},
      {{{"type", "Round"}, {"width", 1}, {"depth", 1}},
       "its type is `Round`, and a relief is rectangular, round or tear - there is no fourth."},
      {{{"type", "tear"}, {"width", nullptr}},
       "a tear relief is a rip the material makes for itself rather than a cut-out, so it has no width and no depth "
       "to state."},
      {{{"type", "round"}, {"width", 2}},
       "a rectangular or round relief is a cut-out, so it states both a width and a depth."},
      {{{"type", "rectangular"}, {"width", -1}, {"depth", "x"}}, "its width is bad - it is not greater than zero."},
      {{{"type", "rectangular"}, {"width", 1}, {"depth", "x"}}, "its depth is bad - it is not a number."},
      {{{"type", "tear"}}, ""},
      {{{"type", "round"}, {"width", 1}, {"depth", 2}}, ""},
  };
  for (const auto& [value, reason] : reliefs) {
    // None of the inputs can produce the type "kept", so finding it afterwards shows that a
    // refused value left the output alone.
    BendRelief relief{"kept", 9.0, std::nullopt};
    EXPECT_EQ(read_bend_relief(value, relief), reason) << value.dump();
    if (!reason.empty()) {
      EXPECT_EQ(relief.type, "kept");
    }
  }
  // Both ends of the range are excluded: 0 and 1 are refused, 0.0001 and 0.9999 pass. Infinity is
  // built from a double here because JSON text has no way to write it.
  const std::pair<json, std::string> k_factors[] = {
      {json(0), "it is not strictly between 0 and 1, which is where across the thickness the neutral axis can sit."},
      {json(1), "it is not strictly between 0 and 1, which is where across the thickness the neutral axis can sit."},
      {json(0.0001), ""},
      {json(0.9999), ""},
      {json(true), "it is not a number."},
      {json(std::numeric_limits<double>::infinity()), "it is not a finite number."},
  };
  for (const auto& [value, reason] : k_factors) EXPECT_EQ(check_k_factor(value), reason) << value.dump();
}

// ---- Design rules -------------------------------------------------------------------------------

json wall_rule(json changes) {
  // A complete, valid rule for a shipped id. Its 0.45 differs from the shipped 0.4 on purpose, so
  // an accepted entry can be told from one that was refused.
  json rule = {{"id", "fdm-0.4mm-wall"}, {"profile", "fdm-0.4mm"}, {"category", "thickness"},
               {"severity", "critical"}, {"minThickness", 0.45}};
  // The changes work as a patch in which null removes a key. For example, category "sketch",
  // minThickness null and maxDof 2 give a sketch rule with no thickness threshold left in it.
  for (const auto& [key, value] : changes.items()) {
    if (value.is_null()) rule.erase(key);
    else rule[key] = value;
  }
  return rule;
}

// Unlike the two overlays above, an entry here is not merged key by key into the row with its id.
// It has to be complete, and then replaces the row in place.
TEST(DesignRulesOverlay, AnEntryIsAWholeRule) {
  const DesignRuleEntry& shipped = builtin_design_rules()[1];
  // Label and ref are copied from the shipped row because an entry without a label takes its id as
  // one, as the fdm-0.6mm-wall row shows below. With them, the entry matches the shipped rule and
  // the row stays built_in.
  json restated = wall_rule({{"minThickness", 0.4}, {"label", shipped.label}, {"ref", shipped.ref}});
  DesignRulesLoad load = apply_design_rules_overlay(overlay("rules", json::array({
      {{"id", "fdm-0.4mm-wall"}, {"minThickness", 0.45}},
      restated,
      {{"id", "fdm-0.6mm-wall"}, {"profile", "fdm-0.6mm"}, {"category", "thickness"}, {"severity", "critical"},
       {"minThickness", 0.65}},
      {{"id", "sls-nylon-wall"}, {"profile", "sls-nylon"}, {"category", "thickness"}, {"severity", "warning"},
       {"minThickness", 0.7}},
      {{"id", "sls-nylon-wall"}, {"profile", "sls-nylon"}, {"category", "thickness"}, {"severity", "warning"},
       {"minThickness", 0.8}},
  })));
  // The first entry names a shipped id and a valid threshold, yet is refused for its missing
  // profile: nothing is filled in from the shipped row.
  EXPECT_EQ(load.warnings, std::vector<std::string>{ignoring(
                               "fdm-0.4mm-wall",
                               "it names no `profile`, and a rule belongs to the process profile it is written for.")});
  // Nine shipped rules plus sls-nylon-wall. The entries for shipped ids replaced their rows and
  // did not add any.
  ASSERT_EQ(load.entries.size(), 10u);
  EXPECT_EQ(load.entries[1].source, EntrySource::built_in);
  EXPECT_EQ(load.entries[1].minThickness, 0.4);
  const DesignRuleEntry& replaced = load.entries[4];
  EXPECT_EQ(replaced.id, "fdm-0.6mm-wall");
  EXPECT_EQ(replaced.label, "fdm-0.6mm-wall");
  EXPECT_EQ(replaced.minThickness, 0.65);
  EXPECT_EQ(replaced.source, EntrySource::built_in_overridden);
  EXPECT_EQ(replaced.ref,
            "Your own design-rules.json replaced this rule, so no published source is claimed for it. Add a ref beside "
            "it to name your own.");
  // The second entry for the new id replaced the row the first one added, which stays the user's.
  const DesignRuleEntry& added = load.entries[9];
  EXPECT_EQ(added.id, "sls-nylon-wall");
  EXPECT_EQ(added.minThickness, 0.8);
  EXPECT_EQ(added.source, EntrySource::user);
  // The ref follows the last step, a replacement, although the source still says that the row is
  // the user's.
  EXPECT_EQ(added.ref, replaced.ref);
  // Given once, the same new rule gets the sentence for an added row instead.
  DesignRulesLoad once = apply_design_rules_overlay(overlay(
      "rules", json::array({{{"id", "sls-nylon-wall"}, {"profile", "sls-nylon"}, {"category", "thickness"},
                             {"severity", "warning"}, {"minThickness", 0.7}}})));
  EXPECT_EQ(once.entries[9].ref,
            "Your own design-rules.json, which names no published source for this number. Add a ref beside it to name "
            "your own.");
}

// Each case patches the valid wall rule and expects either acceptance or exactly one warning. A
// missing category is reported against the rule itself, a missing severity against its key and
// with the same sentence as a wrong one. A threshold that belongs to another category is refused,
// not ignored.
TEST(DesignRulesOverlay, RefusalsInTheOrderTheyAreChecked) {
  const std::string id = "fdm-0.4mm-wall";
  // Wholeness is checked before the sign: -0.5 gets this sentence, while -1 gets the one about
  // negative numbers. So does 3000000000, which is beyond the 2147483647 that a 32-bit int can
  // hold.
  const std::string dof_whole = "it is not a whole number, and a degree of freedom is one.";
  // The range includes 0 and excludes 90, so 0 and 89.9 are accepted while 90 and -1 are refused.
  const std::string overhang_range =
      "it is not at least 0 and less than 90 degrees, which is the lean query.draft can report - 0 is a wall along "
      "the build direction and 90 a face square to it.";
  struct Case {
    json changes;
    std::string where;  // empty: accepted
    std::string reason;
  } cases[] = {
      {{{"category", nullptr}}, id, "it names no `category`, and a rule is a category before it is a number."},
      {{{"category", "Thickness"}}, id + ".category",
       "it is `Thickness`, and a rule is about thickness, overhang, sketch or fit - there is no fifth."},
      {{{"severity", "error"}}, id + ".severity",
       "it is not info, warning or critical - those three and no fourth. Severity orders findings and refuses "
       "nothing."},
      {{{"severity", nullptr}}, id + ".severity",
       "it is not info, warning or critical - those three and no fourth. Severity orders findings and refuses "
       "nothing."},
      {{{"minThickness", nullptr}}, id + ".minThickness",
       "a thickness rule carries it, and this one carries no threshold to compare against."},
      {{{"minThickness", 0}}, id + ".minThickness", "it is not greater than zero."},
      {{{"maxDof", 3}}, id + ".maxDof", "a thickness rule carries no `maxDof` - that is the sketch threshold."},
      {{{"category", "fit"}, {"maxFitError", 0.1}}, id + ".minThickness",
       "a fit rule carries no `minThickness` - that is the thickness threshold."},
      {{{"category", "sketch"}, {"minThickness", nullptr}, {"maxDof", 0}}, "", ""},
      {{{"category", "sketch"}, {"minThickness", nullptr}, {"maxDof", 1.5}}, id + ".maxDof", dof_whole},
      {{{"category", "sketch"}, {"minThickness", nullptr}, {"maxDof", -1}}, id + ".maxDof",
       "it is negative, and a sketch cannot have fewer than zero."},
      {{{"category", "sketch"}, {"minThickness", nullptr}, {"maxDof", -0.5}}, id + ".maxDof", dof_whole},
      {{{"category", "sketch"}, {"minThickness", nullptr}, {"maxDof", 3000000000}}, id + ".maxDof", dof_whole},
      {{{"category", "sketch"}, {"minThickness", nullptr}, {"maxDof", "2"}}, id + ".maxDof", "it is not a number."},
      {{{"category", "overhang"}, {"minThickness", nullptr}, {"maxOverhang", 0}}, "", ""},
      {{{"category", "overhang"}, {"minThickness", nullptr}, {"maxOverhang", 89.9}}, "", ""},
      {{{"category", "overhang"}, {"minThickness", nullptr}, {"maxOverhang", 90}}, id + ".maxOverhang",
       overhang_range},
      {{{"category", "overhang"}, {"minThickness", nullptr}, {"maxOverhang", -1}}, id + ".maxOverhang",
       overhang_range},
  };
  for (const Case& c : cases) {
    DesignRulesLoad load = apply_design_rules_overlay(overlay("rules", json::array({wall_rule(c.changes)})));
    SCOPED_TRACE(c.changes.dump());
    if (c.where.empty()) {
      EXPECT_TRUE(load.warnings.empty());
      // Every accepted case differs from the shipped row, if only by its category, so acceptance
      // always shows up as an override.
      EXPECT_EQ(load.entries[1].source, EntrySource::built_in_overridden);
    } else {
      EXPECT_EQ(load.warnings, std::vector<std::string>{ignoring(c.where, c.reason)});
      EXPECT_EQ(load.entries[1].source, EntrySource::built_in);
      // The shipped 0.4 and not the 0.45 of the patched rule: a refused entry leaves the row as it
      // was.
      EXPECT_EQ(load.entries[1].minThickness, 0.4);
    }
  }
  // Changing the category of a shipped rule shows that the whole row is replaced. The shipped
  // minThickness of 0.4 must not survive beside the new maxDof.
  const DesignRulesLoad sketch = apply_design_rules_overlay(overlay(
      "rules", json::array({wall_rule({{"category", "sketch"}, {"minThickness", nullptr}, {"maxDof", 2}})})));
  EXPECT_EQ(sketch.entries[1].maxDof, 2);
  EXPECT_FALSE(sketch.entries[1].minThickness.has_value());
}

}  // namespace
}  // namespace kelvo::catalog
