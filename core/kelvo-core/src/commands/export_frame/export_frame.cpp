/*
 * Turns the arguments of a body export into a checked list of bodies and shapes, and turns the
 * writer's bytes into a file or a preview reply. A mesh export runs read_mesh_export, then a
 * format writer, then finish_mesh_export; export_named_meshes chains the three for writers that
 * need only shapes, names and a tolerance. Refusals travel as optional Outcomes, and the first one
 * set ends the run before anything is written. Bodies, shapes and names are parallel lists: index
 * i means the same body in each, and the writer's watertight report is matched back to bodies by
 * that index.
 */
#include <algorithm>

#include "base/build_info.hpp"
#include "base/files.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "document_frame/file_arguments.hpp"
#include "document_frame/file_refusals.hpp"
#include "document_frame/path_arguments.hpp"
#include "export_frame/export_frame.hpp"
#include "document/document.hpp"
#include "kernel/export_meshing.hpp"
#include "bus/command/kernel_error_json.hpp"
#include "kernel/mesh_size.hpp"
#include "modelling/body_edit_support.hpp"
#include "modelling/direct_edit_frame.hpp"

namespace kelvo::bus {

namespace export_frame_detail {

namespace fs = std::filesystem;

constexpr MessageTemplate not_exact_all{
    "not_exact.all_bodies",
    "{id} is a {representation, select, mesh {mesh} subdiv {subdiv} field {field} other {non-exact}} body - it holds "
    "no exact faces or edges. Every body is included when `bodies` is left out - name the bodies to {verb, select, "
    "copy {copy} export {export} other {use}} to leave this one out."};
// `verb` and `format` come from resolve_export_bodies. With the verb "copy" the hint speaks of
// pasting and ignores `format`; any other verb takes the branch that names the file format.
constexpr Refusal no_bodies{ErrorCode::invalid_argument, "body_list.none",
                            "This document has no bodies to {verb, select, copy {copy} export {export} other {use}}.",
                            "Make a body first - {verb, select, copy {a copy with no geometry in it pastes nothing.} "
                            "other {a {format} file with no geometry in it opens and shows nothing.}}"};
// The select only picks the article: OBJ reads "An OBJ file", while 3MF reads "A 3MF file".
constexpr MessageTemplate wire_body{
    "wire_body.mesh_export",
    "{id} is a wire body - curves with no faces and no enclosed material. {format, select, OBJ {An OBJ} other {A "
    "{format}}} file is a mesh of triangles, and a curve has no surface to triangulate."};
constexpr Refusal body_unwritable{ErrorCode::kernel_op_failed, "export.body_unwritable",
                                  "{body} could not be written: {reason}.",
                                  "Leave it out by naming the other bodies in `bodies`."};
constexpr MessageTemplate writer_refused_hint{"export_writer.kernel_refused.hint",
                                              "Check the bodies are valid solids; query.measure reports a volume for "
                                              "each."};

constexpr const char* preview_description =
    "Tell me, do not do it. Every argument is checked and the file is built exactly as a real call builds it, then "
    "the bytes are thrown away instead of written: the reply carries triangles and bytes, both exact rather than "
    "estimated, and no path because nothing landed. This is how to choose a tolerance - ask at two or three values, "
    "then export at the one you want. Send it without path; a preview neither checks nor uses one.";
constexpr const char* tolerance_description =
    "The greatest distance, in millimetres, the exported surface may differ from the model - smaller is finer and "
    "bigger. This is a length rather than a facet count, so the same value means the same accuracy on a bracket and "
    "on a chassis. Defaults to 0.05, which is finer than a consumer 3D printer can resolve.";
constexpr const char* open_with_description =
    "Write the file and then open it in THIS program rather than the default one - the id of one handler "
    "query.open_with lists for this file's extension (for a 3MF, usually the slicers installed here). It implies "
    "open, so send it alone or beside open: true, never beside open: false or preview. Kelvo runs nothing it was not "
    "offered: the id is looked up in this computer's own list again before the write, and a name that is not on it "
    "is refused. As with open, a program that then fails to start is a disclosure in openError and the bytes are "
    "still on disk.";

// One export may write ten times what a large print file holds; one face may take what the mesher
// lays in a few seconds (its work grows faster than its triangles on one face).
constexpr std::uint64_t kMostExportTriangles = 5000000;
// Held against the estimate for the largest single face of a body, not against the body's total.
constexpr std::uint64_t kMostExportFaceTriangles = 100000;

constexpr Refusal too_many_triangles{
    ErrorCode::invalid_argument, "export.too_many_triangles",
    "At a tolerance of {tolerance} mm the export would make about {triangles} triangles, more than the {limit} one "
    "export may write.",
    "Export at a coarser tolerance - about {coarser} mm should fit - or fewer bodies."};
constexpr Refusal face_too_many_triangles{
    ErrorCode::invalid_argument, "export.face_too_many_triangles",
    "At a tolerance of {tolerance} mm one face of {id} would take about {triangles} triangles, more than the {limit} "
    "one face may take.",
    "Export at a coarser tolerance - about {coarser} mm should fit."};

// The mesh the writer would make, estimated before it is made: a refusal naming the cap it passes.
std::optional<Outcome> check_export_size(const ExportBodies& bodies, const std::vector<kernel::Shape>& shapes,
                                         double tolerance) {
  // Written as a negation so that NaN leaves here too, along with zero and negative values.
  if (!(tolerance > 0.0)) return std::nullopt;  // the writer refuses it in its own words
  double total = 0.0;
  // The face cap is tested body by body inside the loop and the total only after it, so a body
  // with an oversized face is the one named even when the whole export would also be too large.
  for (std::size_t i = 0; i < shapes.size() && i < bodies.size(); ++i) {
    const kernel::MeshSizeEstimate estimate = kernel::estimate_mesh_size(shapes[i], tolerance, kernel::kExportAngle);
    total += estimate.triangles;
    // The comparison is strict: an estimate of exactly 100000 passes. It is made in double, before
    // the cast to an integer that serves the message.
    if (estimate.largest_face > static_cast<double>(kMostExportFaceTriangles)) {
      const auto triangles = static_cast<std::uint64_t>(estimate.largest_face);
      return Outcome::failure(face_too_many_triangles,
                              {{"id", bodies[i]->id}, {"tolerance", tolerance}, {"triangles", triangles},
                               {"limit", kMostExportFaceTriangles},
                               {"coarser", kernel::coarser_tolerance(triangles, tolerance, kMostExportFaceTriangles)}},
                              {bodies[i]->id});
    }
  }
  // Catches exports whose faces are all acceptable but whose sum is not: six bodies of 900000
  // triangles make 5400000, over the cap of 5000000. No single body is at fault, so the refusal
  // names none.
  if (total > static_cast<double>(kMostExportTriangles)) {
    const auto triangles = static_cast<std::uint64_t>(total);
    return Outcome::failure(too_many_triangles, {{"tolerance", tolerance}, {"triangles", triangles},
                                                 {"limit", kMostExportTriangles},
                                                 {"coarser", kernel::coarser_tolerance(triangles, tolerance, kMostExportTriangles)}});
  }
  return std::nullopt;
}

// A mesh body counts as having faces without a look at its triangles. Any other body needs a solid
// with a non-null shape and at least one face, so a body made of curves alone answers false.
bool has_faces(const doc::Body& body) {
  if (body.representation == "mesh") return true;
  const kernel::Solid* solid = body.find_brep_solid();
  return solid && solid->shape && solid->shape.face_count() > 0;
}

}  // namespace export_frame_detail

ExportCommonFields::ExportCommonFields(std::string_view extension_text, bool path_required)
    : path("path",
           "Absolute path to write, conventionally ending " + std::string(extension_text) +
               ". Parent directories must already exist.",
           {.required = path_required}),
      bodies("bodies", body_list_schema("write")),
      open("open", open_schema()),
      open_with("openWith", {{"type", "string"},
                             {"minLength", 1},
                             {"description", export_frame_detail::open_with_description}}) {}

ExportMeshFields::ExportMeshFields()
    : preview("preview", export_frame_detail::preview_description),
      tolerance("tolerance",
                json{{"type", "number"},
                     {"exclusiveMinimum", 0},
                     {"default", 0.05},
                     {"description", export_frame_detail::tolerance_description}},
                false) {}

// Checks run in a fixed order and stop at the first refusal, so a request with several mistakes
// reports the earliest one. Arguments come first and bodies last. Callers must test `refusal`
// before using `path` or `bodies`.
ExportTarget read_export_arguments(Context& context, const ExportCommonFields& fields, const ExportSettings& settings,
                                   bool preview) {
  using namespace export_frame_detail;
  ExportTarget target;
  const json& args = context.args;
  const DocumentSlot& slot = context.document_slot();
  // Must stay ahead of the body lookup, which dereferences the document.
  if (!slot.document) {
    target.refusal = refuse_no_document_short();
    return target;
  }
  if ((target.refusal = check_path_or_preview(args, preview, settings.extension_key))) return target;
  // Has to come before the general open-with-preview check. wants_open is true for `openWith`
  // alone, so in the other order `openWith` beside `preview` would get the refusal worded for
  // `open`.
  if ((target.refusal = refuse_open_with_conflicts(args, fields, preview))) return target;
  if ((target.refusal = refuse_open_with_preview(wants_open(args, fields), preview))) return target;
  // A preview skips all path work and leaves target.path empty, which is why finish_mesh_export
  // answers a preview before it gets to the write.
  if (!preview) {
    const std::string path_text = fields.path.read(args);
    if ((target.refusal = refuse_bad_path(path_text, settings.extension_key))) return target;
    if (wants_open(args, fields)) {
      // Both opening checks work on the path text, because the file need not exist yet. They run
      // before the write so that a bad request leaves nothing on disk.
      if ((target.refusal = check_openable_path(path_text, settings.openable))) return target;
      if ((target.refusal = check_open_with_listed(args, fields, path_text))) return target;
    }
    if ((target.refusal = refuse_missing_output_folder(path_text, "export"))) return target;
    target.path = fs::path(path_text);
  }
  ResolvedBodies resolved = resolve_export_bodies(fields.bodies.find(args), *slot.document, "export",
                                                  settings.format_label, settings.mesh_bodies);
  // This optional is usually empty, in which case the target is complete and its bodies are ready
  // to use.
  target.refusal = std::move(resolved.refusal);
  target.bodies = std::move(resolved.bodies);
  return target;
}

// Looks up the bodies, then requires an exact representation of each, or a mesh when `mesh_bodies`
// is set. The first unsuitable body in list order is the one refused. `verb` and `format_label`
// only shape the messages.
ResolvedBodies resolve_export_bodies(const json* given, const doc::Document& document, std::string_view verb,
                                     std::string_view format_label, bool mesh_bodies) {
  using namespace export_frame_detail;
  ResolvedBodies resolved = resolve_body_ids(given, document);
  if (resolved.refusal) return resolved;
  for (const doc::Body* body : resolved.bodies) {
    // With `mesh_bodies` false a "mesh" body is refused; with it true, "mesh" passes but a
    // "subdiv" or "field" body is still refused.
    if (body->representation == "brep" || (mesh_bodies && body->representation == "mesh")) continue;
    resolved.refusal = refuse_not_exact(*body, not_exact_all, {{"verb", verb}});
    return resolved;
  }
  // Reached only when no body was unsuitable, so an empty list gets its own refusal instead of
  // passing on to a writer with nothing to write.
  if (resolved.bodies.empty()) resolved.refusal = Outcome::failure(no_bodies, {{"verb", verb}, {"format", format_label}});
  return resolved;
}

std::optional<Outcome> check_wire_bodies(const ExportBodies& bodies, std::string_view format_label) {
  using namespace export_frame_detail;
  // One body with faces is enough: a solid exported beside a wire passes, and only a list made
  // wholly of faceless bodies is refused. The empty test protects front() below, since any_of is
  // false for an empty list.
  if (bodies.empty() || std::any_of(bodies.begin(), bodies.end(), [](const doc::Body* body) { return has_faces(*body); })) {
    return std::nullopt;
  }
  return invalid_argument_for_entity(bodies.front()->id, wire_body, wire_body_hint, {{"format", format_label}});
}

std::vector<kernel::Shape> exact_export_shapes(const ExportBodies& bodies) {
  std::vector<kernel::Shape> shapes;
  shapes.reserve(bodies.size());
  for (const doc::Body* body : bodies) {
    const kernel::Solid* solid = body->find_brep_solid();
    // A body without an exact solid still gets a slot, holding an empty shape. Skipping it would
    // shift later shapes against their bodies and names.
    shapes.push_back(solid ? solid->shape : kernel::Shape());
  }
  return shapes;
}

// Starts from the exact shapes and overwrites the slots of bodies that hold triangles. On a
// refusal the shapes may be only partly filled, so they must not be passed to a writer.
ExportShapes collect_export_shapes(const ExportBodies& bodies) {
  using namespace export_frame_detail;
  ExportShapes collected;
  collected.shapes = exact_export_shapes(bodies);
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    const mesh::Triangles* triangles = bodies[i]->mesh_triangles();
    if (!triangles) continue;
    // Declared inside the loop so that each mesh body starts with a fresh error.
    kernel::KernelError error;
    const std::shared_ptr<kernel::KeptMeshBodyShape>& kept = bodies[i]->mesh_shape.kept;
    // The shape comes through the body's kept holder when there is one; otherwise it is made from
    // the triangles for this export alone.
    collected.shapes[i] = kept ? kept->get(*triangles, error) : kernel::mesh_body_shape(*triangles, error);
    if (error.reports_failure()) {
      collected.refusal = Outcome::failure(
          body_unwritable, {{"body", bodies[i]->id}, {"reason", kernel::kernel_error_message(error)}}, {bodies[i]->id});
      return collected;
    }
  }
  return collected;
}

