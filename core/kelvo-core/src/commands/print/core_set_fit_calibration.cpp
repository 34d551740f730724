// core.set_fit_calibration: records a printer's measured coupon, or replaces the readings of the
// calibration with the same printer, material and nozzle.
#include <string>
#include <vector>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "fit_calibration_shared.hpp"

namespace kelvo::bus {
namespace core_set_fit_calibration_detail {

// A coupon carries a dozen sizes; this leaves room for many sittings typed into one call.
constexpr std::size_t most_readings = 1000;

// The index counts from 0, so a bad measured value in the second hole is reported as
// `holes[1].measured`.
constexpr MessageTemplate reading_out_of_range{
    "fit_calibration_store.reading_out_of_range",
    "`{key}[{index}].{field}` must be a diameter in millimetres, more than 0 and at most 1000."};
constexpr MessageTemplate reading_out_of_range_hint{
    "fit_calibration_store.reading_out_of_range.hint",
    "Send the diameter the coupon was designed with as nominal and the one your calipers read as measured, both in "
    "millimetres."};
constexpr MessageTemplate too_many_readings{
    "fit_calibration_store.too_many_readings",
    "`{key}` holds {count} readings, more than the {most} one calibration may keep."};
constexpr MessageTemplate too_many_readings_hint{
    "fit_calibration_store.too_many_readings.hint",
    "Send the readings of one coupon - a dozen sizes or so - for each list."};
constexpr MessageTemplate no_readings{"fit_calibration_store.no_readings",
                                      "A calibration needs at least one reading, and none was sent."};
constexpr MessageTemplate no_readings_hint{
    "fit_calibration_store.no_readings.hint",
    "Send holes, pins or both, e.g. \"holes\": ['{\"nominal\": 5, \"measured\": 4.78}']."};
// `kind` comes from the loop in set, which passes hole or pin; whatever is not hole gets the pin
// sentence.
constexpr MessageTemplate printed_smaller{
    "fit_calibration_store.printed_smaller",
    "{kind, select, hole {The hole readings say a bigger size printed smaller, which no printer does.} other {The "
    "pin readings say a bigger size printed smaller, which no printer does.}}"};
constexpr MessageTemplate printed_smaller_hint{
    "fit_calibration_store.printed_smaller.hint",
    "Check that each measured diameter is beside its own nominal one - two readings typed into each other's rows is "
    "the usual cause."};

// Shared by holes and pins. It asks for two numbers but does not state their range;
// read_reading_arguments applies that.
json reading_schema() {
  return {{"type", "object"},
          {"properties",
           {{"nominal", {{"type", "number"}, {"description", "The designed diameter, millimetres."}}},
            {"measured", {{"type", "number"}, {"description", "The printed diameter as measured, millimetres."}}}}},
          {"required", {"nominal", "measured"}},
          {"additionalProperties", false}};
}

// Both lists are optional and may be empty, so the schema alone lets through a call with no
// readings at all. That rule spans two fields and is applied in set.
struct SetFitArguments {
  TextField printer{"printer", "The printer, e.g. \"Prusa MK4\". Used exactly as sent.", {.required = true}};
  TextField material{"material", "The material, e.g. \"PLA\" or \"PETG black\". Used exactly as sent.",
                     {.required = true}};
  NumberField nozzle{"nozzle", "The nozzle diameter in millimetres, e.g. 0.4 - more than 0 and at most 5.",
                     {.required = true}};
  ListField holes{"holes",
                  "The coupon's holes: for each, the diameter it was designed with (nominal) and the diameter your "
                  "calipers read (measured), in millimetres. Leave it out when you measured only pins.",
                  reading_schema(),
                  {.least = 0, .most = most_readings}};
  ListField pins{"pins", "The coupon's pins, the same way as holes. Leave it out when you measured only holes.",
                 reading_schema(), {.least = 0, .most = most_readings}};
};

// When `refusal` is set, `readings` may still hold the entries that came before the bad one, so
// callers test the refusal first and leave the readings alone.
struct ReadingsRead {
  std::vector<print::FitReading> readings;
  std::optional<Outcome> refusal;
};

// In order, the nominal before the measured; a member that is missing or no number is out of range.
ReadingsRead read_reading_arguments(const json& list, const char* key) {
  ReadingsRead read;
  // Whatever is not an array counts as no readings rather than as an error, so a call may carry
  // pins alone or holes alone. If both lists come out empty, set refuses the call.
  if (!list.is_array()) return read;
  // Exactly 1000 readings pass and 1001 are refused, before a single one is looked at.
  if (list.size() > most_readings) {
    read.refusal = refuse_fit_argument(too_many_readings, too_many_readings_hint,
                                       {{"key", key}, {"count", list.size()}, {"most", most_readings}});
    return read;
  }
  const auto diameter = [](const json& item, const char* field) -> std::optional<double> {
    // For an item that is not an object, end() is only a filler value; the next line tests
    // is_object first and returns before the iterator is used.
    const auto value = item.is_object() ? item.find(field) : item.end();
    if (!item.is_object() || value == item.end() || !value->is_number()) return std::nullopt;
    const double number = value->get<double>();
    // Written as a negated range so that a NaN, which fails every comparison, is refused as well.
    // 0 is refused, while the upper limit itself is accepted.
    if (!(number > 0 && number <= print::most_fit_diameter)) return std::nullopt;
    return number;
  };
  for (std::size_t index = 0; index < list.size(); ++index) {
    print::FitReading reading;
    // The order decides which fault is named: an item that lacks both members is reported for its
    // nominal. Reading stops at the first bad value, so one refusal covers one field.
    for (const char* field : {"nominal", "measured"}) {
      const std::optional<double> value = diameter(list[index], field);
      if (!value) {
        read.refusal =
            refuse_fit_argument(reading_out_of_range, reading_out_of_range_hint,
                                {{"key", key}, {"index", static_cast<std::uint64_t>(index)}, {"field", field}});
        return read;
      }
      (std::string_view(field) == "nominal" ? reading.nominal : reading.measured) = *value;
    }
    // Reached only when both diameters were good, so a half-filled reading is never stored.
    // Readings with the same nominal are all kept, in the order sent.
    read.readings.push_back(reading);
  }
  return read;
}

// Checks everything that can be judged from the arguments alone, then opens the store, replaces or
// appends the calibration and saves. Identity comes first, then holes, then pins, so a call with
// several faults is refused for the earliest of them.
Outcome set(Context& context) {
  const SetFitArguments& fields = argument_fields<SetFitArguments>();
  const json& args = context.args;
  FitIdentityRead identity = read_fit_identity({fields.printer, fields.material, fields.nozzle}, args);
  if (identity.refusal) return std::move(*identity.refusal);
  ReadingsRead holes = read_reading_arguments(fields.holes.list(args), "holes");
  if (holes.refusal) return std::move(*holes.refusal);
  ReadingsRead pins = read_reading_arguments(fields.pins.list(args), "pins");
  if (pins.refusal) return std::move(*pins.refusal);
  if (holes.readings.empty() && pins.readings.empty()) return refuse_fit_argument(no_readings, no_readings_hint, json::object());
  // The lines are worked out from the readings just sent, before the store is opened, and serve
  // twice: for the plausibility check below and for the reply. Both are optional, since a list
  // need not yield a line.
  const std::optional<print::FitLine> hole_line = print::fit_line(holes.readings);
  const std::optional<print::FitLine> pin_line = print::fit_line(pins.readings);
  // The pairs hold pointers, so the lines are not copied. Holes come first: when both lists are
  // implausible, the hole sentence is the one returned.
  for (const auto& [line, kind] : {std::pair{&hole_line, "hole"}, std::pair{&pin_line, "pin"}}) {
    if (print::printed_smaller(*line)) return refuse_fit_argument(printed_smaller, printed_smaller_hint, {{"kind", kind}});
  }

  // Opened only after the readings have passed, so a refused call never gets as far as the store.
  FitStoreForChange store = open_fit_store_for_change(context);
  if (store.refusal) return std::move(*store.refusal);
  const FitIdentity& named = identity.identity;
  bool created = true;
  for (print::FitCalibration& calibration : store.file.calibrations) {
    if (!calibration.same_identity(named.printer, named.material, named.nozzle)) continue;
    // Both lists are overwritten, even when one of them is empty. If the stored calibration has
    // ten holes and the call sends only three pins, the result has no holes and three pins.
    calibration.holes = holes.readings;
    calibration.pins = pins.readings;
    created = false;
    break;
  }
  // No entry had this identity, so a new one goes at the end. Searching first is what keeps one
  // calibration for each printer, material and nozzle.
  if (created) {
    store.file.calibrations.push_back(
        {.printer = named.printer, .material = named.material, .nozzle = named.nozzle, .holes = holes.readings,
         .pins = pins.readings});
  }
  // `created` tells the caller which of the two happened: true for a new calibration, false when
  // existing readings were replaced.
  return saved_fit_store(context, store.file,
                         {{"printer", named.printer},
                          {"material", named.material},
                          {"nozzle", named.nozzle},
                          {"created", created},
                          {"holeFit", fit_line_json(hole_line)},
                          {"pinFit", fit_line_json(pin_line)}});
}

}  // namespace core_set_fit_calibration_detail

CommandDef core_set_fit_calibration() {
  using namespace core_set_fit_calibration_detail;
  // The schema is built from the same struct the handler reads its arguments through, so the names
  // and limits of the two cannot drift apart.
  const SetFitArguments& fields = argument_fields<SetFitArguments>();
  return {
      .name = "core.set_fit_calibration",
      .summary =
          "Record how a printer prints holes and pins: the diameters a printed fit coupon was designed with beside "
          "the ones your calipers read. A calibration is named by printer, material and nozzle together; sending the "
          "same three again REPLACES that calibration's readings whole, because a new sitting with the calipers "
          "describes the machine as it is now. At least one reading is needed. Names are used exactly as sent: one "
          "with a leading or trailing space is refused rather than trimmed. The reply carries the line through each "
          "list as query.fit_calibrations reports it. Readings that say a bigger size printed smaller are refused - "
          "the likeliest cause is two readings typed into each other's rows. Calibrations live beside the documents, "
          "so this is not undoable and not in the timeline.",
      .schema = object_schema({fields.printer, fields.material, fields.nozzle, fields.holes, fields.pins}),
      .handler = set,
      .command_class = CommandClass::other,
      .road = Road::session,
  };
}

}  // namespace kelvo::bus
