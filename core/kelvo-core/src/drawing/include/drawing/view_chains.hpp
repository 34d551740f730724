#pragma once
// Where a view sits on its sheet, which way it looks and which break it is drawn with, worked out
// by walking up its chain of parent views. A walk stops at a view without a parent, at a parent
// that is not on the sheet (which then ends the walk as though it were a root) and after
// `kMaxViewParentLinks` links. The caller passes the projection angle of the drawing that holds
// the sheet, first angle when there is none.
#include <optional>
#include <string>
#include <string_view>

#include "document/drawing.hpp"
#include "drawing/view_frames.hpp"
#include "drawing/view_scale.hpp"

namespace kelvo::drawing {

// Paper millimetres from the sheet's lower-left corner: the stored place of the base or detail
// view at the top of the chain, plus each projected or auxiliary offset on the way down.
Vec2 view_page_position(const doc::Sheet& sheet, const doc::View& view, doc::ProjectionAngle projection);
ViewBasis view_basis_of(const doc::Sheet& sheet, const doc::View& view, doc::ProjectionAngle projection);

struct EffectiveBreak {
  doc::ViewBreak cut;
  bool present = false;
  doc::ViewNumber owner;  // the view whose record holds the break; none when there is none

  bool operator==(const EffectiveBreak&) const = default;
};
// The view's own break, else one an ancestor passes down through projected links only, each link
// on a side the break reaches.
EffectiveBreak effective_view_break(const doc::Sheet& sheet, const doc::View& view);

// What a view's record resolves to down its chain, as every answer about the view states it.
struct ViewLook {
  // The standard direction its picture looks along and the quarter turn from that direction's own
  // picture; none on a flat pattern, nor off every standard direction under an auxiliary fold.
  // A view off every standard direction under no fold looks along its root's, unturned.
  std::optional<doc::ViewDirection> direction;
  int rotation = 0;  // degrees, with a direction
  EffectiveBreak cut;
  // The way a section looks on its parent's paper; none off a section or when its parent is gone.
  std::optional<std::string_view> section_arrow;
  double effective_scale = 1.0;

  bool operator==(const ViewLook&) const = default;
};
ViewLook view_look(const doc::Sheet& sheet, const doc::View& view, doc::ProjectionAngle projection);

// Which way the normal of `view` points on the paper of `paper`: "right", "left", "up" or "down".
// Ties go to the horizontal words, and a zero component counts as positive.
std::string_view page_direction_name(const ViewBasis& paper, const ViewBasis& view);

// Which way a section view looks, on the paper of `paper`: against its normal, which points toward
// its eye, so toward the material the cut keeps. The arrows on the cutting line point this way.
std::string_view sight_direction_name(const ViewBasis& paper, const ViewBasis& section);

}  // namespace kelvo::drawing
