/*
 * Refuses an annotation aimed at a flat-pattern view, and answers nullopt for any other view so
 * that the caller carries on. The message and its hint are filled from one set of arguments, and
 * both choose their wording by the `what` selector.
 */
#include "drawing/flat_view.hpp"

#include <algorithm>
#include <string>

namespace kelvo::drawing {
namespace flat_view_detail {

constexpr MessageTemplate carries_no{
    "drawing_flat_view.carries_no",
    "{name} ({id}) is a flat-pattern view, so it carries no {what, select, leader {leader} dimension {dimension} "
    "feature_control_frame {feature control frame} other {hole table}}."};
constexpr MessageTemplate carries_no_hint{
    "drawing_flat_view.carries_no.hint",
    "{what, select, leader {A leader} dimension {A dimension} feature_control_frame {A feature control frame} other "
    "{A hole table}} lands on the picture by projecting a corner, an edge or a face of the model into it, and a flat "
    "pattern is not a picture of the model from anywhere - query.view_geometry answers it no corners, no edges and "
    "no circles to attach one to. Put it on an ordinary view of the part (drawing.place_view), or read the sizes off "
    "query.flat_pattern and query.bends."};

}  // namespace flat_view_detail

using namespace flat_view_detail;

std::optional<DrawingRefusal> refuse_on_flat_view(const doc::View& view, std::string_view what) {
  if (!view.flatPattern) return std::nullopt;
  std::string selector(what);
  // The select keys in both templates are written with underscores, so "feature control frame" has
  // to become "feature_control_frame" to match. A word that matches no key falls to `other` and is
  // printed as a hole table.
  std::replace(selector.begin(), selector.end(), ' ', '_');
  return DrawingRefusal{ErrorCode::invalid_argument,
                        carries_no,
                        carries_no_hint,
                        {{"name", view.name}, {"id", doc::id_of(view)}, {"what", selector}},
                        {doc::id_of(view)}};
}

}  // namespace kelvo::drawing
