/*
 * Checks how bodies and sketches are judged against design rules. Small solids built with Open
 * CASCADE go into a document, a check runs with chosen rules and a request, and the findings,
 * skips and unmeasured entities of its report are compared. The drilled block serves the cases
 * where a printer's calibration readings predict the printed size of holes and pins. Others cover
 * fit bands, calibration lookup, rule selection and order, and sketches before and after a solve.
 */
#include <gtest/gtest.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <gp_Ax2.hxx>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "analysis/design_check.hpp"
#include "document/document.hpp"
#include "document/recipe_json.hpp"
#include "kernel/cylindrical_faces.hpp"
#include "sketch/sketch.hpp"
#include "test_shapes.hpp"

namespace kelvo::analysis {
namespace {

using catalog::DesignRuleEntry;

// Every rule made here shares the profile p, so tests tell rules apart by id and tolerance.
DesignRuleEntry fit_rule(std::string id, double max_error, std::string severity = "warning") {
  DesignRuleEntry rule;
  rule.id = std::move(id);
  rule.profile = "p";
  rule.category = "fit";
  rule.severity = std::move(severity);
  rule.maxFitError = max_error;
  return rule;
}

// Each reading pairs a drawn diameter with the printed one, so {5, 4.8} is a hole drawn at 5 that
// came out at 4.8. Holes and pins are kept apart, and leaving out the pins is how a test provokes
// a skip.
print::FitCalibration calibration(std::vector<print::FitReading> holes, std::vector<print::FitReading> pins = {}) {
  print::FitCalibration made;
  made.printer = "P";
  made.material = "M";
  made.nozzle = 0.4;
  made.holes = std::move(holes);
  made.pins = std::move(pins);
  return made;
}

// A 20 x 20 x 10 block with a 5 mm hole through it and an 8 mm pin standing on it.
struct DrilledBlock : ::testing::Test {
  DrilledBlock() {
    const TopoDS_Shape block = BRepPrimAPI_MakeBox(20, 20, 10).Shape();
    // The cylinder calls take a radius, so 2.5 makes the 5 mm hole. The drill starts at z = 0 and
    // is as tall as the block, which makes it a through hole.
    const TopoDS_Shape drill = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(5, 10, 0), gp_Dir(0, 0, 1)), 2.5, 10).Shape();
    // Starts on the block's top face at z = 10, so the fuse joins it to the block and leaves its
    // side as an outer round.
    const TopoDS_Shape post = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(14, 10, 10), gp_Dir(0, 0, 1)), 4, 5).Shape();
    const TopoDS_Shape drilled = BRepAlgoAPI_Cut(block, drill).Shape();
    doc::BodyDraft draft;
    draft.shape = std::make_shared<const kernel::Solid>(kernel::test::wrapped(BRepAlgoAPI_Fuse(drilled, post).Shape()));
    // The document owns the body and the fixture keeps a pointer to it, so both must live equally
    // long.
    body = &document.create_body(std::move(draft));
    const std::vector<kernel::CylindricalFace> rounds = kernel::find_cylindrical_faces(body->brep_solid().shape);
    for (std::size_t i = 0; i < rounds.size(); ++i) {
      // The index in the result is also the face's index in the body, which is why entries that
      // are not cylinders stay in the list with present unset. The bore flag tells the hole from
      // the pin.
      if (rounds[i].present) (rounds[i].bore ? hole : pin) = body->face_id(i);
    }
  }
  // The rules stay with the fixture: findings point at them.
  DesignCheckReport check(std::vector<DesignRuleEntry> rules, print::FitCalibration with) {
    DesignCheckRequest request;
    request.calibration = std::move(with);
    // The next call replaces this list, so rule pointers in an earlier report must be read before
    // check runs again.
    judged_rules = std::move(rules);
    return check_body_design(document, *body, judged_rules, request);
  }
  void fit(json arguments, bool suppressed = false) {
    doc::Feature feature;
    // The number comes back in findings as ft:7.
    feature.number = 7;
    feature.command = "feature.fit";
    feature.arguments = doc::recorded(std::move(arguments));
    feature.suppressed = suppressed;
    document.features().push_back(std::move(feature));
  }
  // Joins rule id and reason id with a space, in report order, so one comparison covers which
  // rules skipped, why and in what order.
  std::vector<std::string> skip_ids(const DesignCheckReport& report) {
    std::vector<std::string> ids;
    for (const DesignSkip& skip : report.skipped) ids.push_back(skip.rule_id + " " + std::string(skip.reason->id));
    return ids;
  }

  doc::Document document{"Part", "mm"};
  const doc::Body* body = nullptr;
  std::vector<DesignRuleEntry> judged_rules;
  std::string hole;
  std::string pin;
};

