// export.svg: a sketch, a flat face or a sheet of faces as an SVG drawing for a browser, a vinyl or
// laser cutter, or a page.
#include "bus/command/command_def.hpp"
#include "drawing_export.hpp"
#include "sketch/svg_writer.hpp"

namespace kelvo::bus {
namespace export_svg_detail {

// Fits the sketch writer to the shape that drawing exports expect. The failure is not judged here:
// bytes, reason and names_curve are handed over together, and the caller has to look at reason
// before it uses the bytes.
DrawingBytes write_svg(const std::vector<sketch::SketchCurve>& curves) {
  DrawingBytes out;
  sketch::SvgFailure failure;
  out.bytes = sketch::sketch_svg(curves, failure);
  out.reason = std::move(failure.reason);
  out.names_curve = failure.names_curve;
  return out;
}

// What makes a drawing export an SVG one: its words, its hint for curved faces and its writer. It
// is a function-local static, built on first use, so the reference stays valid for the whole
// program.
const DrawingFormat& svg_format() {
  static const DrawingFormat format{
      .command = "export.svg",
      .word = "svg",
      .article = "An SVG",
      .article_lower = "an SVG",
      .curved_face_hint = {"support_curved_face.export_svg",
                           "An SVG is a flat drawing and Kelvo does not unroll a curved surface. Export a flat face - "
                           "query.tree at depth 3 lists this body's live face IDs."},
      .write = write_svg,
  };
  return format;
}

// Calls svg_format while it is being built, so the format exists first whichever function is
// called first.
const DrawingExportFields& svg_fields() {
  static const DrawingExportFields fields(svg_format());
  return fields;
}

// Everything from reading arguments to writing the file is left to export_drawing; an SVG-only
// rule belongs in the format or in write_svg.
Outcome export_svg(Context& context) { return export_drawing(context, svg_format(), svg_fields()); }

}  // namespace export_svg_detail

CommandDef export_svg() {
  using namespace export_svg_detail;
  // The handler is named with its namespace because this function is called export_svg too, and
  // the bare name would match both.
  return {
      .name = "export.svg",
      .summary = "Write one sketch, or one flat face of a solid, to an SVG file - the drawing format every browser, vinyl "
                 "cutter, laser cutter, plotter and illustration program reads, so this is how a profile you drew in "
                 "Kelvo gets cut, printed or put on a page. Lines, arcs, circles, ellipses, points and splines up to "
                 "cubic are written exactly, with no tolerance and nothing sampled; a spline of degree four or more, or "
                 "one whose control points carry weights, is refused rather than smoothed, and the message names the "
                 "curve and points at export.dxf, which holds it exactly. Millimetres are declared in the root "
                 "element, so one SVG unit is one millimetre and the file opens at real size. SVG measures y downwards "
                 "where Kelvo measures it up, so the whole drawing is flipped once on the way out and arrives the right "
                 "way round rather than mirrored." +
                 drawing_export_shared_rules(true),
      .schema = svg_fields().schema(),
      .readOnly = true,
      .handler = export_svg_detail::export_svg,
      .command_class = CommandClass::other,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
