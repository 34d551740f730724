// export.flat_pattern: a sheet-metal part's blank written to DXF for the cutter, its bend lines on
// layers of their own. The flat-pattern record is read back through the curve vocabulary, so the
// file draws exactly what query.flat_pattern answers.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/refusals.hpp"
#include "sheet_metal_commands.hpp"
#include "modelling/curve_vocabulary.hpp"
#include "sketch/dxf_writer.hpp"
#include "sketch/geometry_adders.hpp"

namespace kelvo::bus {
namespace export_flat_pattern_detail {

constexpr Refusal unwritten{
    ErrorCode::invalid_argument, "flat_pattern_export.unwritten", "Cannot export the flat pattern of {body}: {reason}.",
    "Call query.flat_pattern on the same body: unreachedWalls, unplacedBends, pieces and joinedEdges say which way the "
    "part does not hang together."};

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

struct FlatPatternLayers {
  std::vector<sketch::CurveLayer> layers;
  std::size_t curves = 0;
  std::size_t bend_lines = 0;
};

double coordinate(const json& point, const char* axis) {
  if (!point.is_object()) return 0.0;
  const auto found = point.find(axis);
  return found != point.end() && found->is_number() ? found->get<double>() : 0.0;
}

const json& member_or(const json& object, const char* key, const json& fallback) {
  const auto found = object.find(key);
  return found != object.end() ? *found : fallback;
}

FlatPatternLayers flat_pattern_layers(const json& pattern) {
  static const json no_object = json::object();
  static const json no_array = json::array();
  FlatPatternLayers out;
  out.layers = {{"0", {}}, {"BEND_UP", {}}, {"BEND_DOWN", {}}};
  std::vector<sketch::SketchCurve>& cut = out.layers[0].curves;
  const json& outline = member_or(pattern, "outline", no_object);
  for (const kernel::Curve2d& curve : curve2d_list_from_json(member_or(outline, "boundary", no_array))) {
    cut.push_back(sketch::sketch_curve_from_edge(curve));
  }
  const json& holes = member_or(outline, "holes", no_array);
  if (holes.is_array()) {
    for (const json& hole : holes) {
      for (const kernel::Curve2d& curve : curve2d_list_from_json(hole)) cut.push_back(sketch::sketch_curve_from_edge(curve));
    }
  }
  const json& bends = member_or(pattern, "bendLines", no_array);
  if (bends.is_array()) {
    for (const json& bend : bends) {
      const json& direction = member_or(bend, "direction", no_object);
      const bool up = direction.is_string() && direction.get_ref<const std::string&>() == "up";
      const json& start = member_or(bend, "start", no_object);
      const json& end = member_or(bend, "end", no_object);
      out.layers[up ? 1 : 2].curves.push_back(sketch::sketch_curve_from_edge(line_geometry(
          {coordinate(start, "x"), coordinate(start, "y")}, {coordinate(end, "x"), coordinate(end, "y")})));
    }
  }
  out.curves = cut.size();
  out.bend_lines = out.layers[1].curves.size() + out.layers[2].curves.size();
  return out;
}

json pattern_number(const json& pattern, const char* key) {
  const auto found = pattern.find(key);
  return found != pattern.end() && found->is_number() ? *found : json(0);
}

Outcome export_flat_pattern(Context& context) {
  const ExportFlatPatternArguments& fields = argument_fields<ExportFlatPatternArguments>();
  const std::string body_id = fields.body.read(context.args);
  Outcome developed = flat_pattern_of_body(context.document_slot(), body_id);
  if (!developed.ok) return developed;
  const DxfTarget target = read_dxf_target(context.args, fields.target);
  if (target.refusal) return std::move(*target.refusal);

  const json& pattern = developed.result;
  const FlatPatternLayers drawn = flat_pattern_layers(pattern);
  Reason reason;
  const std::string bytes = sketch::write_layers_dxf(drawn.layers, reason);
  if (!reason.empty()) {
    return Outcome::failure(unwritten, {{"body", body_id}, {"reason", reason.to_message()}}, {body_id});
  }
  const auto joined = pattern.find("joinedEdges");
  json reply = {{"bodyId", pattern.value("bodyId", body_id)},
                {"viewingFace", pattern.contains("viewingFace") ? pattern["viewingFace"] : json()},
                {"bytes", bytes.size()},
                {"width", pattern_number(pattern, "width")},
                {"height", pattern_number(pattern, "height")},
                {"curves", drawn.curves},
                {"bendLines", drawn.bend_lines},
                {"unreachedWalls", pattern_number(pattern, "unreachedWalls")},
                {"unplacedBends", pattern_number(pattern, "unplacedBends")},
                {"pieces", pattern_number(pattern, "pieces")},
                {"joinedEdges", joined != pattern.end() ? *joined : json::array()}};
  return finish_dxf_export(target, bytes, std::move(reply));
}

}  // namespace export_flat_pattern_detail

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
