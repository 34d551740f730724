// The two handler bodies of the imports, their argument fields, and the refusals they share.
#include <memory>

#include "base/base64.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/record_lookups.hpp"
#include "bus/command/refusals.hpp"
#include "document/recipe_json.hpp"
#include "document_frame/document_file.hpp"
#include "document_frame/exact_reads_ahead.hpp"
#include "document_frame/file_arguments.hpp"
#include "import_commands.hpp"
#include "document/body.hpp"
#include "document/body_steps.hpp"
#include "document/construction_steps.hpp"
#include "document/document.hpp"
#include "kelvo/entity_id.hpp"
#include "kelvo/messages.hpp"
#include "bus/command/kernel_error_json.hpp"
#include "mesh/solid.hpp"
#include "modelling/new_body_reply.hpp"

namespace kelvo::bus {

namespace import_shared_detail {

// Turns a file's bytes into document content along two routes. import_exact_bodies checks the
// arguments, reads the source and gathers an ExactImport, which put_in_import adds as bodies,
// either at once or when a read running elsewhere is done. import_reference_mesh reads and scales
// triangles within the call and adds one mesh, or stops at a report for a preview. Both check the
// document and the arguments before touching the file, and send kernel failures through
// import_failure_refusal. A path import is recorded with the file's bytes in place of the path.
constexpr Refusal tolerance_without_heal{
    ErrorCode::invalid_argument, "import.healtolerance_means_something_heal",
    "healTolerance only means something with heal true.",
    "Send heal true as well, or drop healTolerance and import the file as it is."};
constexpr Refusal bodies_not_added{
    ErrorCode::kernel_op_failed, "import.imported_bodies_added_document",
    "The imported bodies could not be added to this document.",
    "Try again; if it persists the document is in a state this build cannot extend."};
constexpr Refusal scale_not_positive{ErrorCode::invalid_argument, "import.scale_must_greater_zero",
                                     "scale must be greater than zero.",
                                     "Send 1 for a file already in millimetres, or 25.4 for one written in inches."};
constexpr Refusal too_large_to_keep{
    ErrorCode::invalid_argument, "import.file_too_large_to_keep",
    "That file is {size} bytes. A document keeps the bytes of what it imported, so that it opens without the file, "
    "and keeps at most {limit} of them in one import.",
    "Split the model into smaller files, or export it from the program that made it at a coarser tolerance."};
constexpr MessageTemplate no_solid{"import_file.no_solid", "That file contains no solid geometry."};
// This hint and the two below belong to the three healing states that import_failure_refusal
// switches on: healing cannot help, has not been tried, or ran and was not enough.
constexpr MessageTemplate irrelevant_hint{
    "import_file.irrelevant.hint",
    "Check the file opens in another CAD package. Healing does not address this one, so sending heal true would not "
    "change the answer."};
constexpr MessageTemplate untried_hint{
    "import_file.untried.hint",
    "Import the same file again with heal true - Kelvo will sew the surfaces or repair the solid, and the reply says "
    "healed when it did."};
constexpr MessageTemplate insufficient_hint{
    "import_file.insufficient.hint",
    "Healing already ran, so switching it on again changes nothing. Send a larger healTolerance - but no larger than "
    "the smallest feature you need to keep - or repair the file in the application that produced it."};

// In millimetres. The healTolerance description quotes the same figure as text, so the two must
// change together.
constexpr double default_heal_tolerance = 0.01;
// The bytes travel as base64 in the document's records, a third larger; kept to half of what a
// document file may hold, a saved document with an import in it still opens.
constexpr std::size_t kept_import_cap = kMaxDocumentFileBytes / 2 / 4 * 3;

// The source read, or the refusal: the import bytes must fit in the document that keeps them.
std::optional<Outcome> read_kept_source(json& args, const ImportFormat& format, ImportSource& source) {
  if (std::optional<Outcome> refused =
          read_import_source(args, format.accepted.front(), format.accepted, format.name, source)) {
    return refused;
  }
  // Compares raw bytes with a cap already reduced for base64. With a document limit of 800 bytes
  // the cap would be 800 / 2 / 4 * 3 = 300, and 300 raw bytes encode to 400, half the limit. A
  // file of exactly the cap passes.
  if (source.fileBytes.size() <= kept_import_cap) return std::nullopt;
  return Outcome::failure(too_large_to_keep, {{"size", source.fileBytes.size()}, {"limit", kept_import_cap}});
}

// Returns a copy, so the property outlives a schema that was passed in as a temporary. The lookup
// throws if the schema has no such property.
json source_property(const json& properties, const char* name) { return properties.at(name); }

// Zero itself is excluded, not only negative numbers. The scale passes 1.0 as fallback;
// healTolerance passes none and is looked up with find, because sending it without heal is refused
// and its absence therefore has to be visible.
json exclusive_positive(std::string description, std::optional<double> fallback) {
  json schema = {{"type", "number"}, {"exclusiveMinimum", 0}, {"description", std::move(description)}};
  if (fallback) schema["default"] = *fallback;
  return schema;
}

// The record of a path import: the file's bytes travel in place of its path, so that a saved
// document rebuilds without the file.
json exact_record(const json& args, const ImportSource& source, bool heal, const ExactImportFields& fields) {
  // Built up from nothing rather than copied from args, so path and group stay out of it and heal
  // appears only when true. record_with_content, used for meshes, works the other way round and
  // edits a copy.
  json recorded = {{"content", base64url_encode(source.fileBytes)}};
  if (!source.sourceName.empty()) recorded["name"] = source.sourceName;
  if (heal) {
    recorded["heal"] = true;
    // Written only if the caller sent one. A missing tolerance stays missing, and heal_options
    // fills in the default again when the record is run.
    if (const std::optional<double> tolerance = fields.heal_tolerance.find(args)) recorded["healTolerance"] = *tolerance;
  }
  if (const json* occurrence = fields.occurrence.find(args)) recorded["occurrence"] = *occurrence;
  return recorded;
}

// A single solid takes the plain source name; several are numbered from 1 in file order, so
// "bracket" with three solids gives "bracket (1)" to "bracket (3)". An empty source name stays
// empty however many solids there are.
std::string body_name(const std::string& source_name, std::size_t position, std::size_t count) {
  if (source_name.empty() || count == 1) return source_name;
  return source_name + " (" + std::to_string(position + 1) + ")";
}

// The word must be given in lower case, since only the bytes are folded. The caller guarantees
// that at + word.size() stays within bytes; nothing here checks it. Folding covers ASCII letters
// alone and so does not depend on the locale.
bool equals_ignoring_case(std::string_view bytes, std::size_t at, std::string_view word) {
  for (std::size_t k = 0; k < word.size(); ++k) {
    char c = bytes[at + k];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[k]) return false;
  }
  return true;
}

// An exact import as its handler found it, to go into the document once its file is read.
struct ExactImport {
  std::string command;  // "import.step"
  // Half of the key for finding a finished read; it has to equal the format name that
  // ExactImportFields::reads_ahead hands out.
  std::string format;
  kernel::HealOptions options;
  ExactReader reader = nullptr;
  std::string source_name;
  // Taken while the handler runs. Its feature number is set only in put_in_import, from the
  // document as it stands by then.
  doc::EditStep step;
  // Set only when a path was sent, because only then do the recorded arguments have to differ from
  // the ones received.
  std::optional<json> record;
  std::uint64_t occurrence = 0;
};

// The file's solids, as new bodies under one feature and one undo step: read ahead, or read now.
Outcome put_in_import(Context& context, ExactImport& import, const std::string& bytes) {
  kernel::KernelError error;
  kernel::ImportedSolids read;
  // A read made earlier is used only if format, bytes and healing options agree; otherwise the
  // file is read here. Both ways report through the same error, so the one check below covers
  // them.
  if (const ExactReadAhead* ahead = read_ahead(import.format, bytes, import.options)) {
    read = ahead->solids(error);
  } else {
    read = import.reader(bytes, import.options, error);
  }
  if (error.reports_failure()) return import_failure_refusal(error);
  // A file can be read without an error and still hold no solid. That is given the same form of
  // refusal as a failed read, and nothing has been added to the document yet.
  if (read.solids.empty()) {
    error.set(no_solid);
    return import_failure_refusal(error);
  }
  // The document is looked up again rather than carried over from the handler, because this
  // function may run after a wait.
  DocumentSlot& slot = context.document_slot();
  if (!slot.document) return refuse_no_document_short();
  doc::Document& document = *slot.document;
  // Taken once, before the loop, so that all the bodies and the step itself carry the same feature
  // number.
  const std::uint64_t feature = document.next_entity_number();
  doc::StepChanges changes;
  const std::size_t count = read.solids.size();
  for (std::size_t i = 0; i < count; ++i) {
    doc::ResultBody made;
    made.shape_text = "import";
    // Has to come before the solid is moved into made.shape below, since the labels are read from
    // that same solid.
    made.face_names = read.solids[i].face_labels;
    made.name = body_name(import.source_name, i, count);
    made.shape = std::make_shared<const kernel::Solid>(std::move(read.solids[i]));
    made.feature_number = feature;
    made.occurrence = import.occurrence;
    changes.new_bodies.push_back(std::move(made));
  }
  doc::EditStep step = import.step;
  step.feature_number = feature;
  // All the bodies go in through a single call, which is what makes the whole file one undo step
  // however many solids it holds.
  const doc::AppliedChanges applied = document.apply_step_changes(std::move(changes), std::move(step));
  if (!applied.ok) return Outcome::failure(bodies_not_added, json::object(), {});
  json skipped = json::array();
  for (const kernel::SkippedSolid& solid : read.skipped) skipped.push_back({{"entity", solid.entity}, {"reason", solid.reason}});
  // Kept apart from the reply because the replay notice below reuses exactly these counts, with
  // the command and the name added.
  json counted = {{"solidsInFile", read.solids_in_file}, {"solidsSkipped", read.solids_skipped}, {"skipped", skipped}};
  json result = counted;
  result["healed"] = read.healed;
  Outcome outcome = added_bodies_reply(document, applied.new_body_ids, feature, std::move(result));
  if (import.record) outcome.recordedArgs = *import.record;
  // A document whose recipe holds this import says, when opened, what its file left out.
  if (read.solids_skipped > 0) {
    counted["command"] = import.command;
    if (!import.source_name.empty()) counted["name"] = import.source_name;
    outcome.replayNotice = std::move(counted);
  }
  return outcome;
}

}  // namespace import_shared_detail

