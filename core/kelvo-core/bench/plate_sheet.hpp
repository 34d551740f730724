#pragma once
// The drawing benchmarks' sheet: the 256-hole plate in a front view, the top and right views
// projected off it, and an isometric, on A1; and the view services of a sheet that reads no face
// and develops no blank, so the composer's own work is what is measured.
#include <memory>
#include <string_view>

#include "document/body_creation.hpp"
#include "document/document.hpp"
#include "document/drawing_steps.hpp"
#include "drawing/view_geometry.hpp"
#include "kelvo/json.hpp"

namespace kelvo::bench {

inline doc::Document four_view_plate_sheet(const kernel::Solid& plate, bool hidden_lines) {
  const doc::StepOptions step{"bench", "", "cl:1", ""};
  doc::Document document("Plate", "mm");
  doc::add_drawing(document, "", doc::DraftingStandard::iso, doc::ProjectionAngle::third, step);
  doc::add_sheet(document, 1, "", 841, 594, 1, step);
  doc::BodyDraft draft;
  draft.shape_text = "plate";
  draft.shape = std::make_shared<const kernel::Solid>(plate);
  draft.face_names.assign(draft.shape->shape.face_count(), "");
  document.create_body(std::move(draft));
  doc::place_view(document, 1, "", {}, doc::ViewDirection::front, 100, 100, std::nullopt, hidden_lines, false, step);
  doc::project_view(document, 1, "", {}, doc::ProjectionSide::above, 60, std::nullopt, hidden_lines, false, step);
  doc::project_view(document, 1, "", {}, doc::ProjectionSide::right, 60, std::nullopt, hidden_lines, false, step);
  doc::place_view(document, 1, "", {}, doc::ViewDirection::isometric, 600, 400, std::nullopt, hidden_lines, false,
                  step);
  return document;
}

inline drawing::ViewGeometryServices faceless_view_services() {
  return {.write_curve = nullptr,
          .develop_blank = nullptr,
          .faces = {.read = [](std::string_view, kernel::Face&) { return false; },
                    .surface_words = [](const kernel::Face&) { return MessagePhrase{}; }},
          .read_curves = nullptr};
}

}  // namespace kelvo::bench
