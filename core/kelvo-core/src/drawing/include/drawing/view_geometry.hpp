#pragma once
// The picture of one drawing view, worked out afresh from the current model on every call: the
// curves each pen draws (visible, hidden, tangent, cut, break-out window), the lines a broken view
// is cut at, the rows of its marks and charts, and the lists a client points back into the model
// with, all in the view's own millimetres (the scale and the place on the sheet are reported,
// never applied). Which kernel projection runs follows from the kind of view: a detail's window,
// a break-out's pocket, a break, a section's cut, or the plain hidden-line projection; a
// flat-pattern view draws its developed blank instead. Nothing is cached and nothing in the
// document changes.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "document/document.hpp"
#include "document/drawing.hpp"
#include "drawing/callouts.hpp"
#include "drawing/drawing_refusal.hpp"
#include "drawing/drawn_solids.hpp"
#include "drawing/sheet_scene.hpp"
#include "drawing/view_chains.hpp"
#include "drawing/view_edits.hpp"
#include "drawing/view_frames.hpp"
#include "drawing/view_rows.hpp"
#include "kernel/flat_pattern.hpp"
#include "kernel/solid.hpp"
#include "kernel/types.hpp"
#include "kernel/view_cuts.hpp"
#include "kelvo/message_record.hpp"

namespace kelvo::drawing {

// The plane a section view cuts along: through the parent's picture at the stored position (mapped
// back through the parent's break along the same picture axis), square to the section view's line
// of sight. None unless the view stores a position and its parent is on the sheet.
std::optional<kernel::PlaneFrame> section_cut_frame(const doc::Sheet& sheet, const doc::View& section,
                                                    doc::ProjectionAngle projection);
// Whether an auxiliary view's stored fold no longer holds: its parent is gone, or the face has
// gone, is no longer planar, no longer on a body the parent draws, no longer seen on edge, or lies
// at another angle on the parent's paper. False on any other view.
bool auxiliary_dangling(const doc::Document& document, const doc::Sheet& sheet, const doc::View& view,
                        doc::ProjectionAngle projection, const FaceReader& faces);

// What developing a flat-pattern view's body gave: its blank, or the sentence its read was refused
// with, kept as a sentence (its id and arguments) so whoever shows it can still name the refusal.
struct DevelopedBlank {
  bool developed = false;
  MessageRecord reason;             // when not developed
  const doc::Body* body = nullptr;  // whose faces and edges the pattern numbers
  double k_factor = 0.0;
  kernel::FlatPattern pattern;
};

// What the picture needs from above this library: the one development of a sheet-metal blank (so
// a view, a read of the flat pattern and its export can never describe three different parts), and
// the face reader an auxiliary fold and a thread's callout are checked with.
struct ViewGeometryServices {
  // Number 0 when the view names no body.
  std::function<DevelopedBlank(doc::BodyNumber body)> develop_blank;
  FaceReader faces;
};

// The whole picture, or the refusal. A sheet composed for print asks for it without the snap lists
// (`snaps` false): it never points back into the model, and on a part of many holes those cost more
// than the projection.
struct ViewPicture {
  const doc::Sheet* sheet = nullptr;  // the view's, or an empty one when no sheet holds it
  const doc::View* view = nullptr;
  ViewLook look;
  std::size_t body_count = 0;  // the bodies the view names that are there
  // How many bodies kept material on a cut, windowed or pocketed view; none on a plain one.
  std::optional<std::uint64_t> remaining;
  std::optional<bool> auxiliary_dangling;        // on an auxiliary view
  std::optional<doc::ViewBreakout> breakout;     // the pocket the picture shows: its own, or a detail's root's
  std::optional<DevelopedBlank> blank;           // on a flat-pattern view
  std::vector<BlankBend> bends;                  // of a developed blank
  std::vector<BendRow> bend_rows;                // every bend chart lists these
  bool bend_charts_dangling = false;             // a bend chart off a developed blank lists nothing real
  std::vector<DrawnSolids::Unplain> unplain;     // bodies whose modelled threads are drawn by their outline

  std::vector<kernel::Curve2d> visible;  // a blank's outline, then each of its holes
  std::vector<kernel::Curve2d> hidden;
  std::vector<kernel::Curve2d> tangent;
  std::vector<kernel::Curve2d> cut;
  std::vector<kernel::Curve2d> breakout_boundary;
  std::vector<kernel::Curve2d> detail_boundary;  // a detail's window, the thin circle bounding it
  std::vector<kernel::BreakLine> break_lines;
  // The threads of its bodies drawn by its sheet's standard, cosmetic and modelled alike.
  std::vector<ThreadStroke> threads;

  std::vector<DimensionRow> dimensions;
  std::vector<AnnotationRow> annotations;
  std::vector<GdtRow> gdt;
  std::vector<HoleChart> hole_charts;

  // The snap lists, in the picture as drawn.
  std::vector<ViewHole> holes;
  std::vector<SnapCorner> corners;
  std::vector<SnapCircle> circles;
  std::vector<SnapEdge> edges;

  std::optional<DrawingRefusal> refusal;  // set, nothing else is to be used
};

// The view's picture, or KERNEL_OP_FAILED "drawing.view_unprojected" (the view named) when the
// kernel cannot project what it draws. A flat-pattern blank that cannot be developed is no
// failure: it answers a dangling blank.
ViewPicture compute_view_geometry(const doc::Document& document, const doc::View& view,
                                   const ViewGeometryServices& services, bool snaps = true);

}  // namespace kelvo::drawing