// A part 60 mm across that was written in inches holds 2.36, and 2.36 * 25.4 gives about 59.9,
// which is how a caller can tell from a preview that 25.4 is the scale to send.
const char* const unitless_scale_description =
    "Multiply every coordinate by this to turn the file's numbers into millimetres. Neither STL nor OBJ records a "
    "unit, so nobody can work this out from the file - 1 means the file is already in millimetres and 25.4 means it "
    "was written in inches. Ask for a preview first if you do not know: the size it reports is what tells you which.";

// The wording and limits of path and content come from import_source_schema, so they are
// maintained there; only the name's description is set by the kind of import.
ImportSourceFields::ImportSourceFields(const ImportFormat& format, std::string_view name_description)
    : path("path", import_shared_detail::source_property(
                       import_source_schema(format.name, format.extension_text, name_description), "path")),
      content("content", import_shared_detail::source_property(
                             import_source_schema(format.name, format.extension_text, name_description), "content")),
      name("name", std::string(name_description)) {}

// Shared by STEP and IGES, so a change to a description or limit here shows up in the schema of
// both commands.
ExactImportFields::ExactImportFields(const ImportFormat& format)
    : source(format,
             "What to call the imported bodies and the timeline step. Defaults to the file's own name; a content "
             "import has none, so send one to get a readable timeline."),
      heal("heal",
           "Repair the file's geometry if - and only if - importing it without repair fails. Surfaces that do not quite "
           "meet are sewn into a solid, and a solid whose shape is not valid is fixed. A file that imports without "
           "healing is untouched by this, so it is safe to leave on; the reply says healed when it ran. A refusal this "
           "would have fixed says so without being read as English: its details carry healing untried, and healing "
           "insufficient once it has run and not helped.",
           false),
      heal_tolerance("healTolerance",
                     import_shared_detail::exclusive_positive(
                         "The largest gap healing may close, in millimetres. Defaults to 0.01. Send a larger value for "
                         "a file healing refused, but no larger than the smallest feature you need to keep - healing "
                         "cannot tell a gap from a slot. Only valid with heal true.",
                         std::nullopt),
                     false),
      occurrence("occurrence", occurrence_schema()),
      group("group", group_schema()) {}

