#pragma once
// The drawing benchmarks' sheet: the 256-hole plate in a front view, the top and right views
// projected off it, and an isometric, on A1; and the view services the export composes it with.
#include <memory>
#include <string_view>

#include "document/body_creation.hpp"
#include "document/document.hpp"
#include "document/drawing_steps.hpp"
#include "drawing/view_geometry.hpp"
#include "kelvo/json.hpp"
#include "kelvo/messages.hpp"
#include "modelling/entity_lookups.hpp"

namespace kelvo::bench {

inline doc::Document four_view_plate_sheet(const kernel::Solid& plate, bool hidden_lines) {
  const doc::StepOptions step{"bench", "", "cl:1", ""};
  doc::Document document("Plate", "mm");
  doc::add_drawing(document, "", doc::DraftingStandard::iso, doc::ProjectionAngle::third, step);
  doc::add_sheet(document, doc::DrawingNumber{1}, {"", 841, 594, 1}, step);
  doc::BodyDraft draft;
  draft.shape_text = "plate";
  draft.shape = std::make_shared<const kernel::Solid>(plate);
  draft.face_names.assign(draft.shape->shape.face_count(), "");
  document.create_body(std::move(draft));
  doc::place_view(document, doc::SheetNumber{1}, {{"", {}, std::nullopt, hidden_lines, false}, doc::ViewDirection::front, 100, 100}, step);
  doc::project_view(document, doc::ViewNumber{1}, {{"", {}, std::nullopt, hidden_lines, false}, doc::ProjectionSide::above, 60}, step);
  doc::project_view(document, doc::ViewNumber{1}, {{"", {}, std::nullopt, hidden_lines, false}, doc::ProjectionSide::right, 60}, step);
  doc::place_view(document, doc::SheetNumber{1}, {{"", {}, std::nullopt, hidden_lines, false}, doc::ViewDirection::isometric, 600, 400}, step);
  return document;
}

// The services drawing.export composes its sheet with, less the blank development only a
// flat-pattern view asks for: faces read from the document. The refusal of a face read is kept in
// `face_refusal`, as the command keeps it.
inline drawing::ViewGeometryServices export_view_services(const doc::Document& document, bus::Outcome& face_refusal) {
  return {.develop_blank = nullptr,
          .faces = {.read = [&document, &face_refusal](std::string_view text, kernel::Face& face) {
                      return bus::read_face_argument(document, text, face, face_refusal);
                    },
                    .surface_words = [](const kernel::Face& face) { return message_record_from_json(bus::surface_kind_message(face)); }}};
}

}  // namespace kelvo::bench
