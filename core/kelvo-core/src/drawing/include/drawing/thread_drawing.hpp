#pragma once
// Threads drawn as the drawing standards draw them, never as their helix: a thin line at the root
// along a thread seen from the side and a thin circle at the root round one seen end-on (three
// quarters of a turn on an ISO sheet, a full dashed circle on an ASME one), each where the wall
// the thread is cut in, its crest, is drawn, and seen as it is: continuous where the crest is
// seen, dashed where it is hidden; and a thick line across where the thread stops inside the
// material. Which of its lines a view shows is read off the curves the view already draws of the
// crest, so a section, a detail, a break or a pocket shows a thread exactly where it shows its wall.
#include <vector>

#include "drawing/callouts.hpp"
#include "drawing/picture_fitting.hpp"
#include "drawing/sheet_scene.hpp"
#include "drawing/view_frames.hpp"
#include "kelvo/geometry.hpp"
#include "kernel/types.hpp"

namespace kelvo::drawing {

// One threaded wall as a drawing draws it, model millimetres.
struct DrawnThread {
  Vec3 start;  // where its wall's axis begins and ends
  Vec3 end;
  double crest = 0.0;  // the wall's radius
  double root = 0.0;   // the form's: the major radius of a tapped hole, the minor of a shaft
  bool internal = false;
  // Where the thread stops inside the material (a blind hole's bottom, a shaft's shoulder), which
  // a line across its end marks; not where it runs out of the part.
  bool start_stops = false;
  bool end_stops = false;

  bool operator==(const DrawnThread&) const = default;
};

// The tapped holes and threaded walls of the view's bodies.
std::vector<DrawnThread> drawn_threads(const ViewBodyHoles& held);

// What a view already draws, the crest among it.
struct DrawnCurves {
  const std::vector<kernel::Curve2d>& visible;
  const std::vector<kernel::Curve2d>& cut;
  const std::vector<kernel::Curve2d>& hidden;
};

// The strokes of each thread the view sees straight along its axis or square to it; a thread seen
// at a slant (an isometric view) draws none.
std::vector<ThreadStroke> thread_strokes(const std::vector<DrawnThread>& threads, const ViewBasis& basis,
                                         const PictureFit& fit, const DrawnCurves& drawn, CalloutStyle style);

}  // namespace kelvo::drawing