// The scale description is passed in by the format, while the default of 1.0 is fixed here; at
// that value import_reference_mesh leaves the coordinates as they were read.
MeshImportFields::MeshImportFields(const ImportFormat& format, std::string scale_description)
    : source(format,
             "What to call the reference mesh and the timeline step. Defaults to the file's own name; a content import "
             "has none, so send one to get a readable browser row."),
      scale("scale", import_shared_detail::exclusive_positive(std::move(scale_description), 1.0), false),
      preview("preview",
              "Read the file and report what importing it would produce - triangle count, vertex count and bounding "
              "box, at the scale sent - without adding anything to the document. This is how the unit question gets "
              "asked: a part 60 mm across is millimetres and the same part reported as 2.36 was written in inches. "
              "path or content is still required, because a preview reads the file."),
      group("group", group_schema()) {}

// Reshapes the general kernel refusal for imports: the code becomes import_failed, the entity list
// is emptied, and the hint follows from the healing state. The message is left as
// refuse_kernel_error made it. Details are replaced as a whole, and only if something was gathered
// here.
Outcome import_failure_refusal(const kernel::KernelError& error) {
  using namespace import_shared_detail;
  Outcome outcome = refuse_kernel_error(error);
  Error& refusal = outcome.error;
  refusal.code = ErrorCode::import_failed;
  refusal.entities.clear();
  const MessageTemplate* hint = nullptr;
  json details = json::object();
  switch (error.healing) {
    // This state adds a hint but no healing entry in details, so a caller reading the details sees
    // "untried", "insufficient" or nothing.
    case kernel::KernelError::healing_none: hint = &irrelevant_hint; break;
    case kernel::KernelError::healing_untried:
      hint = &untried_hint;
      details["healing"] = "untried";
      break;
    case kernel::KernelError::healing_insufficient:
      hint = &insufficient_hint;
      details["healing"] = "insufficient";
      break;
    default: break;
  }
  // Text and mark are cleared together, so that neither survives from the general refusal when no
  // hint is chosen, and are then set from the same rendered text.
  refusal.hint.clear();
  refusal.hintMark.reset();
  if (hint) {
    refusal.hint = render_message(hint->text, json::object());
    refusal.hintMark = TemplateMark{std::string(hint->id), refusal.hint};
  }
  if (error.invalid_body) {
    const kernel::FaceCheckCount& body = *error.invalid_body;
    details["invalidBody"] = {{"index", body.index},
                              {"total", body.total},
                              {"faces", body.faces},
                              {"affectedFaces", body.affected},
                              {"invalidBodies", body.failing}};
  }
  if (!details.empty()) refusal.details = std::move(details);
  return outcome;
}

