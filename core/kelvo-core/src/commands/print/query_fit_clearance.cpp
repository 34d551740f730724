// query.fit_clearance: the clearance to draw for a joint so that it prints with the gap wanted, by
// the fit calibration of the printer it is made on.
#include <algorithm>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "fit_calibration_shared.hpp"

namespace kelvo::bus {
namespace query_fit_clearance_detail {

constexpr MessageTemplate unknown{"fit_clearance.unknown", "There is no fit calibration for {named}."};
constexpr MessageTemplate unknown_hint{
    "fit_clearance.unknown.hint",
    "This installation has: {any, select, none {(none)} other {{roster}}}. query.fit_calibrations lists them exactly "
    "as they must be sent, and core.set_fit_calibration records a new one."};
// half selects the wording: "holes" takes the first branch and any other value, here "pins", falls
// to other. clearance() passes the same two literals, so renaming "holes" there would silently
// give the pins sentence.
constexpr MessageTemplate half_missing{
    "fit_clearance.half_missing",
    "{half, select, holes {The fit calibration {named} recorded no holes, so how this printer makes a socket is not "
    "known.} other {The fit calibration {named} recorded no pins, so how this printer makes a tongue is not known.}}"};
constexpr MessageTemplate half_missing_hint{
    "fit_clearance.half_missing.hint",
    "{half, select, holes {Print the fit coupon, measure its holes and record them with core.set_fit_calibration - or "
    "send the joint a clearance of your own.} other {Print the fit coupon, measure its pins and record them with "
    "core.set_fit_calibration - or send the joint a clearance of your own.}}"};
constexpr MessageTemplate printed_smaller{
    "fit_clearance.printed_smaller",
    "{half, select, holes {The fit calibration {named}''s holes say a bigger size printed smaller, which no printer "
    "does.} other {The fit calibration {named}''s pins say a bigger size printed smaller, which no printer does.}}"};
constexpr MessageTemplate printed_smaller_hint{
    "fit_clearance.printed_smaller.hint",
    "Record that calibration again with core.set_fit_calibration, each measured diameter beside its own nominal one."};

// The members of `calibration`.
struct CalibrationMembers {
  TextField printer{"printer", "The printer's name, exactly as recorded.", {.required = true}};
  TextField material{"material", "The material, exactly as recorded.", {.required = true}};
  NumberField nozzle{"nozzle", "The nozzle diameter in millimetres, e.g. 0.4.", {.required = true}};
};

// Built from the same CalibrationMembers object that clearance() reads through, so the member
// names a caller is offered and the names looked up cannot drift apart.
json calibration_schema() {
  const CalibrationMembers& members = argument_fields<CalibrationMembers>();
  return object_schema(
      "The fit calibration of the printer the joint will be made on - its printer, material and nozzle exactly as "
      "query.fit_calibrations lists them.",
      {members.printer, members.material, members.nozzle});
}

struct ClearanceArguments {
  // The initializer calls calibration_schema(), so building ClearanceArguments also builds the
  // shared CalibrationMembers. The last argument marks the member as required.
  SchemaField calibration{"calibration", calibration_schema(), true};
  // The lower bound is exclusive and the upper one inclusive: 0 is refused by the schema, while
  // 0.01 and 1000 both pass.
  NumberField size{"size",
                   {{"type", "number"},
                    {"description",
                     "The joint's width as drawn, in millimetres - the tongue's, which is the socket's before the "
                     "clearance: a dovetail's width, a finger's width, a snap-fit hook's width, a dowel's diameter."},
                    {"exclusiveMinimum", 0},
                    {"maximum", 1000}},
                   true};
  // Counted per side, so the default of 0.2 makes the printed socket 0.4 mm wider than the printed
  // tongue. Zero is allowed and asks for a printed socket exactly as wide as the tongue.
  NumberField gap{"gap",
                  "The gap you want IN THE PRINT on each side of the tongue, in millimetres. 0.2 when omitted.",
                  {.minimum = 0, .maximum = 2, .fallback = 0.2}};
};

// Finds the named calibration, fits a line to its holes and another to its pins, refuses when
// either line is absent or runs backwards, and then solves for the socket to draw. The checks come
// before the arithmetic because fit_clearance is handed both lines by dereferencing them.
Outcome clearance(Context& context) {
  const ClearanceArguments& fields = argument_fields<ClearanceArguments>();
  const json& args = context.args;
  const CalibrationMembers& members = argument_fields<CalibrationMembers>();
  const json* sent = fields.calibration.find(args);
  // Read totally: a composite command may run this read without the schema's check.
  static const json none = json::object();
  // Binds to the caller's object or to the static empty one without copying. The fallback is
  // static so that the reference stays valid for the rest of the function.
  const json& named_by = sent ? *sent : none;
  // An absent member becomes "" or 0.0 instead of failing here; the lookup below then decides, and
  // an identity that matches no entry ends in the unknown refusal.
  const std::string printer = members.printer.find(named_by).value_or("");
  const std::string material = members.material.find(named_by).value_or("");
  const double nozzle = members.nozzle.find(named_by).value_or(0.0);
  const double size = fields.size.read(args);
  const double gap = fields.gap.read(args);

  const print::FitCalibrationFile store = load_fit_store_for_read(context);
  // Built from what the caller asked for rather than from a stored entry, so it is available for
  // the refusal where nothing was found.
  const std::string label = print::fit_calibration_label(printer, material, nozzle);
  // Printer, material and nozzle are compared together through same_identity, and the first
  // matching entry wins if there are several.
  const auto found = std::find_if(store.calibrations.begin(), store.calibrations.end(),
                                  [&](const print::FitCalibration& entry) {
                                    return entry.same_identity(printer, material, nozzle);
                                  });
  if (found == store.calibrations.end()) {
    // One argument object serves both the message and its hint: the roster arguments fill the
    // hint's list of what is recorded, and named is added for the message itself.
    json roster = message_arguments_json(print::fit_roster_args(store));
    roster["named"] = label;
    return refuse_fit_argument(unknown, unknown_hint, std::move(roster));
  }
  // Holes and pins are fitted separately, and each result is optional because a calibration may
  // have recorded one list and not the other.
  const std::optional<print::FitLine> holes = print::fit_line(found->holes);
  const std::optional<print::FitLine> pins = print::fit_line(found->pins);
  // The pairs hold pointers to the optionals, so *line is the optional and !*line asks whether
  // there is a line at all. Holes are tested first, so a calibration lacking both is refused for
  // its holes. Getting through this loop is what makes the dereferences of holes and pins below
  // valid.
  for (const auto& [line, half] : {std::pair{&holes, "holes"}, std::pair{&pins, "pins"}}) {
    if (!*line) return refuse_fit_argument(half_missing, half_missing_hint, {{"named", label}, {"half", half}});
    if (print::printed_smaller(*line)) {
      return refuse_fit_argument(printed_smaller, printed_smaller_hint, {{"named", label}, {"half", half}});
    }
  }
  // Example with scale 1 on both lines, size 10 and gap 0.2: a pin offset of 0.1 prints the tongue
  // at 10.1, so the socket must print at 10.5. With a hole offset of -0.2 it is drawn at 10.7, and
  // the clearance is (10.7 - 10) / 2 = 0.35. With a pin offset of 0 and a hole offset of 0.5 the
  // socket is drawn at 9.9 and the clearance is -0.05.
  const print::FitClearance fit = print::fit_clearance(*holes, *pins, size, gap);
  // size and gap are echoed so that a caller who omitted gap can see the default that was applied.
  return Outcome::success({{"clearance", fit.clearance},
                           {"drawnSocket", fit.drawnSocket},
                           {"predictedSocket", fit.predictedSocket},
                           {"predictedTongue", fit.predictedTongue},
                           {"size", size},
                           {"gap", gap}});
}

}  // namespace query_fit_clearance_detail

// The schema is made from the same ClearanceArguments object the handler reads, so a changed
// bound, default or name takes effect in both places. A new argument must also be listed in the
// schema here to be offered.
CommandDef query_fit_clearance() {
  using namespace query_fit_clearance_detail;
  const ClearanceArguments& fields = argument_fields<ClearanceArguments>();
  return {
      .name = "query.fit_clearance",
      .summary =
          "The clearance to DRAW for a joint so that it prints with the gap you want, by the fit calibration of the "
          "printer it is made on. A joint's socket is a hole and its tongue a pin: the tongue's printed width comes "
          "from the pin line, and the socket is drawn so that its hole line prints it gap wider on each side. "
          "clearance is (drawnSocket - size) / 2, millimetres a side - the number to send as the clearance of "
          "feature.dovetail, feature.finger_joint, feature.snap_fit or feature.dowel. predictedTongue and "
          "predictedSocket are the widths this printer is expected to make. calibration has no default: one nobody "
          "recorded is refused, as is one that never measured the holes or the pins this needs. On a printer that "
          "prints holes large enough, clearance comes out below zero and is answered anyway (the joint commands "
          "refuse a negative clearance themselves). Nothing is changed.",
      .schema = object_schema({fields.calibration, fields.size, fields.gap}),
      .readOnly = true,
      .handler = clearance,
      .command_class = CommandClass::other,
      .road = Road::session,
  };
}

}  // namespace kelvo::bus
