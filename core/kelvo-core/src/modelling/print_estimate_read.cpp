/*
 * Reads the arguments of a print estimate, runs the estimate and writes the reply.
 * read_print_estimate stops at the first problem, in the order body lookup, build direction,
 * currency, printable triangles, positive volume, and works out a cost only after all of these
 * pass. print_estimate_json then formats the result, so it should be given one without a refusal.
 * PrintSettingsArguments is the common source of names, limits and defaults for both the schema
 * and the reading, which keeps the two in step.
 */
#include "modelling/print_estimate_read.hpp"

#include <algorithm>

#include "bus/command/refusals.hpp"
#include "bus/schema/schema.hpp"
#include "modelling/print_body.hpp"

namespace kelvo::bus {
namespace print_estimate_read_detail {

constexpr MessageTemplate zero_up{"print_build.zero", "buildDirection has no direction: all three of its numbers are zero."};
constexpr MessageTemplate zero_up_hint{
    "print_build.zero.hint",
    "Give the way that is up on the printer, e.g. '{\"x\": 0, \"y\": 0, \"z\": 1}' - or leave it out and the part "
    "prints as modelled, +Z up."};
constexpr MessageTemplate bad_currency{"print_currency.malformed",
                                       "currency is a three-letter code such as USD or EUR, and was given \"{code}\"."};
constexpr MessageTemplate bad_currency_hint{"print_currency.malformed.hint",
                                            "Send the code in capitals, e.g. \"USD\", or leave it out."};
// print_body fills these in: the first for a body made only of curves, the second when meshing
// fails, with the kernel's reason.
constexpr PrintBodyWords words{
    {"wire_body.print_estimate",
     "{id} is a wire body - curves with no faces and no enclosed material. A print estimate is the material a body "
     "holds, and a curve holds none."},
    {"print_estimate.untriangulated", "Body {body} could not be triangulated to estimate its print: {reason}."}};

// The schema demands three numbers but does not exclude all zeros, so read_print_estimate still
// has to test the direction itself.
json direction_schema(std::string description) {
  return {{"type", "object"},
          {"description", std::move(description)},
          {"properties", {{"x", {{"type", "number"}}}, {"y", {{"type", "number"}}}, {"z", {{"type", "number"}}}}},
          {"required", {"x", "y", "z"}},
          {"additionalProperties", false}};
}

// The lower bound is exclusive and the upper one inclusive: a layer height of 0.01 or 2 is
// accepted, 0 is not.
NumberField above_zero(std::string name, std::string description, double maximum, double fallback) {
  return NumberField(std::move(name),
                     {{"type", "number"},
                      {"description", std::move(description)},
                      {"exclusiveMinimum", 0},
                      {"maximum", maximum},
                      {"default", fallback}},
                     false);
}

// Only the form is checked: exactly three capitals from A to Z. "usd" and "EURO" fail, while "XYZ"
// passes because no list of currencies is consulted.
bool is_currency_code(const std::string& code) {
  return code.size() == 3 && std::all_of(code.begin(), code.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

json part_time_json(double volume, double seconds) { return {{"volume", volume}, {"seconds", seconds}}; }

}  // namespace print_estimate_read_detail

using namespace print_estimate_read_detail;

// The profile settings carry defaults, but the three rates, the currency and the direction carry
// none. For the rates this matters: read_print_estimate decides whether to report a cost by
// whether a rate was sent, and a default would blur that.
PrintSettingsArguments::PrintSettingsArguments()
    : build_direction{"buildDirection",
                      direction_schema("Which way is UP on the printer, as a direction in model space. Omitted, the "
                                       "part prints as modelled, +Z up (query.build_fit's rule). It only has to point "
                                       "the right way; its length does not matter, but it cannot be zero.")},
      layer_height(above_zero("layerHeight", "Layer height in mm.", 2, 0.2)),
      line_width(above_zero("lineWidth", "Extrusion line width in mm - about the nozzle's diameter plus a tenth.", 5,
                            0.45)),
      walls{"walls", "Perimeter lines round every layer.", {.minimum = 0, .maximum = 50, .fallback = 2}},
      top_layers{"topLayers", "Solid layers under every upward-facing surface.",
                 {.minimum = 0, .maximum = 100, .fallback = 4}},
      bottom_layers{"bottomLayers", "Solid layers over every downward-facing surface.",
                    {.minimum = 0, .maximum = 100, .fallback = 4}},
      infill{"infill", "Infill density, percent of the interior.", {.minimum = 0, .maximum = 100, .fallback = 15}},
      wall_speed(above_zero("wallSpeed",
                            "The AVERAGE speed walls are laid at, mm/s - acceleration and corners included, so lower "
                            "than a slicer's nominal setting.",
                            1000, 30)),
      skin_speed(above_zero("skinSpeed", "The average speed of top and bottom skins, mm/s.", 1000, 40)),
      infill_speed(above_zero("infillSpeed", "The average speed of infill, mm/s.", 1000, 60)),
      filament_diameter(above_zero("filamentDiameter", "Filament diameter in mm.", 5, 1.75)),
      density(above_zero("density",
                         "The filament's density in g/cm3 - PLA 1.24, PETG 1.27, ABS 1.04, ASA 1.07, TPU 1.21.", 25,
                         1.24)),
      material_per_kg{"materialPerKg",
                      "What a kilogram of this filament costs the shop. Any of the three rates makes the reply carry "
                      "a cost; one left out counts as nothing.",
                      {.minimum = 0, .maximum = 1000000}},
      machine_per_hour{"machinePerHour", "What an hour of the printer costs - power, wear, the operator's share.",
                       {.minimum = 0, .maximum = 1000000}},
      setup_per_part{"setupPerPart", "A fixed charge for each part - setting up, taking it off the plate, packing.",
                     {.minimum = 0, .maximum = 1000000}},
      currency{"currency",
               "The three-letter code the rates are in, e.g. \"USD\" or \"EUR\" - echoed in the cost so the figure "
               "says what it is counted in."} {}

// The schema is built once, on the first call, and reused. A new setting has to be added to this
// list as well, or its default will not be filled in here.
json with_print_defaults(json settings) {
  static const json schema = [] {
    const PrintSettingsArguments& f = argument_fields<PrintSettingsArguments>();
    return object_schema({f.build_direction, f.layer_height, f.line_width, f.walls, f.top_layers, f.bottom_layers,
                          f.infill, f.wall_speed, f.skin_speed, f.infill_speed, f.filament_diameter, f.density,
                          f.material_per_kg, f.machine_per_hour, f.setup_per_part, f.currency});
  }();
  return schema::with_defaults(std::move(settings), schema);
}

PrintEstimateRead read_print_estimate(const doc::Document& document, const std::string& body_id, const json& args) {
  const PrintSettingsArguments& fields = argument_fields<PrintSettingsArguments>();
  PrintEstimateRead read;
  const NamedPrintBody named = find_print_body(document, body_id);
  read.body_id = named.id;
  // This must be tested before print_body runs, since that function dereferences the body found
  // here.
  if (named.refusal) {
    read.refusal = named.refusal;
    return read;
  }
  const std::string& id = named.id;

  // Up is +Z unless the client says otherwise. It is already of unit length, as the converted
  // direction below is too, so the estimate always gets a unit vector.
  read.up = {0, 0, 1};
  if (const json* direction = fields.build_direction.find(args)) {
    const std::optional<Vec3> unit = unit_direction(*direction);
    if (!unit) {
      read.refusal = refuse_print_body(id, zero_up, zero_up_hint, json::object());
      return read;
    }
    read.up = *unit;
  }
  const std::optional<std::string> currency = fields.currency.find(args);
  // The code is checked even when no rate was sent, so a malformed one refuses a request that
  // would have carried no cost. A valid code on its own does not produce a cost.
  if (currency && !is_currency_code(*currency)) {
    read.refusal = refuse_print_body(id, bad_currency, bad_currency_hint, {{"code", *currency}});
    return read;
  }
  // What counts is that a rate was sent, not its size: materialPerKg of 0 alone still yields a
  // cost block, with a total of 0.
  const bool cost_wanted = fields.material_per_kg.present(args) || fields.machine_per_hour.present(args) ||
                           fields.setup_per_part.present(args);

  // The profile is filled in place inside the result, so the reply can echo the very settings
  // used, defaults included.
  print::PrintProfile& profile = read.profile;
  profile.layerHeight = fields.layer_height.read(args);
  profile.lineWidth = fields.line_width.read(args);
  profile.walls = static_cast<std::int32_t>(fields.walls.read(args));
  profile.topLayers = static_cast<std::int32_t>(fields.top_layers.read(args));
  profile.bottomLayers = static_cast<std::int32_t>(fields.bottom_layers.read(args));
  profile.infill = fields.infill.read(args);
  profile.wallSpeed = fields.wall_speed.read(args);
  profile.skinSpeed = fields.skin_speed.read(args);
  profile.infillSpeed = fields.infill_speed.read(args);
  profile.filamentDiameter = fields.filament_diameter.read(args);
  profile.density = fields.density.read(args);

  // Getting the triangles may mean meshing a solid, which is the slow part, so it waits until the
  // direction and currency have passed.
  const PrintBody body = print_body(named, words);
  if (body.refusal) {
    read.refusal = body.refusal;
    return read;
  }
  read.representation = body.representation;
  read.figures = print::estimate_print(body.triangles(), read.up, profile);
  // Written as a negated comparison so that a NaN volume is refused along with zero and negative
  // ones; "volume <= 0" would let NaN through.
  if (!(read.figures.volume > 0)) {
    read.refusal = refuse_no_volume(id);
    return read;
  }
  if (cost_wanted) {
    PrintCost cost;
    cost.currency = currency;
    // Once any rate is sent, the missing ones count as 0, so a total may cover material alone.
    cost.per_kg = fields.material_per_kg.find(args).value_or(0.0);
    cost.per_hour = fields.machine_per_hour.find(args).value_or(0.0);
    cost.setup = fields.setup_per_part.find(args).value_or(0.0);
    // Grams become kilograms and seconds become hours before the rates apply. For 250 g at 20 per
    // kilogram, material is 5; 5400 s at 4 per hour is 6; with a setup of 2 the total is 13.
    cost.material = read.figures.grams / 1000.0 * cost.per_kg;
    cost.machine = read.figures.seconds / 3600.0 * cost.per_hour;
    cost.total = cost.machine + cost.material + cost.setup;
    read.cost = cost;
  }
  return read;
}

// The list is a function-local static, so the returned reference stays valid for the rest of the
// program. The reply carries it so a client can see what the time and material figures leave out.
const std::vector<std::string>& print_estimate_not_counted() {
  static const std::vector<std::string> left_out{"travel", "retraction", "layer changes", "supports", "brim or skirt"};
  return left_out;
}

// The profile section repeats the settings as they were applied, so a client that sent none still
// learns which defaults produced the figures.
json print_estimate_json(const PrintEstimateRead& read) {
  const print::PrintEstimate& figures = read.figures;
  const print::PrintProfile& profile = read.profile;
  json result = {{"bodyId", read.body_id},
                 {"units", "mm"},
                 {"representation", read.representation},
                 {"buildDirection", xyz_json(read.up)},
                 {"seconds", figures.seconds},
                 {"grams", figures.grams},
                 {"filamentLength", figures.filamentLength},
                 {"filamentVolume", figures.filamentVolume},
                 {"volume", figures.volume},
                 {"height", figures.height},
                 {"layers", figures.layers},
                 {"walls", part_time_json(figures.wallsVolume, figures.wallsSeconds)},
                 {"skins", part_time_json(figures.skinsVolume, figures.skinsSeconds)},
                 {"infill", part_time_json(figures.infillVolume, figures.infillSeconds)},
                 {"profile",
                  {{"layerHeight", profile.layerHeight},
                   {"lineWidth", profile.lineWidth},
                   {"walls", profile.walls},
                   {"topLayers", profile.topLayers},
                   {"bottomLayers", profile.bottomLayers},
                   {"infill", profile.infill},
                   {"wallSpeed", profile.wallSpeed},
                   {"skinSpeed", profile.skinSpeed},
                   {"infillSpeed", profile.infillSpeed},
                   {"filamentDiameter", profile.filamentDiameter},
                   {"density", profile.density}}},
                 {"notCounted", print_estimate_not_counted()}};
  // The "cost" key is missing when no rate was sent. When it is there, a currency that was not
  // given appears as null, and the rates are echoed beside the amounts they produced.
  if (const std::optional<PrintCost>& cost = read.cost) {
    result["cost"] = {{"currency", cost->currency ? json(*cost->currency) : json(nullptr)},
                      {"materialPerKg", cost->per_kg},
                      {"machinePerHour", cost->per_hour},
                      {"setupPerPart", cost->setup},
                      {"material", cost->material},
                      {"machine", cost->machine},
                      {"setup", cost->setup},
                      {"total", cost->total}};
  }
  return result;
}

}  // namespace kelvo::bus
