#pragma once
// drawing.set_view's change of a placed view: each setting sent is checked against the kind of view
// its record makes it, and a break or a break-out against the view's relatives, judged on the sheet
// as the change would leave it. Then the view is written through one drawing step, or the change is
// refused with the document untouched.
#include <optional>
#include <string>
#include <vector>

#include "document/document.hpp"
#include "document/undo_step.hpp"
#include "drawing/view_breaks.hpp"
#include "drawing/view_edits.hpp"

namespace kelvo::drawing {

// What was sent, setting by setting; an outer optional left empty leaves that setting as it is, and
// an inner one left empty (null sent) clears it.
struct SetView {
  doc::ViewNumber view;
  std::optional<std::vector<doc::BodyNumber>> bodies;
  std::optional<doc::ViewDirection> direction;
  std::optional<double> x;
  std::optional<double> y;
  std::optional<std::optional<double>> scale;
  std::optional<bool> hidden_lines;
  std::optional<bool> tangent_edges;
  std::optional<double> offset;
  std::optional<std::optional<double>> section;
  std::optional<WindowChange> detail;
  std::optional<std::string> auxiliary_face;  // the face an auxiliary view is re-aimed at
  std::optional<std::optional<BreakChange>> broken;
  std::optional<std::optional<PocketChange>> breakout;
};
// `faces` reads the face an auxiliary view is re-aimed at.
ViewAnswer set_view(doc::Document& document, const SetView& request, doc::StepOptions options, const FaceReader& faces);

}  // namespace kelvo::drawing
