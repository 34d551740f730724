// export.dxf: a sketch, a flat face or a sheet of faces as a DXF drawing for a cutter or a 2-D
// program.
#include "bus/command/command_def.hpp"
#include "drawing_export.hpp"
#include "sketch/dxf_writer.hpp"

namespace kelvo::bus {
namespace export_dxf_detail {

// Supplies the DXF side of the shared drawing export: the words for messages, the argument fields
// and this writer, which export_drawing receives through the format. A curve list that cannot be
// written is reported through `reason`, while names_curve keeps its false default, so no failure
// is pinned on a single curve.
DrawingBytes write_dxf(const std::vector<sketch::SketchCurve>& curves) {
  DrawingBytes out;
  out.bytes = sketch::write_curves_dxf(curves, out.reason);
  return out;
}

// A function-local static is built on first use, so dxf_fields can rely on it whatever the order
// in which files are initialised.
const DrawingFormat& dxf_format() {
  static const DrawingFormat format{
      .command = "export.dxf",
      .word = "dxf",
      .article = "A DXF",
      .article_lower = "a DXF",
      .curved_face_hint = {"support_curved_face.export_dxf",
                           "A DXF is a flat drawing and Kelvo does not unroll a curved surface. Export a flat face - "
                           "query.tree at depth 3 lists this body's live face IDs."},
      .write = write_dxf,
  };
  return format;
}

// The schema and the handler share this one object, so what is offered and what is read stay the
// same.
const DrawingExportFields& dxf_fields() {
  static const DrawingExportFields fields(dxf_format());
  return fields;
}

Outcome export_dxf(Context& context) { return export_drawing(context, dxf_format(), dxf_fields()); }

}  // namespace export_dxf_detail

// The handler's name is qualified because this function bears the same name.
CommandDef export_dxf() {
  using namespace export_dxf_detail;
  return {
      .name = "export.dxf",
      .summary = "Write one sketch, or one flat face of a solid, to a DXF file - the format laser cutters, waterjets, "
                 "plotters, CNC routers and every 2D CAD package read, so this is how a profile you drew in Kelvo gets "
                 "cut. Lines, arcs, circles, ellipses, splines and points are written exactly, with no tolerance and "
                 "nothing sampled. Millimetres are declared in the file, so the receiving program knows what the "
                 "numbers mean." +
                 drawing_export_shared_rules(false),
      .schema = dxf_fields().schema(),
      .readOnly = true,
      .handler = export_dxf_detail::export_dxf,
      .command_class = CommandClass::other,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
