#pragma once
// A body's print estimate as query.print_estimate answers it, and as the commands that price or
// weigh a printed part read it for themselves: the print settings read through their own fields,
// the body checked and triangulated, the figures worked out and priced, and the answer written.
#include <optional>
#include <string>
#include <vector>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/outcome.hpp"
#include "kelvo/geometry.hpp"
#include "kelvo/json.hpp"
#include "print/print_estimate.hpp"

namespace kelvo::doc {
class Document;
}

namespace kelvo::bus {

// The bodies query.print_estimate is taught besides exact solids: a command that reads the estimate
// for itself refuses the others as the registry refuses them for it.
inline constexpr Representations print_estimate_representations = Representations::mesh;

// query.print_estimate's arguments but its body: which way is up, the profile and the rates.
struct PrintSettingsArguments {
  PrintSettingsArguments();
  SchemaField build_direction;
  NumberField layer_height;
  NumberField line_width;
  IntegerField walls;
  IntegerField top_layers;
  IntegerField bottom_layers;
  NumberField infill;
  NumberField wall_speed;
  NumberField skin_speed;
  NumberField infill_speed;
  NumberField filament_diameter;
  NumberField density;
  NumberField material_per_kg;
  NumberField machine_per_hour;
  NumberField setup_per_part;
  TextField currency;
};

// The figures priced at the rates sent: a rate left out counts as nothing.
struct PrintCost {
  std::optional<std::string> currency;
  double per_kg = 0.0;
  double per_hour = 0.0;
  double setup = 0.0;
  double material = 0.0;
  double machine = 0.0;
  double total = 0.0;
};

struct PrintEstimateRead {
  std::optional<Outcome> refusal;  // query.print_estimate's, word for word
  std::string body_id;
  std::string representation;
  Vec3 up;
  print::PrintProfile profile;
  print::PrintEstimate figures;
  std::optional<PrintCost> cost;  // when any rate is sent
};

// The settings' schema defaults added to what was sent, as the bus adds them to a request.
json with_print_defaults(json settings);

// The estimate of `body_id` in `document` at the settings (their defaults filled in), or
// query.print_estimate's refusal.
PrintEstimateRead read_print_estimate(const doc::Document& document, const std::string& body_id, const json& settings);

// What an estimate leaves out, as its answer lists it.
const std::vector<std::string>& print_estimate_not_counted();

// query.print_estimate's answer.
json print_estimate_json(const PrintEstimateRead& read);

}  // namespace kelvo::bus
