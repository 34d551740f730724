#include "view_replies.hpp"

#include "bus/command/refusals.hpp"
#include "drawing_replies.hpp"
#include "modelling/entity_lookups.hpp"

namespace kelvo::bus {

Outcome view_outcome(drawing::ViewAnswer answer, Outcome face_refusal) {
  if (answer.kernel_failure) return refuse_kernel_error(*answer.kernel_failure);
  if (answer.face_refused) return face_refusal;
  return drawing_outcome(std::move(answer.answer));
}

drawing::FaceReader face_reader(const doc::Document& document, Outcome& refusal) {
  return {
      .read = [&document, &refusal](std::string_view text,
                                    kernel::Face& face) { return read_face_argument(document, text, face, refusal); },
      .surface_words = [](const kernel::Face& face) { return phrase_from_payload(surface_kind_message(face)); },
  };
}

SchemaField nullable_scale_field(std::string description) {
  return SchemaField("scale", {{"type", {"number", "null"}}, {"description", std::move(description)}});
}

SheetPlaceFields sheet_place_fields() {
  return {
      .sheet = TextField{"sheet",
                         "The sheet to place the view on, e.g. \"sh:1\". query.drawings lists every one this document "
                         "holds.",
                         {.required = true}},
      .name = TextField{"name",
                        "What to call it. Left out, it is named View<n> counting within this sheet, so the first view "
                        "of every sheet is View1. doc.rename can change it."},
      .x = NumberField{"x",
                       "Millimetres from the sheet's lower-left corner, to the right. Left out, the middle of the "
                       "sheet. Nothing is clamped to the page."},
      .y = NumberField{"y",
                       "Millimetres from the sheet's lower-left corner, upward. Left out, the middle of the sheet."},
      .scale = nullable_scale_field(
          "The drawn length over the model length: 1 is full size, 0.5 is 1:2, 2 is 2:1. Greater than zero. Left out "
          "or null, this view draws at its SHEET's scale and keeps following it."),
  };
}

ProjectedFields projected_fields() {
  return {
      .name =
          TextField{"name", "What to call it. Left out, View<n> counting within this sheet. doc.rename can change it."},
      .bodies = TextListField{"bodies",
                              "The bodies to draw. Left out, the same ones the view it is projected from draws - a "
                              "side view of a different part is not a thing. An empty list means every solid body in "
                              "the document."},
      .offset = NumberField{"offset",
                            "Millimetres on the page between this view and the one it is projected from, greater than "
                            "zero. Left out, the two are spaced from the part's own size so the pictures do not "
                            "overlap - worked out once and then an ordinary number a drag can change."},
      .scale = nullable_scale_field(
          "The drawn length over the model length, greater than zero. Left out or null, this view draws at the scale "
          "of the one it is projected from and keeps following it - which is what puts a whole arrangement on one "
          "scale."),
      .tangent_edges = BoolField{"tangentEdges",
                                 "Whether the smooth join where a fillet runs out into the face it blends into is "
                                 "drawn, as a thin continuous line. Left out, whatever the view this one is projected "
                                 "from uses."},
  };
}

}  // namespace kelvo::bus