// The tolerance sent counts only with heal true: heal true and 0.05 gives {0.05, true}, while heal
// false and 0.05 gives {0.01, false}. The handler refuses that second combination itself, since
// this method would drop the number silently.
kernel::HealOptions ExactImportFields::heal_options(const json& args) const {
  const bool healed = heal.read(args);
  const std::optional<double> tolerance = heal_tolerance.find(args);
  return {healed && tolerance ? *tolerance : import_shared_detail::default_heal_tolerance, healed};
}

// Goes through heal_options as the handler does, so that the options described here equal the ones
// later used to look for the finished read. It refuses nothing; a bad combination of arguments is
// left to the handler. A path import has no content to pass on.
std::optional<FileReadAhead> ExactImportFields::reads_ahead(const json& args, const ImportFormat& format) const {
  const kernel::HealOptions options = heal_options(args);
  return FileReadAhead{.format = format.name, .content = source.content.find(args), .heal = options.heal,
                     .heal_tolerance = options.tolerance};
}

// Runs in three stages: refuse what can be refused from the arguments, read the source and collect
// everything the bodies will need, then choose when put_in_import runs. After the last stage
// begins, the work may continue outside this call, so it must not depend on locals of this
// function unless the call waits.
Outcome import_exact_bodies(Context& context, const ImportFormat& format, const ExactImportFields& fields,
                            ExactReader reader) {
  using namespace import_shared_detail;
  DocumentSlot& slot = context.document_slot();
  if (!slot.document) return refuse_no_document_short();
  const json& args = context.args;
  if (std::optional<Outcome> refused = check_import_source(args, format.name)) return std::move(*refused);
  const kernel::HealOptions options = fields.heal_options(args);
  const bool heal = options.heal;
  if (!heal && fields.heal_tolerance.find(args)) return Outcome::failure(tolerance_without_heal);
  Resolved placement = resolve_occurrence_argument(context);
  if (placement.refusal) return std::move(*placement.refusal);
  ImportSource source;
  // Placed after the argument checks, so a wrong option or placement is refused without loading
  // the file. It receives context.args as mutable, and args above refers to the same object, so
  // the later lookups see whatever it holds afterwards.
  if (std::optional<Outcome> refused = read_kept_source(context.args, format, source)) return std::move(*refused);

  // What the bodies go in with is taken now; they go in once the file is read, on the thread that
  // read it, into the document as it then stands, which no other command changes meanwhile.
  ExactImport import;
  import.command = context.running_command_name();
  import.format = std::string(format.name);
  import.options = options;
  import.reader = reader;
  import.source_name = source.sourceName;
  import.step = context.step<doc::EditStep>(source.sourceName.empty() ? "Import" : "Import " + source.sourceName);
  import.step.group.clear();  // an import is always an undo step of its own
  // These describe the step and hold the byte count instead of the bytes. They are separate from
  // import.record, which carries the full content for rebuilding. Both must be made before the
  // bytes are moved out of source below.
  json recorded_args = {{"bytes", source.fileBytes.size()}};
  if (!source.sourceName.empty()) recorded_args["name"] = source.sourceName;
  if (const json* path = fields.source.path.find(args)) recorded_args["path"] = *path;
  if (const json* occurrence = fields.occurrence.find(args)) recorded_args["occurrence"] = *occurrence;
  import.step.args = doc::recorded(std::move(recorded_args));
  if (fields.source.path.present(args)) import.record = exact_record(args, source, heal, fields);
  import.occurrence = placement.handle.value;
  // The label for the read is the path if one was sent, else the source name. It is copied into a
  // string of its own, because path only points into the arguments.
  const json* path = fields.source.path.find(args);
  std::string named = path && path->is_string() ? path->get<std::string>() : source.sourceName;
  // Read now, where a caller cannot be answered later or a read ahead holds the file; else once
  // the copy has read it: forked and waited for on the document's road, so that the bytes, their
  // read and their record cost the command thread nothing; or forked from the command thread, for
  // a caller that is not on a road.
  auto reads = ExactReadsAhead::of(import.format, std::move(source.fileBytes), options);
  // The bytes have just been moved out of source, so source.fileBytes is not to be used from here
  // on. This reference lasts only as long as reads keeps the bytes.
  const std::string& bytes = reads->first().bytes;
  if ((!context.finish && !context.road) || read_ahead(import.format, bytes, options)) {
    return put_in_import(context, import, bytes);
  }
  if (context.road) {
    // This lambda borrows import and bytes from the current frame, so it has to run before this
    // function returns. The one further down may run later and therefore owns what it uses.
    return after_reads_on_road(context, *reads, std::move(named),
                               [&](Context& here) { return put_in_import(here, import, bytes); });
  }
  // Capturing reads keeps the bytes alive until the lambda runs, and they are fetched through it
  // again instead of through the local reference. It is mutable because put_in_import takes the
  // import as a non-const reference.
  return after_reads_ahead(context, reads, std::move(named),
                           [reads, import = std::move(import)](Context& later) mutable {
                             return put_in_import(later, import, reads->first().bytes);
                           });
}

