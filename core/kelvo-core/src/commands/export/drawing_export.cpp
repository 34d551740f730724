/*
 * Exports one flat drawing, taken from a sketch, a single face or several faces laid out on a
 * sheet, in whichever format the caller supplies. export_drawing settles the subject first, then
 * the target, then has the format write its bytes in memory, and finishes the export only if that
 * worked. resolve_export_source gathers the curves and the naming details into an ExportSource,
 * which later steps use both for the reply and for wording a refusal. The document is only read,
 * and each failure comes back as an Outcome instead of being thrown from here. DrawingExportFields
 * holds the argument definitions that the schema and the reading of the arguments have in common.
 */
#include "drawing_export.hpp"

#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "document_frame/file_arguments.hpp"
#include "document/document.hpp"
#include "modelling/entity_lookups.hpp"
#include "modelling/face_drawing.hpp"

namespace kelvo::bus {
namespace drawing_export_detail {

// The names in braces must match the keys passed to Outcome::failure. format selects the wording,
// and aFormat is used only when the format is neither dxf nor svg.
constexpr Refusal one_source{
    ErrorCode::invalid_argument, "sketch.export_one_source",
    "{command} takes a sketch, a face, or faces on a sheet - one of the three.",
    "{format, select, dxf {A DXF} svg {An SVG} other {{aFormat}}} is one drawing in one plane. Send sketchId for a "
    "sketch you drew, faceId for one flat face, or faces to arrange several flat faces on one sheet."};
// The kernel argument selects between a hint that mentions faces and one that does not.
// resolve_export_source passes "yes", which gives the longer hint.
constexpr Refusal nothing_to_draw{
    ErrorCode::invalid_argument, "sketch.export_nothing_to_draw", "{command} needs something to draw.",
    "{kernel, select, yes {Send sketchId for a sketch you drew, faceId for one flat face of a solid, or faces to "
    "arrange several on one sheet - query.tree lists sketches and faces.} other {Send sketchId - query.tree lists the "
    "sketches this document holds.}}"};
constexpr Refusal kerf_on_sketch{
    ErrorCode::invalid_argument, "sketch.apply_kerf_sketch", "{command} cannot apply a kerf to a sketch.",
    "A kerf moves each loop away from the material, and a sketch does not say which side that is. Export the flat FACE "
    "with faceId - or send the sketch with no kerf and offset it in the cutting software."};
// arm decides how the subject is named. With arm sheet and faces 3 it reads "Cannot export 3 faces
// on one sheet", with faces 1 "1 face on one sheet"; any other arm prints the subject text.
constexpr MessageTemplate unwritten{
    "export_2d.unwritten",
    "Cannot export {arm, select, sheet {{faces, plural, one {# face on one sheet} other {# faces on one sheet}}} other "
    "{{subject}}}: {reason}."};
// Used when the writer reports that a particular curve was the obstacle. The wording speaks of
// SVG, so it suits a writer for that format.
constexpr MessageTemplate svg_hint{"export_2d.unwritten.svg_hint",
                                   "Export this as DXF instead - export.dxf holds every curve Kelvo can draw, exactly - "
                                   "or replace that curve with one SVG can carry."};
// Also used for a sheet of faces, because is_face is true for both.
constexpr MessageTemplate face_hint{"export_2d.unwritten.face_hint",
                                    "Export a face that has a boundary - query.tree at depth 3 lists this body's live "
                                    "face IDs."};
constexpr MessageTemplate sketch_hint{"export_2d.unwritten.sketch_hint",
                                      "Draw something in the sketch first, or export a sketch that has curves in it."};

// The subject of one call: what is drawn and how a refusal names it.
struct ExportSource {
  std::vector<sketch::SketchCurve> drawing_curves;
  // Goes into the refusal text, while entity_ids travels beside it as the list of entities
  // concerned.
  std::string subject_text;
  std::vector<std::string> entity_ids;
  // True for a single face and for a sheet; sheet_faces tells the two apart.
  bool is_face = false;
  // Zero means the subject is not a sheet, and export_unwritten_refusal chooses its wording on
  // that.
  std::uint64_t sheet_faces = 0;
  json sheet_parts;  // null unless the subject is a sheet
};

json faces_schema(const std::string& article_lower) {
  return {{"type", "array"},
          {"minItems", 1},
          {"items",
           [] {
             // A lambda called on the spot, because a local name for the member definitions cannot
             // be declared inside an initializer list.
             const SheetFaceMembers& m = argument_fields<SheetFaceMembers>();
             return object_schema({m.face, m.position, m.rotation});
           }()},
          {"description",
           "Several flat faces arranged on ONE sheet - the cutting-sheet route: six sides of a box laid out on a single "
           "piece of stock, cut in one job. You place them; Kelvo does not nest them for you. Each entry names a face "
           "and says where its bottom-left corner goes, in " +
               article_lower +
               "'s own millimetres, so a layout is predictable without having to know where the face happened to sit "
               "on the part. The reply says how big each part came out, index-aligned with this list. Send this, or "
               "sketchId, or faceId - never more than one."}};
}

// Returns true with source filled, or false with refusal set. After false, source may be partly
// filled, since the subject name is stored before the lookup, so it should not be used.
bool resolve_export_source(const json& args, const doc::Document& document, const DrawingFormat& format,
                           const DrawingExportFields& fields, ExportSource& source, Outcome& refusal) {
  // An empty text counts as not sent.
  const std::string sketch_id = fields.sketch_id.find(args).value_or("");
  const std::string face_id = fields.face_id.find(args).value_or("");
  const json* faces = fields.faces.find(args);
  // faces counts as soon as it is present, whereas the two texts count only when not empty.
  // sketchId "sk:1" with an empty faceId and no faces gives 1 and is accepted.
  const int given = (sketch_id.empty() ? 0 : 1) + (face_id.empty() ? 0 : 1) + (faces ? 1 : 0);
  if (given > 1) {
    // Only the sketch and face IDs are named. If faces was sent along with a sketch, the refusal
    // lists the sketch alone.
    std::vector<std::string> named;
    if (!sketch_id.empty()) named.push_back(sketch_id);
    if (!face_id.empty()) named.push_back(face_id);
    refusal = Outcome::failure(one_source,
                               {{"command", format.command}, {"format", format.word}, {"aFormat", format.article}},
                               std::move(named));
    return false;
  }
  if (given == 0) {
    refusal = Outcome::failure(nothing_to_draw, {{"command", format.command}, {"kernel", "yes"}});
    return false;
  }
  // A missing kerf and a kerf of 0 are the same from here on: the drawing follows the face's own
  // outline.
  const double kerf = fields.kerf.find(args).value_or(0.0);
  const FaceDrawingRequest request{.command = format.command, .curved_face_hint = format.curved_face_hint, .kerf = kerf};
  if (!sketch_id.empty()) {
    // Tested before the sketch is looked up, so a kerf sent with an unknown sketch ID is answered
    // with the kerf refusal.
    if (kerf != 0.0) {
      refusal = Outcome::failure(kerf_on_sketch, {{"command", format.command}}, {sketch_id});
      return false;
    }
    source.subject_text = sketch_id;
    source.entity_ids = {sketch_id};
    const sketch::Sketch* sketch = document.find(doc::parse_number<doc::SketchNumber>(sketch_id));
    if (!sketch) {
      // The lookup is repeated through lookup_sketch for the refusal it returns, so the answer for
      // an unknown ID is worded there and not here.
      refusal = lookup_sketch(sketch_id);
      return false;
    }
    // A copy, because the document is const here and its sketch must keep its curves.
    source.drawing_curves = sketch->curves;
    return true;
  }
  source.is_face = true;
  if (!face_id.empty()) {
    source.subject_text = face_id;
    source.entity_ids = {face_id};
    // Curves and refusal are both written by the call, so its result can be returned as it stands.
    return read_face_drawing(document, face_id, request, source.drawing_curves, refusal);
  }
  SheetLayout layout;
  // faces cannot be null at this point: exactly one subject was given, and the two text cases have
  // already returned. The layout is moved into source only after it succeeds.
  if (!lay_out_sheet(document, faces, request, layout, refusal)) return false;
  source.entity_ids = std::move(layout.entity_ids);
  source.subject_text = std::move(layout.subject);
  source.sheet_faces = layout.faces;
  source.sheet_parts = std::move(layout.parts);
  source.drawing_curves = std::move(layout.curves);
  return true;
}

// The face count is passed even when it is 0, because the template reads it only in its sheet arm.
Outcome export_unwritten_refusal(const ExportSource& source, const Reason& reason, const MessageTemplate& hint) {
  return Outcome::failure(make_error_with_entities(ErrorCode::invalid_argument, unwritten, hint,
                                                   {{"arm", source.sheet_faces != 0 ? "sheet" : "entity"},
                                                    {"faces", source.sheet_faces},
                                                    {"subject", source.subject_text},
                                                    {"reason", reason.to_message()}},
                                                   source.entity_ids));
}

}  // namespace drawing_export_detail

// The format's word and article are worked into the descriptions, so one class serves each format.
// The initializers read only format and never another member, so the order in which the members
// are declared does not matter. By the kerf description, a kerf of 0.2 moves each edge by 0.1: a 5
// mm hole is drawn 4.8 mm across, and the cut brings it back to 5.
DrawingExportFields::DrawingExportFields(const DrawingFormat& format)
    : sketch_id("sketchId", "Sketch entity ID, e.g. \"sk:1\". One sketch, because " + format.article_lower +
                                " is one drawing in one plane. Send this or faceId, never both."),
      target("Absolute path to write, conventionally ending ." + format.word +
                 ". Required unless preview is true. The folder must already exist. If the file is locked the bytes "
                 "are written beside it under a stamped name rather than lost, so read path back from the reply.",
             "Tell me, do not do it. Every argument is checked and the drawing is built exactly as a real call builds "
             "it, then the bytes are thrown away instead of written: the reply carries bytes, and parts when faces was "
             "sent, both exact rather than estimated, and no path because nothing landed. This is how to lay a sheet "
             "out - send faces with any positions, read how big each part came out, then place them and export for "
             "real. It is also how to find out whether this format can hold the drawing at all before choosing a file "
             "name. Send it without path; a preview neither checks nor uses one.",
             format.word),
      face_id("faceId",
              "Face entity ID of a FLAT face, e.g. \"fc:1.5\" - the laser-cutter route: the face's outline and every "
              "hole in it, drawn flat in the face's own plane, with no sketch to make first and nothing left behind in "
              "the document. A curved face is refused, because " +
                  format.article_lower +
                  " is a flat drawing and Kelvo does not unroll one. query.tree at depth 3 lists this body's live face "
                  "IDs. Send this or sketchId, never both."),
      faces("faces", drawing_export_detail::faces_schema(format.article_lower)),
      kerf("kerf",
           "Cutter width in millimetres - the CUTTING PATH rather than the part's own outline. A laser, waterjet or "
           "router takes a slot this wide centred on the line it follows, so a file drawn on the part's outline cuts "
           "the part half a kerf undersize all round and every hole half a kerf oversize. Send the width of your cut "
           "and " +
               format.article_lower +
               " comes out with the outline moved OUT by half of it and every hole moved IN by half of it, which is one "
               "rule: away from the material. Omit it, or send 0, for the face's own outline. Needs faceId or faces - "
               "a sketch does not say which side the material is on. A kerf wider than a hole is refused rather than "
               "dropped, because a drawing with a hole silently missing opens cleanly and cuts wrong.",
           {.minimum = 0.0}) {}

// target contributes three arguments, path, preview and open, beside the three possible subjects
// and the kerf.
json DrawingExportFields::schema() const {
  return object_schema({sketch_id, target.path, target.preview, target.open, face_id, faces, kerf});
}

std::string drawing_export_shared_rules(bool svg) {
  // The first piece is wrapped in std::string because + cannot join two string literals. Each
  // piece starts with a space, so the pieces run on from one another and the result can follow a
  // sentence directly.
  return std::string(
             " The drawing is the sketch's - or the face's - OWN plane seen flat, never world space, because a 2D tool "
             "is the point of this format: a sketch on an inclined face arrives as an ordinary flat drawing.") +
         (svg ? " Construction geometry and centrelines go in their own groups, so a cutter can leave the guides out."
              : " Construction geometry goes on a CONSTRUCTION layer and centrelines on CENTERLINE, with everything "
                "else on layer 0, so a cutter can leave the guides out - and import.dxf reads those same layers back.") +
         (svg ? " What an SVG cannot hold is not written: dimensions, constraints and the link a projected curve keeps "
                "to the edge it came from all stay in Kelvo."
              : " What a DXF cannot hold is not written: dimensions, constraints and the link a projected curve keeps "
                "to the edge it came from all stay in Kelvo.") +
         " Exporting changes nothing and cannot be undone; the file is written atomically, and the reply says where "
         "the bytes landed." +
         (svg ? " Set preview true to be told how big the drawing would be, and how big each part on a sheet came "
                "out, without writing anything - and to find out whether this format can hold the drawing before "
                "choosing a file name."
              : " Set preview true to be told how big the drawing would be, and how big each part on a sheet came "
                "out, without writing anything.") +
         " A face is exported as its own boundary and holes: exactly the drawing you would get by sketching on that "
         "face and projecting it, so the two agree curve for curve. Set kerf to your cutter's width and what comes "
         "out is the CUTTING PATH instead - every loop moved half a kerf away from the material - so the part comes "
         "off the machine the size it is in Kelvo.";
}

Outcome export_drawing(Context& context, const DrawingFormat& format, const DrawingExportFields& fields) {
  using namespace drawing_export_detail;
  const doc::Document& document = *context.document_slot().document;
  ExportSource source;
  Outcome refusal;
  // The subject is settled before the target is read, so a call with both a bad subject and a bad
  // path is told about the subject.
  if (!resolve_export_source(context.args, document, format, fields, source, refusal)) return refusal;
  // The target helpers here and at the end are used for whichever format was passed in, despite
  // their names.
  const DxfTarget target = read_dxf_target(context.args, fields.target);
  if (target.refusal) return std::move(*target.refusal);

  // The whole drawing is built in memory first, so a format that cannot hold it is found out
  // before the export is finished, in a preview as well as in a real call.
  const DrawingBytes drawn = format.write(source.drawing_curves);
  // A reason that is not empty marks failure, and the bytes are then left unused.
  if (!drawn.reason.empty()) {
    // The order of the tests matters: a curve the writer could not carry takes precedence over the
    // kind of subject, and the other two hints follow from is_face.
    const MessageTemplate& hint = drawn.names_curve ? svg_hint : source.is_face ? face_hint : sketch_hint;
    return export_unwritten_refusal(source, drawn.reason, hint);
  }
  json reply = {{"bytes", drawn.bytes.size()}};
  // Present only when true, so a normal export has no preview member. parts likewise appears only
  // for a sheet.
  if (target.preview) reply["preview"] = true;
  if (!source.sheet_parts.is_null()) reply["parts"] = source.sheet_parts;
  return finish_dxf_export(target, drawn.bytes, std::move(reply));
}

}  // namespace kelvo::bus
