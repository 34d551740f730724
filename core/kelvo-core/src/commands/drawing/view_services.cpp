#include "view_services.hpp"

#include "modelling/entity_lookups.hpp"
#include "modelling/flat_pattern_read.hpp"

namespace kelvo::bus {
namespace view_services_detail {

// Developed by the flat-pattern read itself, so the view, that read and its export always describe
// the same part; a body it refuses dangles in that refusal's words.
drawing::DevelopedBlank develop_blank(const doc::Document& document, doc::BodyNumber body) {
  FlatPatternRead read = read_flat_pattern(document, body);
  if (read.refusal) {
    const Error& error = read.refusal->error;
    return {false,
            {error.message, error.message_still_identified() ? error.messageMark->id : std::string(),
             error.messageArgs.is_object() ? message_arguments_from_json(error.messageArgs) : MessageArguments{}}};
  }
  return {true, {}, read.body, read.k_factor, std::move(read.pattern)};
}

}  // namespace view_services_detail

drawing::ViewGeometryServices view_geometry_services(const doc::Document& document, Outcome& face_refusal) {
  using namespace view_services_detail;
  return drawing::ViewGeometryServices{
      .develop_blank = [&document](doc::BodyNumber body) { return develop_blank(document, body); },
      .faces = {.read = [&document, &face_refusal](std::string_view text, kernel::Face& face) {
                  return read_face_argument(document, text, face, face_refusal);
                },
                .surface_words =
                    [](const kernel::Face& face) { return message_record_from_json(surface_kind_message(face)); }}};
}

}  // namespace kelvo::bus
