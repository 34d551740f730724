// query.materials: the materials catalog the session holds.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_settings.hpp"
#include "document/body.hpp"
#include "modelling/record_json.hpp"

namespace kelvo::bus {
namespace query_materials_detail {

// A row as listed: what a body would store, with where the row came from. No appearance is left
// out, never written as black.
json material_entry_to_json(const catalog::MaterialEntry& entry) {
  // These four keys are on each row. density is copied as the catalog holds it, which the summary
  // gives as grams per cubic centimetre.
  json row = {{"name", entry.name},
              {"density", entry.density},
              {"ref", entry.ref},
              {"source", catalog::entry_source_label(entry.source)}};
  // Added after the fixed keys because the optional has to be tested before it is dereferenced;
  // colour_to_json alone decides how the colour is spelled.
  if (entry.appearance) row["appearance"] = doc::colour_to_json(*entry.appearance);
  return row;
}

// Keeps catalog order, and an empty catalog still succeeds, with materials as []. The context is
// used only to reach the session's catalogs, which must already be set; no argument and no
// document is looked at.
Outcome list_materials(Context& context) {
  json materials = json::array();
  for (const catalog::MaterialEntry& entry : context.session->settings().catalogs->materials) {
    materials.push_back(material_entry_to_json(entry));
  }
  // The version names the shipped table's shape, not the user's file.
  return Outcome::success({{"version", 1}, {"materials", std::move(materials)}});
}

}  // namespace query_materials_detail

// Takes no arguments and is marked read-only. version in the reply is the constant 1, so rows
// added by the user's materials.json do not move it; the number has to be changed by hand in
// list_materials if the shape it names changes.
CommandDef query_materials() {
  using namespace query_materials_detail;
  return {
      .name = "query.materials",
      .summary =
          "Every material this build knows - a small engineering set, each row a name, a density in grams per cubic "
          "centimetre, its provenance in ref, and a default appearance as r, g and b fractions between 0 and 1. The "
          "library is a vocabulary rather than a dependency: a document never references these rows - a caller reads "
          "one and sends the numbers themselves, so a saved model can never depend on which machine opened it or on "
          "later edits to this table. density is in the unit query.mass_properties takes; nothing here is converted, "
          "scaled or rounded. source on each row reads built-in, user, or built-in, overridden - saying whether that "
          "row is this build's own or came from your materials.json, which adds materials and changes shipped ones "
          "by name. appearance is absent on a row that names no default look, and absent never means black. version "
          "names the shipped table's shape rather than your file's. It says nothing about the open document and "
          "never fails.",
      .schema = object_schema({}),
      .readOnly = true,
      .handler = list_materials,
      .command_class = CommandClass::other,
      .road = Road::session,
  };
}

}  // namespace kelvo::bus
