#include "view_services.hpp"

#include "bus/command/command_def.hpp"
#include "bus/command/registry.hpp"
#include "bus/command/schema.hpp"
#include "kernel/flat_pattern.hpp"
#include "modelling/entity_lookups.hpp"

namespace kelvo::bus {
namespace view_services_detail {

// The blank as the flat-pattern read develops it, with the body's own rule; a body that cannot be
// developed dangles in that read's own words, so the view and the read never disagree.
drawing::DevelopedBlank develop_blank(Context& context, const doc::Document& document, const std::string& body_id) {
  const doc::Body* body = document.find(doc::parse_number<doc::BodyNumber>(body_id));
  if (body != nullptr && body->sheet_metal_rule) {
    const auto& rule = *body->sheet_metal_rule;
    kernel::KernelError error;
    kernel::FlatPattern pattern = kernel::flat_pattern(body->brep_solid(), rule.kFactor, rule.thickness, error);
    if (!error.reports_failure()) return {true, {}, body, rule.kFactor, std::move(pattern)};
  }
  const CommandDef* flat_pattern = context.registry ? context.registry->find("query.flat_pattern") : nullptr;
  if (flat_pattern == nullptr) return {false, "No flat pattern can be developed in this build."};
  Context run = context;
  run.args = schema::with_defaults({{"bodyId", body_id}}, flat_pattern->schema);
  run.command = flat_pattern;
  return {false, flat_pattern->handler(run).error.message};
}

}  // namespace view_services_detail

drawing::ViewGeometryServices view_geometry_services(Context& context, const doc::Document& document,
                                                     Outcome& face_refusal) {
  using namespace view_services_detail;
  return drawing::ViewGeometryServices{
      .develop_blank = [&context, &document](const std::string& body) { return develop_blank(context, document, body); },
      .faces = {.read = [&document, &face_refusal](std::string_view text, kernel::Face& face) {
                  return read_face_argument(document, text, face, face_refusal);
                },
                .surface_words =
                    [](const kernel::Face& face) { return message_record_from_json(surface_kind_message(face)); }}};
}

}  // namespace kelvo::bus