// Names keep body order and duplicates, because the writer pairs them with shapes by index.
std::vector<std::string> export_body_names(const ExportBodies& bodies) {
  std::vector<std::string> names;
  for (const doc::Body* body : bodies) names.push_back(body->name);
  return names;
}

json export_body_ids(const ExportBodies& bodies) {
  json ids = json::array();
  for (const doc::Body* body : bodies) ids.push_back(body->id);
  return ids;
}

Outcome refuse_export_kernel_error(const kernel::KernelError& error) {
  using namespace export_frame_detail;
  return refuse_kernel_error_with(error, ErrorCode::kernel_op_failed, writer_refused_hint, {});
}

// The counts are taken from the file the writer really built, so they are exact. The bytes
// themselves are measured and go no further.
Outcome preview_export_reply(const kernel::MeshFile& file, const ExportBodies& bodies) {
  json result = {{"preview", true},
                 {"triangles", file.triangles},
                 {"bytes", file.bytes.size()},
                 {"bodyIds", export_body_ids(bodies)}};
  add_watertight_fields(result, file, bodies);
  return Outcome::success(std::move(result));
}

// On failure the refusal is returned and `written_to` is left untouched, so callers read it only
// after checking `ok`.
Outcome write_export_file(const std::filesystem::path& target, const std::string& bytes, json result,
                          std::filesystem::path& written_to) {
  files::AtomicWriteOptions options;
  options.attempts = 6;
  options.first_retry_delay_ms = 20;
  options.rescue = true;
  const files::AtomicWriteResult written = files::atomic_write(target, bytes, options);
  if (written.status == files::AtomicWriteResult::failed) return write_failure_refusal(written, "sync", "export");
  // Reports the path the writer returned rather than `target`, since a rescue copy lands beside
  // the target under another path. `message` is added only when the writer has something to say.
  result["path"] = path_to_utf8(written.path);
  if (!written.message.empty()) result["message"] = written.message;
  written_to = written.path;
  return Outcome::success(std::move(result));
}

