#pragma once
// The colours and materials a 3MF export gives its bodies: one base material per distinct colour.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "export_frame/export_frame.hpp"
#include "kernel/mesh_exchange.hpp"

namespace kelvo::bus {

// The 3MF's colours: one per export body.
struct BodyColour {
  std::string material;  // the body's material name; empty when it has none
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  bool coloured = false;
};
struct BaseMaterialTable {
  std::vector<kernel::BaseMaterial> materials;  // in order of first use
  std::vector<std::optional<std::uint32_t>> assignments;  // per export body
};
std::optional<Outcome> check_3mf_bodies(const ExportBodies& bodies);
std::vector<BodyColour> gather_body_colours(const ExportBodies& bodies);
BaseMaterialTable build_base_material_table(const std::vector<BodyColour>& colours);
void add_material_fields(json& result, const BaseMaterialTable& table, const ExportBodies& bodies);

}  // namespace kelvo::bus