// Unlike the exact route, everything happens inside this call: read, scale, report, and add unless
// it is a preview.
Outcome import_reference_mesh(Context& context, const ImportFormat& format, const MeshImportFields& fields,
                              MeshReader reader) {
  using namespace import_shared_detail;
  DocumentSlot& slot = context.document_slot();
  if (!slot.document) return refuse_no_document_short();
  const json& args = context.args;
  if (std::optional<Outcome> refused = check_import_source(args, format.name)) return std::move(*refused);
  const double scale = fields.scale.read(args);
  // Written as a negated comparison so that a NaN is refused too, which scale <= 0 would let
  // through.
  if (!(scale > 0)) return Outcome::failure(scale_not_positive);
  ImportSource source;
  if (std::optional<Outcome> refused = read_kept_source(context.args, format, source)) return std::move(*refused);

  kernel::KernelError error;
  kernel::ImportedMesh mesh = reader(source.fileBytes, error);
  // The reach check is given the scale while the coordinates are still the file's own, so a mesh
  // it turns down is refused before anything is multiplied.
  if (error.reports_failure() || !kernel::mesh_within_reach(mesh, scale, format.name, error)) {
    return import_failure_refusal(error);
  }
  // Indices come three to a triangle and positions three to a vertex: a cube with 36 indices and
  // 24 position values counts as 12 triangles and 8 vertices.
  const std::uint64_t triangles = mesh.indices.size() / 3;
  const std::uint64_t vertices = mesh.positions.size() / 3;
  // Left empty for other formats, so that an STL reply reports skippedFacets even when it is 0 and
  // an OBJ reply does not have the key.
  std::optional<std::uint64_t> skipped;
  if (format.tag == "stl") {
    const std::uint64_t facets = stl_facet_count(source.fileBytes);
    // With 12 facets in the file and 10 triangles read, 2 were skipped. The comparison guards the
    // unsigned subtraction, which would wrap to a huge number when the count comes out lower, as
    // when stl_facet_count returns 0.
    skipped = facets > triangles ? facets - triangles : 0;
  }
  if (scale != 1.0) {
    for (double& coordinate : mesh.positions) coordinate *= scale;
  }
  // The box is scaled from the reader's own bounds instead of being measured again. Because scale
  // is positive, min and max keep their order.
  const Box box{{mesh.min.x * scale, mesh.min.y * scale, mesh.min.z * scale},
                {mesh.max.x * scale, mesh.max.y * scale, mesh.max.z * scale}};

  json reply = {{"triangles", triangles}, {"vertices", vertices}, {"boundingBox", bounding_box_json(box)}};
  if (skipped) reply["skippedFacets"] = *skipped;
  if (format.tag == "obj") reply["skippedFaces"] = mesh.skipped_faces;
  // Leaves before the document is changed but after the read and the reach check, so a file that a
  // real import would refuse there is refused in a preview as well.
  if (fields.preview.read(args)) {
    reply["preview"] = true;
    return Outcome::success(std::move(reply));
  }

  doc::ReferenceDraft draft = context.step<doc::ReferenceDraft>();
  draft.group.clear();  // an import is always an undo step of its own
  draft.format = std::string(format.tag);
  // Whether it passes through itself is left unknown: the check costs more than the read, and a
  // mesh that is only viewed, measured or exported never needs it. The first boolean on a body
  // made from it works the answer out and keeps it on that body.
  draft.self_intersection = mesh::SelfIntersection::unknown;
  // Empties the mesh, which is why the counts and the box were taken above.
  draft.positions = std::move(mesh.positions);
  draft.triangles = std::move(mesh.indices);
  draft.bounds_min = box.min;
  draft.bounds_max = box.max;
  // Positions and bounds already include this factor, so applying it to them again would scale the
  // mesh twice.
  draft.scale = scale;
  draft.name = source.sourceName;
  doc::Document& document = *slot.document;
  const std::uint64_t number = document.add_reference_mesh(std::move(draft));
  const std::string id = doc::format_entity_id(doc::make_entity_id(doc::EntityKind::reference_mesh, number));
  // Read back from the document so that the reply gives the name as stored; the source name stands
  // in if the lookup finds nothing.
  const doc::ReferenceMesh* added = document.find(doc::parse_number<doc::ReferenceMeshNumber>(id));
  reply["meshId"] = id;
  reply["name"] = added ? added->name : source.sourceName;

  Outcome outcome = Outcome::success(std::move(reply), {Event{"geometry.changed", json::object()}});
  if (fields.source.path.present(args)) outcome.recordedArgs = record_with_content(args, source);
  return outcome;
}

