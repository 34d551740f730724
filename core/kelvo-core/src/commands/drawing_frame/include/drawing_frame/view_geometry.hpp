#pragma once
// The picture of one drawing view, worked out afresh from the current model on every call: the
// curves each pen draws (visible, hidden, tangent, cut, break-out window), the lines a broken view
// is cut at, and the lists a client points back into the model with, all in the view's own
// millimetres (the scale and the place on the sheet are reported, never applied). Which kernel
// projection runs follows from the kind of view: a detail's window, a break-out's pocket, a break,
// a section's cut, or the plain hidden-line projection; a flat-pattern view answers its developed
// blank instead. Nothing is cached and nothing in the document changes.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/document.hpp"
#include "document/drawing.hpp"
#include "drawing/drawing_refusal.hpp"
#include "drawing/view_edits.hpp"
#include "drawing/view_frames.hpp"
#include "kelvo/json.hpp"
#include "kernel/solid.hpp"
#include "kernel/types.hpp"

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

// What developing a flat-pattern view's body gave: the flat pattern's reply, or the sentence it
// was refused with.
struct DevelopedBlank {
  bool developed = false;
  json pattern;
  std::string reason;
};

// What the picture needs from above this library: the one writer of 2-D curve JSON, the one
// development of a sheet-metal blank (so a view, a read of the flat pattern and its export can
// never describe three different parts), and the face reader an auxiliary fold is checked with.
struct ViewGeometryServices {
  std::function<json(const kernel::Curve2d&)> write_curve;
  std::function<DevelopedBlank(const std::string& body)> develop_blank;
  FaceReader faces;
  // The reader of that curve JSON, for what arrives written (a flat-pattern blank's outline) when
  // the curves are asked for as records; without it a blank's outline draws nothing.
  std::function<std::vector<kernel::Curve2d>(const json&)> read_curves;
};

struct ViewGeometryAnswer {
  json reply = json::object();  // exactly 37 keys
  std::optional<DrawingRefusal> refusal;
};

// The view's picture, or KERNEL_OP_FAILED "drawing.view_unprojected" (the view named) when the
// kernel cannot project what it draws. A flat-pattern blank that cannot be developed is no
// failure: it answers a dangling blank.
ViewGeometryAnswer compute_view_geometry(const doc::Document& document, const doc::View& view,
                                         const ViewGeometryServices& services);

// The same picture as a sheet composes it: the five curve lists as records, and a reply holding
// only "bendLines", "broken", "breakLines", "dimensions", "annotations", "gdt", "holeTables" and
// "bendTables", as compute_view_geometry answers them. The snap lists are not worked out.
struct ViewPicture {
  std::vector<kernel::Curve2d> visible;
  std::vector<kernel::Curve2d> hidden;
  std::vector<kernel::Curve2d> tangent;
  std::vector<kernel::Curve2d> cut;
  std::vector<kernel::Curve2d> breakout_boundary;
  json reply = json::object();
  std::optional<DrawingRefusal> refusal;
};
ViewPicture compute_view_picture(const doc::Document& document, const doc::View& view,
                                 const ViewGeometryServices& services);

}  // namespace kelvo::drawing
