// export.flat_pattern: a sheet-metal part's blank written to DXF for the cutter, its bend lines on
// layers of their own. The blank is the one query.flat_pattern answers, its curves drawn as that
// answer writes them, so the file draws exactly what the query says.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "sheet_metal_commands.hpp"
#include "document/body.hpp"
#include "modelling/curve_vocabulary.hpp"
#include "modelling/flat_pattern_read.hpp"
#include "plot/dxf_writer.hpp"
#include "sketch/geometry_adders.hpp"
#include "sketch/plot_curves.hpp"

namespace kelvo::bus {
namespace export_flat_pattern_detail {

constexpr Refusal unwritten{
    ErrorCode::invalid_argument, "flat_pattern_export.unwritten", "Cannot export the flat pattern of {body}: {reason}.",
    "Call query.flat_pattern on the same body: unreachedWalls, unplacedBends, pieces and joinedEdges say which way the "
    "part does not hang together."};

// Declared once for both uses: the handler reads its arguments through these fields and the
// CommandDef below builds its schema from them. A new field reaches callers only after it is added
// to the object_schema list too.
struct ExportFlatPatternArguments {
  TextField body{"bodyId",
                 "Body entity ID, e.g. \"bd:1\". The part to lay out flat and write. query.tree lists the bodies this "
                 "document holds.",
                 {.required = true}};
  DxfTargetFields target{
      "Absolute path of the file to write, ending in .dxf. Required unless preview is true. The folder must exist. If "
      "the file is locked the bytes land in a stamped file beside it and the reply's path says so.",
      "Tell me, do not do it. The blank is laid out and drawn exactly as a real call draws it and the bytes are thrown "
      "away instead of written: the reply carries bytes, the stock size and the counts, and no path because nothing "
      "landed. Send it without path; a preview neither checks nor uses one."};
};

// `curves` counts the cut layer alone and `bend_lines` the two bend layers together, so their sum
// is the number of curves drawn.
struct FlatPatternLayers {
  std::vector<plot::CurveLayer> layers;
  std::size_t curves = 0;
  std::size_t bend_lines = 0;
};

FlatPatternLayers flat_pattern_layers(const kernel::FlatPattern& pattern) {
  FlatPatternLayers out;
  // The position in this list is what the code below goes by: 0 for cuts, 1 for bends up, 2 for
  // bends down. Reordering the entries would put curves on the wrong layer.
  out.layers = {{"0", {}}, {"BEND_UP", {}}, {"BEND_DOWN", {}}};
  // Stays valid because the list of layers is not resized after this; adding a layer later in the
  // function could move its storage and leave the reference dangling.
  std::vector<plot::Curve>& cut = out.layers[0].curves;
  // Drawn as the sketch curve each edge becomes, and as query.flat_pattern writes it, so the file
  // holds what a sketch of the answer would.
  const auto draw = [](std::vector<plot::Curve>& layer, const kernel::Curve2d& edge) {
    const sketch::SketchCurve curve = sketch::sketch_curve_from_edge(curve2d_as_written(edge));
    // An edge with no drawable curve is skipped, and as the counts are taken from the layers it is
    // missing from them as well.
    if (std::optional<plot::Curve> drawn = sketch::plot_curve(curve)) layer.push_back(std::move(*drawn));
  };
  for (const kernel::Curve2d& curve : pattern.boundary) draw(cut, curve);
  // Holes go on the outline's layer, since both are cuts.
  for (const std::vector<kernel::Curve2d>& hole : pattern.holes) {
    for (const kernel::Curve2d& curve : hole) draw(cut, curve);
  }
  for (const kernel::FlatBendLine& bend : pattern.bend_lines) {
    // A bend is stored as two end points, so it is made into a line first and then takes the same
    // route as the cut edges.
    draw(out.layers[bend.up ? 1 : 2].curves, line_geometry(bend.start, bend.end));
  }
  // Counted after drawing. Four outline edges, one hole of a single circle and one upward bend
  // give curves 5 and bendLines 1.
  out.curves = cut.size();
  out.bend_lines = out.layers[1].curves.size() + out.layers[2].curves.size();
  return out;
}

Outcome export_flat_pattern(Context& context) {
  const ExportFlatPatternArguments& fields = argument_fields<ExportFlatPatternArguments>();
  const std::string body_id = fields.body.read(context.args);
  const FlatPatternRead developed = read_flat_pattern(*context.document_slot().document, body_id);
  // Comes before `body` and `pattern` are used: the body is held by pointer and is dereferenced
  // once this test has passed.
  if (developed.refusal) return *developed.refusal;
  // Checked before drawing, so an unusable target is refused without the blank being drawn; a
  // refusal about the body still comes first.
  const DxfTarget target = read_dxf_target(context.args, fields.target);
  if (target.refusal) return std::move(*target.refusal);

  const doc::Body& body = *developed.body;
  const kernel::FlatPattern& pattern = developed.pattern;
  const FlatPatternLayers drawn = flat_pattern_layers(pattern);
  Reason reason;
  const std::string bytes = plot::write_layers_dxf(drawn.layers, reason);
  // The writer reports trouble through `reason`, so `bytes` counts as a drawing only while that is
  // empty.
  if (!reason.empty()) {
    return Outcome::failure(unwritten, {{"body", body_id}, {"reason", reason.to_message()}}, {body_id});
  }
  // The signs of an incomplete layout travel in a successful reply too, so a caller has to look at
  // unreachedWalls, unplacedBends and pieces even when a file was written.
  json reply = {{"bodyId", body.id},
                {"viewingFace", body.face_id(pattern.viewing_face)},
                {"bytes", bytes.size()},
                {"width", pattern.width},
                {"height", pattern.height},
                {"curves", drawn.curves},
                {"bendLines", drawn.bend_lines},
                {"unreachedWalls", pattern.unreached_walls},
                {"unplacedBends", pattern.unplaced_bends},
                {"pieces", pattern.pieces},
                {"joinedEdges", joined_edges_json(body, pattern)}};
  // Writing is left to the last step, after the refusals above; `target` tells it whether this is
  // a preview.
  return finish_dxf_export(target, bytes, std::move(reply));
}

}  // namespace export_flat_pattern_detail

// The handler is written with its namespace because this function carries the same name.
CommandDef export_flat_pattern() {
  using namespace export_flat_pattern_detail;
  const ExportFlatPatternArguments& fields = argument_fields<ExportFlatPatternArguments>();
  return {
      .name = "export.flat_pattern",
      .summary =
          "Write one sheet-metal part's flat pattern to a DXF file: the blank it is cut from, ready for a laser, a "
          "waterjet or a turret punch, with the bend lines the brake operator needs on layers of their own. The "
          "outline and every hole go on layer \"0\", where export.dxf puts a flat face, so a cutter reads the blank "
          "the way it reads any part. Each bend line runs down the MIDDLE of the band of flat the bend eats, on layer "
          "BEND_UP when the metal folds towards the side the blank is seen from and on BEND_DOWN when it folds away; "
          "only the layers actually used are declared, so a part with no bends offers no bend layer. Lines, arcs, "
          "circles, ellipses and splines are written exactly, nothing sampled; millimetres are declared in the file; "
          "the blank's minimum corner sits at the origin, so width and height in the reply are the stock it needs. "
          "Nothing is unfolded and nothing is stored: the layout is developed from the part on every call "
          "(query.flat_pattern answers the same layout), so file and model never disagree. The part must carry a "
          "sheet-metal rule. The file is written atomically and the reply says where the bytes landed and what was "
          "drawn; with preview nothing is written and the reply says how big the file would be and what it would "
          "hold. Exporting changes nothing and cannot be undone.",
      .schema = object_schema({fields.body, fields.target.path, fields.target.preview, fields.target.open}),
      .readOnly = true,
      .handler = export_flat_pattern_detail::export_flat_pattern,
      .command_class = CommandClass::other,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
