// import.dxf: a DXF drawing read into the document as one new sketch, as one undo step, with the
// layers picked and the guide layers turned back into construction geometry and centrelines.
#include <algorithm>
#include <cmath>
#include <optional>

#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "document_frame/file_arguments.hpp"
#include "import_commands.hpp"
#include "modelling/sketch_references.hpp"
#include "document/document.hpp"
#include "document/sketch_parameter_steps.hpp"
#include "kelvo/curve_geometry.hpp"
#include "modelling/entity_lookups.hpp"
#include "modelling/planar_support.hpp"
#include "sketch/dxf_reader.hpp"
#include "sketch/geometry_adders.hpp"

namespace kelvo::bus {
namespace import_dxf_detail {

// The argument descriptions and the handler's source checks are both built from this one object,
// so the extension a caller reads about and the one accepted come from the same place.
const ImportFormat format{"DXF", ".dxf", {"dxf"}, "dxf"};

constexpr MessageTemplate curved_face_hint{
    "support_curved_face.import_drawing",
    "A drawing needs a planar face to land on; pick a flat one, or import onto a base plane."};
// `none` is the text "yes" or "no" and picks the branch of the hint. A drawing declaring A and B
// answers a pick of C with "The drawing declares: A, B.", in the file's own spelling; one
// declaring nothing takes the first branch, since there would be no names to list.
constexpr Refusal no_such_layer{
    ErrorCode::invalid_argument, "sketch.import_no_such_layer", "This drawing has no layer called \"{layer}\".",
    "{none, select, yes {The drawing declares no layers at all. Leave layers out to import everything in it.} other "
    "{The drawing declares: {names}. Leave layers out to import all of them.}}"};
// Reached after the names have passed the no_such_layer check, so it concerns layers that exist
// but hold no curves. If A and B are declared and the curves all lie on B, picking A ends here,
// with `names` listing B.
constexpr Refusal layers_empty{
    ErrorCode::invalid_argument, "sketch.import_layers_empty",
    "None of the layers you picked holds geometry Kelvo can import.",
    "{none, select, yes {Import it with no layers argument to see what the drawing does hold.} other {These layers "
    "carry geometry: {names}.}}"};
// One of three hints between which dxf_read_refusal chooses by error kind; the sentence in front
// of the hint comes from the reader.
constexpr MessageTemplate parse_hint{
    "dxf_read.parse.hint",
    "Check the file opens in the program that wrote it, and that it is a DXF rather than a DWG - Kelvo reads DXF only. "
    "Re-export it as DXF if it is not."};
// Also used when the reader did return curves but the sketch could store none of them.
constexpr MessageTemplate empty_hint{
    "dxf_read.empty.hint",
    "details.skipped names what the drawing did hold. Export the geometry as lines, arcs, circles, polylines, splines "
    "or points - text, hatches and dimensions are annotation and become no curve."};
constexpr MessageTemplate scratch_hint{
    "dxf_read.scratch.hint",
    "This is Kelvo's machine, not your file: check there is free disk space and a writable temporary directory, then "
    "import it again."};

// The CommandDef's schema and the handler both reach these fields through argument_fields, so an
// argument added here must also be listed in object_schema before a caller can see it.
struct ImportDxfArguments {
  SupportFields support{"place the imported drawing on"};
  ImportSourceFields source{format,
                            "What to call the sketch and the timeline step. Defaults to the file's own name; a "
                            "content import has none, so send one to get a readable timeline."};
  TextListField layers{"layers",
                       "Which of the drawing's layers to read. Leave it out for all of them. Names are matched without "
                       "regard to case, and a name the drawing does not declare is refused with the list it does - so "
                       "import once with no layers to see them, then again with a pick."};
  // CONSTRUCTION is spelled only in this schema; the storing code has no layer name built in and
  // goes by the list it is given. An empty list matches no layer, so every curve stays unmarked by
  // it.
  SchemaField construction_layers{
      "constructionLayers",
      {{"type", "array"},
       {"items", {{"type", "string"}}},
       {"default", {"CONSTRUCTION"}},
       {"description",
        "Layers whose curves arrive as construction geometry rather than real geometry. Defaults to CONSTRUCTION, "
        "which is the layer Kelvo's own DXF export writes it to, so a drawing that went out of Kelvo comes back the "
        "way it left. Send [] to import every layer as real geometry."}}};
  // Takes precedence over constructionLayers when a layer stands in both lists, because
  // store_dxf_curves tests it first.
  SchemaField centerline_layers{
      "centerlineLayers",
      {{"type", "array"},
       {"items", {{"type", "string"}}},
       {"default", {"CENTERLINE"}},
       {"description",
        "Layers whose curves arrive as centrelines - the axis a diameter is measured from and a mirror reflects "
        "across. Defaults to CENTERLINE, Kelvo's own export layer. A centreline is always construction geometry as "
        "well. Send [] to import none."}}};
  SchemaField group{"group", group_schema()};
};

// DXF layer names compare without regard to ASCII case; other bytes are compared as they are.
std::string fold(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    // The sum is computed as int, hence the cast: 'C' is 67, and 67 - 65 + 97 gives 99, 'c'.
    // std::tolower would follow the locale and is undefined for a negative char, which a non-ASCII
    // byte can be.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The layer names of a list as sent, folded; nothing when it was not sent.
std::optional<std::vector<std::string>> read_name_list(const json* found) {
  // Absent and empty must stay apart. For `layers`, nothing means take every curve, while an empty
  // list picks no curve and ends in layers_empty.
  if (!found) return std::nullopt;
  std::vector<std::string> names;
  if (found->is_array()) {
    for (const json& name : *found) {
      // Entries that are not strings are dropped here, and the handler's check of the picked names
      // skips them in the same way.
      if (name.is_string()) names.push_back(fold(name.get<std::string>()));
    }
  }
  return names;
}

// `folded` must already have gone through fold, as the list has in read_name_list; a raw "Walls"
// would not match a stored "walls". A list that was not sent matches nothing.
bool listed(const std::optional<std::vector<std::string>>& names, const std::string& folded) {
  return names && std::find(names->begin(), names->end(), folded) != names->end();
}

// What to store and how to mark it, worked out once and applied twice: to a scratch sketch and
// then to the real one. The pointers lead into the DxfDrawing's own curves, so the drawing must
// outlive the plan and its curve list must not change meanwhile.
struct DxfStorePlan {
  std::vector<const sketch::DxfCurve*> curves;
  std::optional<std::vector<std::string>> construction;
  std::optional<std::vector<std::string>> centerline;
};

// True for an empty list as well, so the length checks in store_dxf_curve are still needed.
bool all_finite(const std::vector<double>& values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// Gives the new curve's number, or nothing when the curve cannot be stored. `params` is a flat
// list in the order the matching adder takes it, and each case checks the length before it
// indexes. Numbers beyond those a simple kind needs are ignored; a spline's count has to fit
// exactly.
std::optional<std::uint64_t> store_dxf_curve(const sketch::DxfCurve& curve, sketch::Sketch& sketch) {
  const std::vector<double>& p = curve.params;
  // A number the file spelled as infinity or not-a-number would make a curve nothing can draw.
  if (!all_finite(p)) return std::nullopt;
  switch (curve.kind) {
    case sketch::CurveKind::point:
      if (p.size() < 2) return std::nullopt;
      return sketch.add_point(p[0], p[1], false);
    case sketch::CurveKind::line:
      if (p.size() < 4) return std::nullopt;
      return sketch.add_line(p[0], p[1], p[2], p[3], false);
    case sketch::CurveKind::circle:
      if (p.size() < 3) return std::nullopt;
      return sketch.add_circle(p[0], p[1], p[2], false);
    case sketch::CurveKind::arc:
      if (p.size() < 5) return std::nullopt;
      return sketch.add_arc(p[0], p[1], p[2], p[3], p[4], false);
    case sketch::CurveKind::ellipse:
      if (p.size() < 5) return std::nullopt;
      return sketch.add_ellipse(p[0], p[1], p[2], p[3], p[4], false);
    case sketch::CurveKind::spline: {
      if (!curve.spline || curve.spline->multiplicities.empty()) return std::nullopt;
      // With n poles and k distinct knots, a spline's list holds 2n pole coordinates, n weights, k
      // knots and four more numbers that are counted here but not read, so its length is 3n + k +
      // 4.
      const std::size_t k = curve.spline->multiplicities.size();
      // The first test must come before the subtraction: the sizes are unsigned, and a short list
      // would wrap round to a huge count. The remainder test refuses a list that does not divide
      // into whole poles.
      if (p.size() < k + 4 || (p.size() - k - 4) % 3 != 0) return std::nullopt;
      // With 18 numbers and 2 distinct knots, (18 - 2 - 4) / 3 gives 4 poles.
      const std::size_t n = (p.size() - k - 4) / 3;
      // Refusing a degree below 1 also keeps a negative one from turning into a huge number in the
      // unsigned cast below.
      if (n < 2 || curve.spline->degree < 1) return std::nullopt;
      // Through the same door as every spline that comes from outside a sketch, so the spline rules
      // hold it.
      CurveGeometry spline{.kind = CurveGeometryKind::spline};
      spline.degree = static_cast<std::uint32_t>(curve.spline->degree);
      spline.periodic = curve.spline->periodic;
      // For n = 4 and k = 2 the three slices are p[0] to p[7] for poles, p[8] to p[11] for
      // weights, and p[12] and p[13] for knots.
      spline.poles.assign(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(2 * n));
      spline.weights.assign(p.begin() + static_cast<std::ptrdiff_t>(2 * n), p.begin() + static_cast<std::ptrdiff_t>(3 * n));
      spline.knots.assign(p.begin() + static_cast<std::ptrdiff_t>(3 * n), p.begin() + static_cast<std::ptrdiff_t>(3 * n + k));
      spline.multiplicities = curve.spline->multiplicities;
      return sketch::add_curve_geometry(sketch, spline, "");
    }
  }
  // Reached by a curve kind that has no case above; the caller counts it as a curve that could not
  // be stored.
  return std::nullopt;
}

// Gives how many curves were stored; one that fails is passed over and the rest go on. `failures`
// may be null, which the second run uses because the scratch run has already collected the same
// texts.
std::size_t store_dxf_curves(const DxfStorePlan& plan, sketch::Sketch& sketch, std::vector<std::string>* failures) {
  std::size_t added = 0;
  for (const sketch::DxfCurve* curve : plan.curves) {
    const std::optional<std::uint64_t> number = store_dxf_curve(*curve, sketch);
    if (!number) {
      if (failures) {
        const std::string text = std::string(sketch::curve_kind_name(curve->kind)) + " Kelvo could not store";
        // Each text is added once, so five splines that fail leave one entry. The search covers
        // what the reader put in the list too.
        if (std::find(failures->begin(), failures->end(), text) == failures->end()) failures->push_back(text);
      }
      continue;
    }
    ++added;
    // Folded to match the lists in the plan; the curve itself keeps the spelling of the file.
    const std::string layer = fold(curve->layer);
    // A centreline layer makes lines centrelines and leaves other kinds as drawn.
    if (listed(plan.centerline, layer)) {
      // The curve was added unmarked and is marked here by its number. Since the construction test
      // is an else branch, a layer in both lists gets this call and not the other.
      sketch.set_centerline(*number, true);
    } else if (listed(plan.construction, layer)) {
      sketch.set_construction(*number, true);
    }
  }
  return added;
}

// Turns a reader's reason into IMPORT_FAILED. Any kind other than unreadable or no_geometry gets
// the scratch hint, so a new kind added to the reader needs its own branch here if that advice
// does not suit it.
Outcome dxf_read_refusal(const Reason& reason, sketch::DxfReadError::Kind kind, const std::vector<std::string>& skipped) {
  const MessageTemplate& hint = kind == sketch::DxfReadError::Kind::unreadable    ? parse_hint
                                : kind == sketch::DxfReadError::Kind::no_geometry ? empty_hint
                                                                                   : scratch_hint;
  // The reason's key, template and arguments are handed on separately rather than as a finished
  // sentence.
  Outcome outcome = Outcome::failure(
      make_error(ErrorCode::import_failed, MessageTemplate{reason.key, reason.template_text}, hint, message_arguments_json(reason.args)));
  // `details` is left unset when nothing was skipped, so a caller cannot count on finding it.
  if (!skipped.empty()) outcome.error.details = json{{"skipped", skipped}};
  return outcome;
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ", ") + name;
  return out;
}

// Works in an order that leaves the document without a new sketch on every refusal before
// add_sketch: arguments and support first, then the file, the layer pick, and a trial store in a
// scratch sketch.
Outcome import_dxf(Context& context) {
  const ImportDxfArguments& fields = argument_fields<ImportDxfArguments>();
  DocumentSlot& slot = context.document_slot();
  // Dereferenced without a test, relying on `needs_document` in the CommandDef below.
  doc::Document& document = *slot.document;
  const json& args = context.args;
  if (std::optional<Outcome> refused = check_import_source(args, format.name)) return std::move(*refused);
  sketch::Support support;
  Outcome refusal;
  if (!resolve_support(document, args, "An imported drawing", curved_face_hint, support, refusal)) return refusal;
  ImportSource source;
  if (std::optional<Outcome> refused = read_import_source(context.args, "dxf", format.accepted, format.name, source)) {
    return std::move(*refused);
  }

  sketch::DxfReadError error;
  const sketch::DxfDrawing drawing = sketch::read_dxf(source.fileBytes, error);
  // An empty reason is the sign of success. On failure the drawing is still read for its skipped
  // list, which goes into the refusal.
  if (!error.reason.empty()) return dxf_read_refusal(error.reason, error.kind, drawing.skipped);

  const std::optional<std::vector<std::string>> picked = read_name_list(fields.layers.find(args));
  if (picked) {
    // Taken from the layers the drawing declares, not from those its curves use, so a declared but
    // empty layer passes this check and is left to layers_empty.
    std::vector<std::string> declared;
    for (const std::string& layer : drawing.layers) declared.push_back(fold(layer));
    // Walks the list as sent instead of the folded `picked`, so that the refusal quotes the
    // caller's own spelling: "Roof" is compared as "roof" but reported as "Roof". The find cannot
    // be null here, because `picked` holds a value only when it found something.
    for (const json& name : *fields.layers.find(args)) {
      if (!name.is_string()) continue;
      const std::string given = name.get<std::string>();
      if (std::find(declared.begin(), declared.end(), fold(given)) == declared.end()) {
        return Outcome::failure(no_such_layer, {{"layer", given},
                                                {"names", joined(drawing.layers)},
                                                {"none", drawing.layers.empty() ? "yes" : "no"}});
      }
    }
  }
  DxfStorePlan plan{.curves = {},
                    .construction = read_name_list(fields.construction_layers.find(args)),
                    .centerline = read_name_list(fields.centerline_layers.find(args))};
  // Two parallel lists: the folded one detects repeats, the other keeps the first spelling met for
  // the message. Curves on "Walls" and "WALLS" give one entry, "Walls". They are gathered from all
  // curves, picked or not, so the refusal can name layers worth picking.
  std::vector<std::string> carrying, carrying_folded;
  for (const sketch::DxfCurve& curve : drawing.curves) {
    const std::string layer = fold(curve.layer);
    if (std::find(carrying_folded.begin(), carrying_folded.end(), layer) == carrying_folded.end()) {
      carrying_folded.push_back(layer);
      carrying.push_back(curve.layer);
    }
    // Stores an address inside `drawing`, which lives until the handler returns.
    if (!picked || listed(picked, layer)) plan.curves.push_back(&curve);
  }
  if (plan.curves.empty()) {
    return Outcome::failure(layers_empty, {{"names", joined(carrying)}, {"none", carrying.empty() ? "yes" : "no"}});
  }

  // A copy, since the drawing is const and the trial run adds its own failures to what the reader
  // skipped.
  std::vector<std::string> skipped = drawing.skipped;
  // A throwaway sketch on the same support that is not part of the document. Storing into it first
  // shows whether anything can be kept before an undo step is made.
  sketch::Sketch scratch(0, "", support);
  // Only a count of zero refuses. If some curves were stored, the import goes on and the others
  // are named in the result's `skipped`.
  if (store_dxf_curves(plan, scratch, &skipped) == 0) {
    Reason nothing;
    nothing.set("dxf_read.nothing_stored", "Nothing in that drawing could be stored as a sketch curve.");
    return dxf_read_refusal(nothing, sketch::DxfReadError::Kind::no_geometry, skipped);
  }

  doc::SketchDraft draft = context.step<doc::SketchDraft>();
  draft.support = support;
  draft.name = source.sourceName;
  // A source name of "bracket" labels the step "Import bracket"; without one it reads "Import
  // drawing".
  draft.label = source.sourceName.empty() ? "Import drawing" : "Import " + source.sourceName;
  // Captures the plan by reference, so it has to run before this handler returns. Failures are not
  // collected again, as the scratch run has already put them in `skipped`.
  draft.fill = [&plan](sketch::Sketch& sketch) { store_dxf_curves(plan, sketch, nullptr); };
  const std::uint64_t number = document.add_sketch(std::move(draft));
  const std::string id = doc::id_text(doc::SketchNumber{number});
  // The draft has been moved from, so the reply is built from the sketch the document now holds.
  const sketch::Sketch* sketch = document.find(doc::SketchNumber{number});
  if (!sketch) return lookup_sketch(id);

  json curve_ids = json::array();
  for (const sketch::SketchCurve& curve : sketch->curves) curve_ids.push_back(sketch::curve_id(*sketch, curve.number));
  // `layers` lists all the drawing declares even when a pick was made, so a caller can choose
  // others next; `skipped` joins the reader's entries with the curves that could not be stored.
  json result = {{"sketchId", sketch::sketch_id_text(*sketch)},
                 {"name", sketch->name},
                 {"curveIds", std::move(curve_ids)},
                 {"layers", drawing.layers},
                 {"skipped", skipped},
                 {"unitDeclared", drawing.unit_declared},
                 {"scaleToMm", drawing.scale_to_mm},
                 {"coordinateResolutionMm", drawing.coordinate_resolution_mm}};
  support_to_json(result, sketch->support);
  add_support_issue(result, document, sketch->support);
  Outcome outcome = Outcome::success(std::move(result), {sketch_changed_event(*sketch)});
  // A content call already carries its bytes, so only a path call needs other arguments recorded
  // for its replay.
  if (fields.source.path.present(args)) outcome.recordedArgs = record_with_content(args, source);
  return outcome;
}

}  // namespace import_dxf_detail

// The handler below is named with its namespace because this function is also called import_dxf,
// and the plain name would mean this one.
CommandDef import_dxf() {
  using namespace import_dxf_detail;
  const ImportDxfArguments& fields = argument_fields<ImportDxfArguments>();
  return {
      .name = "import.dxf",
      .summary =
          "Read a DXF drawing into this document as a new sketch. DXF is the flat-drawing format every 2D CAD "
          "program, laser cutter and plotter speaks, so this is how a profile drawn elsewhere becomes something to "
          "extrude, cut or revolve here. Send path for a file on disk, or content for base64 DXF bytes - exactly one "
          "of the two - plus the plane, face or construction plane the drawing lands on. Lines, arcs, circles, "
          "ellipses, splines, points and polylines become sketch curves in the drawing's own coordinates; blocks are "
          "exploded; text, hatches and dimensions are annotation and are reported in skipped rather than imported. "
          "A spline given only by the points it passes through arrives through those points, and a block inserted "
          "at scale 0 is named in skipped rather than read at another scale. Every number is read whole, so a "
          "drawing holding one that is not (10abc, 10,5) is refused naming its line. The drawing's declared unit "
          "is honoured, so an inch drawing arrives at the right size. The sketch and its curves arrive as one "
          "undoable step.",
      .schema = object_schema({fields.support.plane, fields.support.face, fields.support.construction_plane,
                               fields.source.path, fields.source.content, fields.source.name, fields.layers,
                               fields.construction_layers, fields.centerline_layers, fields.group}),
      .handler = import_dxf_detail::import_dxf,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
