// query.print_estimate: how long a body takes to print on a filament printer and how much it uses,
// from its surface and the print settings, priced when rates are given.
#include <string>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "print/print_estimate.hpp"
#include "print_body.hpp"

namespace kelvo::bus {
namespace query_print_estimate_detail {

constexpr MessageTemplate zero_up{"print_build.zero", "buildDirection has no direction: all three of its numbers are zero."};
constexpr MessageTemplate zero_up_hint{
    "print_build.zero.hint",
    "Give the way that is up on the printer, e.g. '{\"x\": 0, \"y\": 0, \"z\": 1}' - or leave it out and the part "
    "prints as modelled, +Z up."};
constexpr MessageTemplate bad_currency{"print_currency.malformed",
                                       "currency is a three-letter code such as USD or EUR, and was given \"{code}\"."};
constexpr MessageTemplate bad_currency_hint{"print_currency.malformed.hint",
                                            "Send the code in capitals, e.g. \"USD\", or leave it out."};
constexpr PrintBodyWords words{
    {"wire_body.print_estimate",
     "{id} is a wire body - curves with no faces and no enclosed material. A print estimate is the material a body "
     "holds, and a curve holds none."},
    {"print_estimate.untriangulated", "Body {body} could not be triangulated to estimate its print: {reason}."}};

json direction_schema(std::string description) {
  return {{"type", "object"},
          {"description", std::move(description)},
          {"properties", {{"x", {{"type", "number"}}}, {"y", {{"type", "number"}}}, {"z", {{"type", "number"}}}}},
          {"required", {"x", "y", "z"}},
          {"additionalProperties", false}};
}

NumberField above_zero(std::string name, std::string description, double maximum, double fallback) {
  return NumberField(std::move(name),
                     {{"type", "number"},
                      {"description", std::move(description)},
                      {"exclusiveMinimum", 0},
                      {"maximum", maximum},
                      {"default", fallback}},
                     false);
}

struct EstimateArguments {
  TextField body{"bodyId",
                 "The body to estimate, e.g. \"bd:1\" - a solid exact body or a closed mesh body (a scan). query.tree "
                 "lists the bodies this document holds.",
                 {.required = true}};
  SchemaField build_direction{
      "buildDirection",
      direction_schema("Which way is UP on the printer, as a direction in model space. Omitted, the part prints as "
                       "modelled, +Z up (query.build_fit's rule). It only has to point the right way; its length does "
                       "not matter, but it cannot be zero.")};
  NumberField layer_height = above_zero("layerHeight", "Layer height in mm.", 2, 0.2);
  NumberField line_width =
      above_zero("lineWidth", "Extrusion line width in mm - about the nozzle's diameter plus a tenth.", 5, 0.45);
  IntegerField walls{"walls", "Perimeter lines round every layer.", {.minimum = 0, .maximum = 50, .fallback = 2}};
  IntegerField top_layers{"topLayers", "Solid layers under every upward-facing surface.",
                          {.minimum = 0, .maximum = 100, .fallback = 4}};
  IntegerField bottom_layers{"bottomLayers", "Solid layers over every downward-facing surface.",
                             {.minimum = 0, .maximum = 100, .fallback = 4}};
  NumberField infill{"infill", "Infill density, percent of the interior.", {.minimum = 0, .maximum = 100, .fallback = 15}};
  NumberField wall_speed = above_zero(
      "wallSpeed",
      "The AVERAGE speed walls are laid at, mm/s - acceleration and corners included, so lower than a slicer's "
      "nominal setting.",
      1000, 30);
  NumberField skin_speed = above_zero("skinSpeed", "The average speed of top and bottom skins, mm/s.", 1000, 40);
  NumberField infill_speed = above_zero("infillSpeed", "The average speed of infill, mm/s.", 1000, 60);
  NumberField filament_diameter = above_zero("filamentDiameter", "Filament diameter in mm.", 5, 1.75);
  NumberField density = above_zero(
      "density", "The filament's density in g/cm3 - PLA 1.24, PETG 1.27, ABS 1.04, ASA 1.07, TPU 1.21.", 25, 1.24);
  NumberField material_per_kg{"materialPerKg",
                              "What a kilogram of this filament costs the shop. Any of the three rates makes the reply "
                              "carry a cost; one left out counts as nothing.",
                              {.minimum = 0, .maximum = 1000000}};
  NumberField machine_per_hour{"machinePerHour",
                               "What an hour of the printer costs - power, wear, the operator's share.",
                               {.minimum = 0, .maximum = 1000000}};
  NumberField setup_per_part{"setupPerPart",
                             "A fixed charge for each part - setting up, taking it off the plate, packing.",
                             {.minimum = 0, .maximum = 1000000}};
  TextField currency{"currency",
                     "The three-letter code the rates are in, e.g. \"USD\" or \"EUR\" - echoed in the cost so the "
                     "figure says what it is counted in."};
};

bool is_currency_code(const std::string& code) {
  return code.size() == 3 && std::all_of(code.begin(), code.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

json part_time_json(double volume, double seconds) { return {{"volume", volume}, {"seconds", seconds}}; }

Outcome estimate(Context& context) {
  const EstimateArguments& fields = argument_fields<EstimateArguments>();
  const json& args = context.args;
  const NamedPrintBody named = find_print_body(context, fields.body);
  if (named.refusal) return *named.refusal;
  const std::string& id = named.id;

  Vec3 up{0, 0, 1};
  if (const json* direction = fields.build_direction.find(args)) {
    const std::optional<Vec3> unit = unit_direction(*direction);
    if (!unit) return refuse_print_body(id, zero_up, zero_up_hint, json::object());
    up = *unit;
  }
  const std::optional<std::string> currency = fields.currency.find(args);
  if (currency && !is_currency_code(*currency)) {
    return refuse_print_body(id, bad_currency, bad_currency_hint, {{"code", *currency}});
  }
  const bool cost_wanted = fields.material_per_kg.present(args) || fields.machine_per_hour.present(args) ||
                           fields.setup_per_part.present(args);

  print::PrintProfile profile;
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

  const PrintBody body = print_body(named, words);
  if (body.refusal) return *body.refusal;
  const print::PrintEstimate figures = print::estimate_print(body.triangles(), up, profile);
  if (!(figures.volume > 0)) return refuse_no_volume(id);

  json result = {{"bodyId", id},
                 {"units", "mm"},
                 {"representation", body.representation},
                 {"buildDirection", xyz_json(up)},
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
                 {"notCounted", {"travel", "retraction", "layer changes", "supports", "brim or skirt"}}};
  if (cost_wanted) {
    const double per_kg = fields.material_per_kg.find(args).value_or(0.0);
    const double per_hour = fields.machine_per_hour.find(args).value_or(0.0);
    const double setup = fields.setup_per_part.find(args).value_or(0.0);
    const double material = figures.grams / 1000.0 * per_kg;
    const double machine = figures.seconds / 3600.0 * per_hour;
    result["cost"] = {{"currency", currency ? json(*currency) : json(nullptr)},
                      {"materialPerKg", per_kg},
                      {"machinePerHour", per_hour},
                      {"setupPerPart", setup},
                      {"material", material},
                      {"machine", machine},
                      {"setup", setup},
                      {"total", machine + material + setup}};
  }
  return Outcome::success(std::move(result));
}

}  // namespace query_print_estimate_detail

CommandDef query_print_estimate() {
  using namespace query_print_estimate_detail;
  const EstimateArguments& fields = argument_fields<EstimateArguments>();
  return {
      .name = "query.print_estimate",
      .summary =
          "Roughly how long a body takes to print on a filament (FDM) 3D printer, and how much filament it uses. An "
          "ESTIMATE from the body's surface and the print settings, not a slicer: the part is split into walls (walls "
          "lines of lineWidth round every layer), skins (topLayers and bottomLayers of solid layers under and over "
          "every surface facing up or down) and infill (infill percent of what is left inside), and each is timed as "
          "its volume over lineWidth x layerHeight x its average speed. Travel, retraction, layer changes and supports "
          "are NOT counted - a slicer's figure is usually somewhat longer, and its plan is the one to trust before a "
          "long print. Every setting has a default (a 0.4 mm nozzle printing PLA at 0.2 mm layers) and the reply "
          "echoes the profile it used. The part prints as modelled, +Z up, unless buildDirection says otherwise. The "
          "reply: seconds and grams (the totals), filamentLength (mm off the spool), the enclosed volume, height and "
          "layers, and walls/skins/infill each with its volume (mm3 of plastic) and seconds. A mesh body (a scan) "
          "must be closed - feature.repair_mesh mends one that is not; a sheet or a wire has no material and is "
          "refused. Give any of materialPerKg, machinePerHour and setupPerPart (and currency) and the reply also "
          "carries cost: the grams at the kilogram rate, the seconds at the hourly rate, the setup charge once, and "
          "their total - the estimate priced, with no margin or tax. Nothing is changed, nothing is recorded: this is "
          "a read.",
      .schema = object_schema({fields.body, fields.build_direction, fields.layer_height, fields.line_width, fields.walls,
                               fields.top_layers, fields.bottom_layers, fields.infill, fields.wall_speed,
                               fields.skin_speed, fields.infill_speed, fields.filament_diameter, fields.density,
                               fields.material_per_kg, fields.machine_per_hour, fields.setup_per_part,
                               fields.currency}),
      .readOnly = true,
      .handler = estimate,
      .command_class = CommandClass::other,
      .needs_document = true,
      .representations = Representations::mesh,
  };
}

}  // namespace kelvo::bus