TEST_F(DrilledBlock, HolesAndPinsArePredictedByTheirOwnLines) {
  ASSERT_FALSE(hole.empty());
  ASSERT_FALSE(pin.empty());
  // Both readings are 0.2 under the drawn size, so the line through them predicts 4.8 for the 5 mm
  // hole. That is 0.2 off, more than the 0.1 allowed.
  const print::FitCalibration holes_only = calibration({{5, 4.8}, {10, 9.8}});
  const DesignCheckReport report = check({fit_rule("a", 0.1)}, holes_only);
  ASSERT_EQ(report.findings.size(), 1u);
  const DesignFinding& finding = report.findings[0];
  EXPECT_EQ(finding.entity_id, hole);
  EXPECT_NEAR(finding.measured, 0.2, 1e-9);
  EXPECT_EQ(finding.threshold, 0.1);
  EXPECT_NEAR(*finding.nominal, 5, 1e-9);
  EXPECT_NEAR(*finding.predicted, 4.8, 1e-9);
  // The pin is not judged by the hole readings; the rule records one skip for it instead.
  EXPECT_EQ(skip_ids(report), std::vector<std::string>{"a design_check_skip.no_pin_readings"});

  // A distance exactly at the threshold passes; two fit rules judge every round each, with their own skips.
  const DesignCheckReport both = check({fit_rule("loose", 0.5), fit_rule("tight", 0.05, "critical")},
                                       calibration({{5, 4.8}}, {{8, 8.5}}));
  // The hole is 0.2 off and the pin 0.5 off. The rule allowing 0.5 reports neither, and the one
  // allowing 0.05 reports both.
  ASSERT_EQ(both.findings.size(), 2u);
  EXPECT_EQ(both.findings[0].rule->id, "tight");
  EXPECT_EQ(both.findings[1].rule->id, "tight");
  // 8, 8.5 and 0.5 are exact in binary, so this really tests equality. The hole has no readings
  // here and gives no finding either.
  EXPECT_EQ(check({fit_rule("exact", 0.5)}, calibration({}, {{8, 8.5}})).findings.size(), 0u);
}

TEST_F(DrilledBlock, AFitJudgesItsRoundsAgainstTheMiddleOfItsBand) {
  const print::FitCalibration holes_only = calibration({{5, 4.8}, {10, 9.8}});
  // A band of -0.1 to 0.1 around 5 has its middle at 5 and a half width of 0.1, which become the
  // target and the threshold. The predicted 4.8 misses by 0.2.
  fit({{"faces", {hole}}, {"nominal", 5}, {"lower", -0.1}, {"upper", 0.1}});
  DesignCheckReport report = check({fit_rule("a", 0.5)}, holes_only);
  ASSERT_EQ(report.findings.size(), 1u) << "the band, not the looser drawn-size rule, judges the hole";
  const DesignFinding& banded = report.findings[0];
  EXPECT_EQ(banded.fit_feature, "ft:7");
  EXPECT_NEAR(banded.threshold, 0.1, 1e-12);
  EXPECT_NEAR(*banded.target, 5, 1e-12);
  // The size to draw so that the target is printed: the line takes off 0.2, so 5.2 comes out as 5.
  EXPECT_NEAR(*banded.suggested, 5.2, 1e-9);

  // A flat line: no drawn size prints the target.
  report = check({fit_rule("a", 0.5)}, calibration({{5, 4.8}, {10, 4.8}}));
  ASSERT_EQ(report.findings.size(), 1u);
  EXPECT_TRUE(std::isinf(*report.findings[0].suggested));

  // Suppressed, the fit is ignored and the drawn size judges.
  document.features().edit_at(0, [](doc::Feature& feature) { feature.suppressed = true; });
  // The rule is tightened to 0.1 so that the drawn size, 0.2 off, gives a finding. At 0.5 it would
  // pass, and nothing would show which path had judged the hole.
  report = check({fit_rule("a", 0.1)}, holes_only);
  ASSERT_EQ(report.findings.size(), 1u);
  EXPECT_TRUE(report.findings[0].fit_feature.empty());

  // A class the table cannot state at the nominal: judged by its drawn size, the skip after the readings' one.
  document.features().assign({});
  fit({{"faces", {hole}}, {"nominal", 5000}, {"designation", "H7"}});
  report = check({fit_rule("a", 0.1)}, holes_only);
  ASSERT_EQ(report.findings.size(), 1u);
  EXPECT_TRUE(report.findings[0].fit_feature.empty());
  EXPECT_EQ(skip_ids(report), (std::vector<std::string>{"a design_check_skip.no_pin_readings",
                                                         "a design_check_skip.fit_class_unstated"}));
}