Outcome write_export(const std::filesystem::path& target, const std::string& bytes, const ExportBodies& bodies,
                     const json& args, const ExportCommonFields& fields) {
  std::filesystem::path written;
  Outcome outcome =
      write_export_file(target, bytes, {{"bytes", bytes.size()}, {"bodyIds", export_body_ids(bodies)}}, written);
  // Runs after the bytes are on disk and only adds to the reply; it does not turn the finished
  // export into a failure.
  if (outcome.ok) open_after_export(outcome.result, args, fields, written);
  return outcome;
}

// Gathers everything a mesh writer needs. The cheaper argument and body checks come before shapes
// are collected, and the size estimate comes last because it works on those shapes.
MeshExportInput read_mesh_export(Context& context, const ExportCommonFields& fields, const ExportMeshFields& mesh,
                                 const ExportSettings& settings, bool wire_check,
                                 std::optional<Outcome> (*check_bodies)(const ExportBodies&)) {
  MeshExportInput input;
  input.preview = mesh.preview.read(context.args);
  input.target = read_export_arguments(context, fields, settings, input.preview);
  // Moving out of a filled optional leaves it filled, so after a refusal input.target.refusal
  // still tests true but its content has been moved away. Callers should read input.refusal.
  if ((input.refusal = std::move(input.target.refusal))) return input;
  const ExportBodies& bodies = input.target.bodies;
  if (wire_check && (input.refusal = check_wire_bodies(bodies, settings.format_label))) return input;
  // `check_bodies` may be null, which is the default; a command passes one only for rules of its
  // own format.
  if (check_bodies && (input.refusal = check_bodies(bodies))) return input;
  ExportShapes collected = collect_export_shapes(bodies);
  input.refusal = std::move(collected.refusal);
  input.shapes = std::move(collected.shapes);
  // The estimate runs only when every shape was collected. Its tolerance is the same argument the
  // writer receives later, so estimate and file describe the same mesh.
  if (!input.refusal) {
    input.refusal = export_frame_detail::check_export_size(bodies, input.shapes, mesh.tolerance.read(context.args));
  }
  return input;
}

