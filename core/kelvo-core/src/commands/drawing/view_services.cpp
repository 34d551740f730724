#include "view_services.hpp"

#include "bus/command/command_def.hpp"
#include "bus/command/registry.hpp"
#include "bus/command/schema.hpp"
#include "modelling/curve_vocabulary.hpp"
#include "modelling/entity_lookups.hpp"

namespace kelvo::bus {
namespace {

// The blank is developed by the flat-pattern read itself, so the view, that read and its export
// always describe the same part.
drawing::DevelopedBlank develop_blank(Context& context, const std::string& body) {
  const CommandDef* flat_pattern = context.registry ? context.registry->find("query.flat_pattern") : nullptr;
  if (flat_pattern == nullptr) return {false, nullptr, "No flat pattern can be developed in this build."};
  Context run = context;
  run.args = schema::with_defaults({{"bodyId", body}}, flat_pattern->schema);
  run.command = flat_pattern;
  run.replyAsText = false;  // its result is read here, as json
  Outcome developed = flat_pattern->handler(run);
  if (!developed.ok) return {false, nullptr, developed.error.message};
  return {true, std::move(developed.result), {}};
}

}  // namespace

drawing::ViewGeometryServices view_geometry_services(Context& context, const doc::Document& document,
                                                     Outcome& face_refusal) {
  return drawing::ViewGeometryServices{
      .write_curve = [](const kernel::Curve2d& curve) { return curve2d_to_json(curve, false); },
      .develop_blank = [&context](const std::string& body) { return develop_blank(context, body); },
      .faces = {.read = [&document, &face_refusal](std::string_view text, kernel::Face& face) {
                  return read_face_argument(document, text, face, face_refusal);
                },
                .surface_words =
                    [](const kernel::Face& face) { return message_record_from_json(surface_kind_message(face)); }},
      .read_curves = [](const json& curves) { return curve2d_list_from_json(curves); }};
}

}  // namespace kelvo::bus