TEST(FitBands, TheArgumentsOfAFitStateABandOrNone) {
  // A class takes precedence over limits given beside it: the -9 is ignored and H7 at 5 mm gives 0
  // to 0.012.
  const std::optional<catalog::FitBand> h7 = fit_band({.nominal = 5, .designation = "H7", .lower = -9});
  ASSERT_TRUE(h7);
  EXPECT_EQ(h7->lower, 0.0);
  EXPECT_NEAR(h7->upper, 0.012, 1e-12);
  const std::optional<catalog::FitBand> own = fit_band({.nominal = 5, .lower = -1, .upper = 0.5});
  ASSERT_TRUE(own);
  EXPECT_EQ(own->designation, "");
  EXPECT_EQ(own->lower, -1.0);
  // No band comes from a class without a nominal size, a class that cannot be stated, a single
  // limit, or limits without a nominal size. The Q7 row has both limits as well, which shows that
  // a failed class does not fall back to them.
  for (const RecordedFit& none : {RecordedFit{.designation = "H7"},
                                  RecordedFit{.nominal = 5, .designation = "Q7", .lower = -1, .upper = 1},
                                  RecordedFit{.nominal = 5, .lower = -1}, RecordedFit{.lower = -1, .upper = 1}}) {
    EXPECT_FALSE(fit_band(none)) << none.designation.value_or("") << none.nominal.value_or(0);
  }
}

TEST(FitCalibrations, TheSentIdentityMatchesExactlyAndTheRosterNamesEveryOne) {
  std::vector<print::FitCalibration> store{calibration({}), calibration({})};
  store[1].material = "PETG black";
  store[1].nozzle = 0.6;
  // The match is a pointer into the store, so the test compares addresses. Printer names are case
  // sensitive, and a nozzle of 0.41 does not count as 0.4.
  EXPECT_EQ(match_fit_calibration(store, "P", "M", 0.40), &store[0]);
  EXPECT_EQ(match_fit_calibration(store, "P", "M", 0.41), nullptr);
  EXPECT_EQ(match_fit_calibration(store, "p", "M", 0.4), nullptr);
  EXPECT_EQ(calibration_roster(store), "P / M / 0.4 mm; P / PETG black / 0.6 mm");
  EXPECT_EQ(calibration_roster({}), "no calibrations at all");
}

