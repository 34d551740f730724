// query.print_estimate: how long a body takes to print on a filament printer and how much it uses,
// from its surface and the print settings, priced when rates are given.
#include <string>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/session/pending_work.hpp"
#include "modelling/print_estimate_read.hpp"

namespace kelvo::bus {
namespace query_print_estimate_detail {

// Holds the body alone. The print settings live in PrintSettingsArguments and are joined to this
// field when the command's schema is built.
struct EstimateArguments {
  TextField body{"bodyId",
                 "The body to estimate, e.g. \"bd:1\" - a solid exact body or a closed mesh body (a scan). query.tree "
                 "lists the bodies this document holds.",
                 {.required = true}};
};

// A thin adapter: read_print_estimate does the work and reports either a refusal or figures, and
// this turns whichever it got into the command's outcome.
Outcome estimate(Context& context) {
  // A missing bodyId becomes an empty id and is passed on, leaving read_print_estimate to judge it
  // like any other id.
  const std::string id = argument_fields<EstimateArguments>().body.find(context.args).value_or("");
  // The arguments go over whole because they also carry the print settings and rates, which this
  // function does not read itself. The document is dereferenced without a test here, so the
  // command must keep needs_document set in its definition.
  const PrintEstimateRead read = read_print_estimate(*context.document_slot().document, id, context.args);
  // Must come before the reply is built: a refusal is returned as it stands, and
  // print_estimate_json is reached only when there is none.
  if (read.refusal) return *read.refusal;
  return Outcome::success(print_estimate_json(read));
}

}  // namespace query_print_estimate_detail

// The figures follow the rule in the summary, volume over line width x layer height x speed: 1000
// mm3 of infill at 0.4 mm x 0.2 mm x 100 mm/s flows at 8 mm3/s and takes 125 seconds. Pricing is
// linear in the same way: 50 g at 20 per kilogram adds 1, and 7200 seconds at 3 per hour adds 6.
CommandDef query_print_estimate() {
  using namespace query_print_estimate_detail;
  const EstimateArguments& fields = argument_fields<EstimateArguments>();
  // A setting added to PrintSettingsArguments is not offered by this command until it is also
  // named in the schema list below.
  const PrintSettingsArguments& settings = argument_fields<PrintSettingsArguments>();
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
      .schema = object_schema({fields.body, settings.build_direction, settings.layer_height, settings.line_width,
                               settings.walls, settings.top_layers, settings.bottom_layers, settings.infill,
                               settings.wall_speed, settings.skin_speed, settings.infill_speed,
                               settings.filament_diameter, settings.density, settings.material_per_kg,
                               settings.machine_per_hour, settings.setup_per_part, settings.currency}),
      .readOnly = true,
      .handler = handled_in_copy(estimate),
      .command_class = CommandClass::other,
      .needs_document = true,
      .representations = print_estimate_representations,
  };
}

}  // namespace kelvo::bus