// Starts from a copy of the arguments, so scale and the rest survive and only the source changes:
// a path with scale 25.4 becomes content with scale 25.4. The name is overwritten by the one the
// source was read under, if it has one, because the path it could be taken from is gone.
json record_with_content(const json& args, const ImportSource& source) {
  json recorded = args;
  recorded.erase("path");
  recorded["content"] = base64url_encode(source.fileBytes);
  if (!source.sourceName.empty()) recorded["name"] = source.sourceName;
  return recorded;
}

// Counts the facets the file claims, including those the reader left out. It tries three things in
// order: a binary layout whose length fits its count exactly, the endfacet words of a text file,
// and last a binary count followed by extra bytes. It returns 0 when none applies.
std::uint64_t stl_facet_count(std::string_view bytes) {
  using namespace import_shared_detail;
  const std::uint64_t n = bytes.size();
  std::uint64_t header = 0;
  if (n >= 84) {
    // The count is a little-endian 32-bit number at bytes 80 to 83, so the loop starts at the
    // highest byte: 0C 00 00 00 gives 12. The cast to unsigned char keeps bytes above 127 from
    // being sign-extended.
    for (int k = 3; k >= 0; --k) header = (header << 8) | static_cast<unsigned char>(bytes[80 + k]);
  }
  // Each binary facet takes 50 bytes after the 84 of header and count, so 12 facets make exactly
  // 684 bytes. This is tested before the text search, as binary data could contain the word by
  // chance. The product is formed in 64 bits and cannot overflow.
  if (n >= 84 && n == 84 + 50 * header) return header;
  if (n >= 8) {
    constexpr std::string_view word = "endfacet";
    std::uint64_t lines = 0;
    for (std::size_t at = 0; at + word.size() <= bytes.size();) {
      if (equals_ignoring_case(bytes, at, word)) {
        ++lines;
        at += word.size();
      } else {
        ++at;
      }
    }
    if (lines > 0) return lines;
  }
  // Reached when no endfacet was found. A count of 12 is accepted for a file longer than 684
  // bytes, and the rest is ignored; for a shorter file the count cannot be true and 0 is returned.
  return n >= 84 && 84 + 50 * header < n ? header : 0;
}

// The hint comes from the caller, so each command can suggest its own next step, while the message
// and code stay the same. The id goes into the message and also into the entity list.
Outcome refuse_unknown_reference_mesh(const std::string& id, const MessageTemplate& hint) {
  using namespace import_shared_detail;
  return Outcome::failure(make_error_with_entities(ErrorCode::unknown_entity, unknown_reference_mesh_message, hint,
                                                   {{"id", id}}, {id}));
}

}  // namespace kelvo::bus