TEST(DesignRules, SelectionSkipsAndSeverityOrder) {
  std::vector<DesignRuleEntry> rules = catalog::shipped_design_rule_catalog();
  const doc::Body* cube = nullptr;
  doc::Document document{"Part", "mm"};
  doc::BodyDraft draft;
  // A plate 0.5 thick, so its two large faces have a wall of 0.5 behind them while the narrow
  // sides measure 10.
  draft.shape = std::make_shared<const kernel::Solid>(kernel::test::wrapped(kernel::test::box_shape(10, 10, 0.5)));
  cube = &document.create_body(std::move(draft));
  // Under 0.6 only: a critical row, then the resin and machining warnings, in catalog order.
  const DesignCheckReport thin = check_body_design(document, *cube, rules, {.category = "thickness"});
  ASSERT_FALSE(thin.findings.empty());
  std::vector<std::string> order;
  // One rule can report several faces, so neighbouring findings of the same rule are folded into
  // one. A rule that turned up again later would be listed twice and fail the comparison, so this
  // also checks that findings are grouped.
  for (const DesignFinding& finding : thin.findings) {
    if (order.empty() || order.back() != finding.rule->id) order.push_back(finding.rule->id);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"fdm-0.6mm-wall", "resin-msla-wall", "cnc-3axis-wall"}));

  // A wall exactly at the minimum passes.
  rules.push_back({.id = "exact", .profile = "x", .category = "thickness", .severity = "info", .minThickness = 0.5});
  // The profile selects just the rule added above. Any finding at all is a failure, and its rule
  // and measured value are printed to help trace it.
  for (const DesignFinding& finding : check_body_design(document, *cube, rules, {.profile = "x"}).findings) {
    ADD_FAILURE() << finding.rule->id << " " << finding.measured;
  }

  // An exact body with no shape: only the skips the arguments call for.
  doc::BodyDraft nothing;
  nothing.shape = std::make_shared<const kernel::Solid>();
  const doc::Body& empty = document.create_body(std::move(nothing));
  // Build direction and calibration are both given, so neither is missing as a reason to skip. The
  // calibration has no pin readings, yet no skip is expected, as the body has no rounds to judge.
  DesignCheckRequest fitted{.build_direction = Vec3{0, 0, 1}, .calibration = calibration({{5, 5}})};
  const DesignCheckReport bare = check_body_design(document, empty, rules, fitted);
  EXPECT_TRUE(bare.findings.empty());
  EXPECT_TRUE(bare.unmeasured.empty());
  EXPECT_TRUE(bare.skipped.empty());

  // A sheet has no wall behind its face: listed as unmeasured for thickness, never as passing.
  doc::BodyDraft sheet;
  sheet.shape = std::make_shared<const kernel::Solid>(kernel::test::wrapped(kernel::test::sheet_shape(10)));
  const doc::Body& surface = document.create_body(std::move(sheet));
  // Without a calibration in the request, this part looks only at what the report lists as
  // unmeasured.
  const DesignCheckReport open = check_body_design(document, surface, rules, {.build_direction = Vec3{0, 0, 1}});
  ASSERT_EQ(open.unmeasured.size(), 1u);
  EXPECT_EQ(open.unmeasured[0].entity_id, surface.face_id(0));
  EXPECT_EQ(open.unmeasured[0].category, "thickness");

  // A lower rank is more severe. The words are case sensitive, and one that is not recognised
  // ranks after info.
  EXPECT_EQ(severity_rank("critical"), 0);
  EXPECT_EQ(severity_rank("info"), 2);
  EXPECT_EQ(severity_rank("Critical"), 3);
}

TEST(DesignRules, ASketchIsJudgedByItsLastSolve) {
  const std::vector<DesignRuleEntry> rules = catalog::shipped_design_rule_catalog();
  sketch::Sketch sketch(3, "Sketch3", {});
  DesignCheckReport report = check_sketch_design(sketch, rules, {});
  ASSERT_EQ(report.skipped.size(), 1u);
  // Reasons are shared constants, so the test compares the address and not the text.
  EXPECT_EQ(report.skipped[0].reason, &skip_sketch_unsolved);
  // The first argument comes back as the finding's measured value, 2 against a threshold of 0.
  // Only the solve recorded with 0 further down passes.
  sketch.record_solve(2, {});
  report = check_sketch_design(sketch, rules, {});
  ASSERT_EQ(report.findings.size(), 1u);
  const DesignFinding& loose = report.findings[0];
  EXPECT_EQ(loose.rule->id, "general-sketch-fully-constrained");
  EXPECT_EQ(loose.entity_id, "sk:3");
  EXPECT_EQ(loose.measured, 2.0);
  EXPECT_EQ(loose.threshold, 0.0);
  // These fields belong to fit findings and stay unset for a sketch.
  EXPECT_FALSE(loose.nominal || loose.predicted || loose.target || loose.suggested);
  sketch.record_solve(0, {});
  EXPECT_TRUE(check_sketch_design(sketch, rules, {}).findings.empty());
}

}  // namespace
}  // namespace kelvo::analysis