Outcome finish_mesh_export(const kernel::MeshFile& file, const kernel::KernelError& error,
                           const MeshExportInput& input, const json& args, const ExportCommonFields& fields) {
  const ExportTarget& target = input.target;
  // The error is tested before `file` is used, for previews too, so a preview reports the same
  // writer failure as a real export.
  if (error.reports_failure()) return refuse_export_kernel_error(error);
  if (input.preview) return preview_export_reply(file, target.bodies);
  Outcome written = write_export(target.path, file.bytes, target.bodies, args, fields);
  if (!written.ok) return written;
  // write_export builds its own reply with bytes, ids and path, so the mesh fields are added
  // afterwards, and only on success.
  written.result["triangles"] = file.triangles;
  add_watertight_fields(written.result, file, target.bodies);
  return written;
}

// `writer` is a plain function pointer called once, and only when reading gave no refusal. It
// reports failure through `error`, which finish_mesh_export examines.
Outcome export_named_meshes(Context& context, const ExportCommonFields& fields, const ExportMeshFields& mesh,
                            const ExportSettings& settings, bool wire_check, NamedMeshWriter writer) {
  const json& args = context.args;
  const MeshExportInput input = read_mesh_export(context, fields, mesh, settings, wire_check);
  if (input.refusal) return *input.refusal;
  kernel::KernelError error;
  const kernel::MeshFile file =
      writer(input.shapes, export_body_names(input.target.bodies), mesh.tolerance.read(args), error);
  return finish_mesh_export(file, error, input, args, fields);
}

// Translates the writer's indices into body ids: for bodies A and B, an index list holding 1 gives
// watertight false and the id of B.
void add_watertight_fields(json& result, const kernel::MeshFile& file, const ExportBodies& bodies) {
  json open = json::array();
  for (std::uint64_t index : file.not_watertight) {
    // An index beyond the list is skipped rather than read out of bounds.
    if (index < bodies.size()) open.push_back(bodies[index]->id);
  }
  // Must come before the next statement, which moves `open` away.
  result["watertight"] = open.empty();
  result["notWatertightBodyIds"] = std::move(open);
}

}  // namespace kelvo::bus
