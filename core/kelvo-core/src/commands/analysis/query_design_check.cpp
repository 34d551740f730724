// query.design_check: one body or one sketch reviewed against the session's design rules.
#include <cmath>
#include <string>

#include "analysis/design_check.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/session/pending_work.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_settings.hpp"
#include "modelling/geometry_arguments.hpp"
#include "print/fit_calibration.hpp"

namespace kelvo::bus {
namespace query_design_check_detail {

// Shorter than this, a build direction points nowhere.
constexpr double kShortestDirection = 1e-7;

// Given when the id matches neither a body nor a sketch; check_design tries both before it
// refuses.
constexpr Refusal unknown_subject{
    ErrorCode::unknown_entity, "entity.unknown_body_or_sketch", "No body or sketch {id} exists in this document.",
    "Call query.tree for the bodies and sketches that do. A design check reviews one of those: a body for thickness "
    "and overhang, a sketch for its degrees of freedom."};
// The text lists the four categories by hand, as the choices of DesignCheckArguments::category do,
// so a new category has to be added in both places.
constexpr Refusal unknown_category{ErrorCode::invalid_argument, "design_check.design_rule_category_called",
                                   "No design-rule category is called {category}.",
                                   "The categories are thickness, overhang, sketch and fit."};
// Profiles have no list of their own. One exists as long as some rule in the catalogue names it,
// which is why the refusal speaks of rules rather than of a missing profile.
constexpr Refusal unknown_profile{
    ErrorCode::invalid_argument, "design_check.design_rule_build_belongs",
    "No design rule in this build belongs to a profile called {profile}.",
    "Call query.design_rules for the profiles that exist, and remember that a profile is just the set of rows whose "
    "profile field reads that word."};
// The example direction is JSON, with braces of its own, and braces mark placeholders in this
// text. It is therefore passed in as the value of {example} instead of being written here.
constexpr Refusal zero_direction{
    ErrorCode::invalid_argument, "design_check.build_direction_zero_length",
    "A build direction of zero length points nowhere, so there is nothing to measure these faces against.",
    "Give buildDirection a direction, e.g. {example} for a part printed straight up. Its length does not matter, only "
    "where it points."};
// The select picks its branch from the argument any. check_design sends "no" for an empty store,
// giving "no calibrations at all", and "yes" otherwise, which falls to other and prints the
// roster.
constexpr Refusal no_calibration{
    ErrorCode::invalid_argument, "design_check.no_fit_calibration",
    "There is no fit calibration for {printer} / {material} / {nozzle} mm.",
    "This installation has {any, select, no {no calibrations at all} other {{roster}}}. query.fit_calibrations lists "
    "them exactly as they must be sent, and core.set_fit_calibration records a new one."};

// The members of `calibration`.
struct CalibrationMembers {
  // These fields are looked up inside the calibration object the client sent, not in the command's
  // top-level arguments.
  TextField printer{"printer", "The printer, as the calibration names it.", {.required = true}};
  TextField material{"material", "The material, as the calibration names it.", {.required = true}};
  NumberField nozzle{"nozzle", "The nozzle diameter in mm, e.g. 0.4.", {.required = true}};
};

// Builds the nested schema from the same CalibrationMembers that check_design later reads with. It
// runs while DesignCheckArguments is being constructed, as the initializer of its calibration
// field.
json calibration_schema() {
  const CalibrationMembers& members = argument_fields<CalibrationMembers>();
  return object_schema(
      "The fit calibration the fit rules judge round holes and pins against, exactly as query.fit_calibrations lists "
      "it: printer, material and nozzle (mm). There is no default: omit it and the fit rules are SKIPPED and listed "
      "as such.",
      {members.printer, members.material, members.nozzle});
}

// Only the subject is required. Profile and category narrow the set of rules, while calibration
// and build direction supply what the fit and overhang rules need; without them those rules are
// listed as skipped.
struct DesignCheckArguments {
  TextField subject{"subjectId",
                    "What to review: a body (\"bd:1\") or a sketch (\"sk:1\"). query.tree lists both.",
                    {.required = true}};
  TextField profile{"profile",
                    "Only the rules of this profile, e.g. \"fdm-0.4mm\"; every rule when omitted. query.design_rules "
                    "lists the profiles."};
  TextField category{"category",
                     "Only the rules of this category; all four when omitted.",
                     {.choices = {"thickness", "overhang", "sketch", "fit"}}};
  SchemaField calibration{"calibration", calibration_schema()};
  PointField build_direction{
      "buildDirection",
      point3_schema_described(
          "The direction the part is built or pulled, as {x, y, z} \u2014 for a 3D print, straight up. Its LENGTH "
          "does not matter and its SIGN does. There is no default: omit it and the overhang rules are SKIPPED and "
          "listed as such, rather than judged against an axis you did not choose.")};
};

// Seven members are on every row, and the others appear only when the finding has them. For
// suggested, a missing member and a null differ: missing means the finding holds no suggestion,
// null means it holds one that is not finite, which JSON has no number for.
json finding_json(const analysis::DesignFinding& finding) {
  json row{{"ruleId", finding.rule->id},
           {"category", finding.rule->category},
           {"severity", finding.rule->severity},
           {"profile", finding.rule->profile},
           {"entityId", finding.entity_id},
           {"measured", finding.measured},
           {"threshold", finding.threshold}};
  if (finding.nominal) row["nominal"] = *finding.nominal;
  if (finding.predicted) row["predicted"] = *finding.predicted;
  if (!finding.fit_feature.empty()) row["fitFeature"] = finding.fit_feature;
  if (finding.target) row["target"] = *finding.target;
  // Infinite when the calibration's line is flat: no drawn size prints the target.
  if (finding.suggested) row["suggested"] = std::isfinite(*finding.suggested) ? json(*finding.suggested) : json();
  return row;
}

// Checks the arguments one at a time and returns at the first that fails, so a request with
// several mistakes hears of one per call. What passes is gathered in a DesignCheckRequest, and the
// check itself runs once at the end.
Outcome check_design(Context& context) {
  const DesignCheckArguments& fields = argument_fields<DesignCheckArguments>();
  const json& args = context.args;
  const std::string subject = fields.subject.find(args).value_or("");
  const doc::Document& document = *context.document_slot().document;
  const doc::Body* body = document.find(doc::parse_number<doc::BodyNumber>(subject));
  // The sketch is looked up only when no body was found, so past the refusal below exactly one of
  // the two pointers is set. The choice of check further down depends on that.
  const sketch::Sketch* sketch = body ? nullptr : document.find(doc::parse_number<doc::SketchNumber>(subject));
  if (!body && !sketch) return Outcome::failure(unknown_subject, {{"id", subject}}, {subject});

  const catalog::Catalogs& catalogs = *context.session->settings().catalogs;
  analysis::DesignCheckRequest request;
  // An omitted category is kept as empty text, which stands for no filter, so the test that
  // follows applies only to a category that was sent. The profile is treated the same way.
  request.category = fields.category.find(args).value_or("");
  if (!request.category.empty() && !analysis::is_design_rule_category(request.category)) {
    return Outcome::failure(unknown_category, {{"category", request.category}}, {subject});
  }
  request.profile = fields.profile.find(args).value_or("");
  // Checked against the loaded design rules, so a misspelt profile is refused instead of giving an
  // empty list of findings that would read as a pass.
  if (!request.profile.empty() && !analysis::catalog_has_profile(catalogs.design_rules, request.profile)) {
    return Outcome::failure(unknown_profile, {{"profile", request.profile}}, {subject});
  }
  // Presence is tested before reading, because a direction left out is allowed and one of zero
  // length is not. Leaving it out keeps request.build_direction unset.
  if (fields.build_direction.present(args)) {
    const Vec3 direction = fields.build_direction.read(args);
    const double length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    // Written as a negated comparison so that NaN is refused too, since NaN >= 1e-7 is false. A
    // direction of (0, 0, 1e-8) fails as too short, and (1e200, 0, 0) fails the finite test
    // because its square overflows to infinity.
    if (!(length >= kShortestDirection) || !std::isfinite(length)) {
      return Outcome::failure(zero_direction, {{"example", "{\"x\": 0, \"y\": 0, \"z\": 1}"}}, {subject});
    }
    // Passed on as sent, not scaled to unit length; the length worked out above serves only for
    // the test.
    request.build_direction = direction;
  }
  // A calibration that is not an object is passed over as if it had been left out, so the members
  // are looked up only in something that can hold them.
  if (const json* sent = fields.calibration.find(args); sent && sent->is_object()) {
    const CalibrationMembers& members = argument_fields<CalibrationMembers>();
    const std::string printer = members.printer.find(*sent).value_or("");
    const std::string material = members.material.find(*sent).value_or("");
    // A nozzle that is missing becomes NaN, which equals no number, instead of a default diameter
    // that might look like a real one.
    const double nozzle = members.nozzle.find(*sent).value_or(std::nan(""));
    const std::filesystem::path& store_path = context.session->settings().fit_calibrations_file;
    // The store is loaded on each call that names a calibration, so the file's present contents
    // are what count. With no file configured the store is empty, and the request ends in the
    // refusal below.
    const print::FitCalibrationFile store =
        store_path.empty() ? print::FitCalibrationFile{} : print::load_fit_calibrations(store_path);
    const print::FitCalibration* matched =
        analysis::match_fit_calibration(store.calibrations, printer, material, nozzle);
    // A calibration that was asked for and not found is an error, unlike one left out: skipping
    // the fit rules here would hide a misspelt printer or material.
    if (!matched) {
      return Outcome::failure(no_calibration,
                              {{"printer", printer},
                               {"material", material},
                               {"nozzle", print::format_fixed3(nozzle)},
                               {"any", store.calibrations.empty() ? "no" : "yes"},
                               {"roster", analysis::calibration_roster(store.calibrations)}},
                              {subject});
    }
    // matched points into store, which is destroyed at the end of this block, so the request is
    // given the calibration itself and not the pointer.
    request.calibration = *matched;
  }

  // The same request goes to either check. The body check is also handed the document, while the
  // sketch check works from the sketch alone.
  const analysis::DesignCheckReport report =
      body ? analysis::check_body_design(document, *body, catalogs.design_rules, request)
           : analysis::check_sketch_design(*sketch, catalogs.design_rules, request);
  json findings = json::array();
  // Rows are written in the order the report holds them. The severity order promised to clients
  // therefore has to come from the report, as nothing is sorted here.
  for (const analysis::DesignFinding& finding : report.findings) findings.push_back(finding_json(finding));
  json skipped = json::array();
  // A skip carries a message from the catalogue. Its text is rendered with no arguments, so it
  // must have no placeholders that need one, and its id goes beside it so that a client can tell
  // reasons apart without matching English.
  for (const analysis::DesignSkip& skip : report.skipped) {
    skipped.push_back({{"ruleId", skip.rule_id},
                       {"reason", render_message(skip.reason->text, json::object())},
                       {"reasonId", skip.reason->id}});
  }
  // Faces that could not be measured get a list of their own, so that an empty findings list is
  // not taken to mean that every face passed.
  json unmeasured = json::array();
  for (const analysis::UnmeasuredFace& face : report.unmeasured) {
    unmeasured.push_back({{"entityId", face.entity_id}, {"category", face.category}});
  }
  // The three lists start as empty arrays, so a subject with nothing to report answers [] for each
  // and not null.
  return Outcome::success({{"subjectId", subject},
                           {"findings", std::move(findings)},
                           {"skipped", std::move(skipped)},
                           {"unmeasured", std::move(unmeasured)}});
}

}  // namespace query_design_check_detail

// Ties the fields, the handler and the text together. check_design is registered through
// handled_in_copy rather than directly, and needs_document matters because the handler
// dereferences the document without testing it.
CommandDef query_design_check() {
  using namespace query_design_check_detail;
  const DesignCheckArguments& fields = argument_fields<DesignCheckArguments>();
  return {
      .name = "query.design_check",
      .summary =
          "Reviews one body or one sketch against the design rules this build knows (query.design_rules lists them) "
          "and reports, as numbers you can check, what each rule found. A body takes the thickness, overhang and fit "
          "rules and a sketch the sketch rules; a rule whose category cannot be about the subject is simply not "
          "applied.\n\n"
          "Every finding carries both measured and threshold, in the category's unit: thickness in mm, overhang in "
          "degrees, sketch as a count of degrees of freedom, fit in mm of diameter. A thickness finding fires where a "
          "face's thinnest wall is below the rule's minimum. An overhang finding fires where a face leans further "
          "toward the build direction than allowed, in query.draft's sign, so a flat top never fires and a flat "
          "underside always does, including the one resting on the build plate. A sketch finding fires where the "
          "sketch's degrees of freedom exceed what the rule accepts.\n\n"
          "A fit rule predicts the printed diameter of every full round hole and pin from the fit calibration named "
          "in calibration (a line through caliper readings of a printed coupon, holes and pins apart) and compares it "
          "with the drawn diameter against the rule's maxFitError; where a feature.fit declares what the round is "
          "sized for, it is compared with the middle of that fit's band instead, against half the band's width, and "
          "the finding then also carries target and suggested, the diameter to draw so that this printer prints the "
          "target. Nothing applies it.\n\n"
          "Findings are ordered by severity, critical first, which is the only thing severity does: no command in "
          "Kelvo ever fails because a design rule fired. buildDirection and calibration have no default, and "
          "omitting them lists the overhang or fit rules in skipped. A calibration that recorded no holes (or no "
          "pins) skips that half and says so, while one nobody recorded is refused. skipped also names a sketch rule "
          "on a sketch nothing has solved yet. A skipped row is ruleId, reason (the English sentence) and reasonId "
          "(its id in Kelvo's message catalogue). unmeasured names the faces a reading could not answer for (a ray "
          "that left the body, a normal the sampler could not read), so they are never mistaken for faces that "
          "passed. An unknown profile or category is refused rather than answered empty. Nothing is changed and "
          "nothing is recorded.",
      .schema = object_schema({fields.subject, fields.profile, fields.category, fields.calibration,
                               fields.build_direction}),
      .readOnly = true,
      .handler = handled_in_copy(check_design),
      .command_class = CommandClass::other,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
