#pragma once
// A view's break and break-out as drawing.set_view reads and checks them: the two readers, and
// the checks that keep a view drawn with one break at most and never with a break and a
// break-out together. The checks read the sheet as it is stored, before the change.
#include <functional>
#include <optional>

#include "document/drawing.hpp"
#include "drawing/drawing_refusal.hpp"

namespace kelvo::drawing {

// A view's kind follows from which fields its record sets.
enum class ViewKind { base, isometric_base, projected, section, detail, auxiliary, flat_pattern };
ViewKind view_kind(const doc::View& view);

// The gap a break is drawn with when none is sent, the view's own millimetres.
inline constexpr double default_break_gap = 10.0;

// A break as sent: the axis its band runs along ("y" the height), its two ends and its gap, which
// left out is the default.
struct BreakChange {
  bool axis_y = false;
  double from = 0.0;
  double to = 0.0;
  std::optional<double> gap;
};
// `broken`: not sent (nothing changes), null (the view's own break goes) or a checked band.
struct BreakArgument {
  bool given = false;
  std::optional<doc::ViewBreak> band;  // empty with `given`: null was sent
  std::optional<DrawingRefusal> refusal;
};
BreakArgument read_break_argument(const std::optional<std::optional<BreakChange>>& sent);

struct BreakoutSize {
  double radius = 0.0;
  double depth = 0.0;
};
// A break-out as sent: each member left out keeps what it is.
struct PocketChange {
  std::optional<double> x;
  std::optional<double> y;
  std::optional<double> radius;
  std::optional<double> depth;
};
// `breakout`, merged onto the one the view stores. A new break-out takes the size `defaults`
// answers for what it leaves out; `defaults` is asked only then.
struct BreakoutArgument {
  bool given = false;
  std::optional<doc::ViewBreakout> breakout;  // empty with `given`: null was sent
  std::optional<DrawingRefusal> refusal;
};
BreakoutArgument read_breakout_argument(const std::optional<std::optional<PocketChange>>& sent,
                                        const std::optional<doc::ViewBreakout>& stored,
                                        const std::function<BreakoutSize()>& defaults);
// A quarter of the smaller of the picture's two extents and half its thickness, each 5 where it
// does not come out as a positive number.
BreakoutSize breakout_size_from_extents(double width, double height, double thickness);

// Sending `band` to `view` on `sheet` as it stands.
std::optional<DrawingRefusal> check_new_break(const doc::Sheet& sheet, const doc::View& view,
                                              const doc::ViewBreak& band);
std::optional<DrawingRefusal> check_new_breakout(const doc::Sheet& sheet, const doc::View& view);
std::optional<DrawingRefusal> check_break_against_breakouts(const doc::Sheet& sheet, const doc::View& view,
                                                            const doc::ViewBreak& band);
// `changed` is `view_id` as the command would leave it, and `before` the sheet before: whether
// the view or a view below it would be drawn with a break and a break-out at once, or would
// carry one its kind is drawn without. Two settings sent together, or a setting that turns the
// view into another kind, are judged here on the result.
std::optional<DrawingRefusal> check_view_after_change(const doc::Sheet& before, const doc::View& changed);

}  // namespace kelvo::drawing
