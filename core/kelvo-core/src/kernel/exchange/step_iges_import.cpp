/*
 * Turns the bytes of a STEP or IGES file into solids, with the translator run in a forked copy of
 * the process. The calling side makes only the cheap checks and forks; the copy looks the text
 * over, translates it, heals the roots and packs either the solids or a refusal into one byte
 * string. ExactRead::take waits for that string and unpacks it, or turns the way the copy died
 * into a refusal. Packing and unpacking share one layout and one table of refusals, so a change to
 * either side needs the same change on the other. read_step and read_iges are the begin and the
 * take in one call.
 */
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BinTools.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepClass3d_SolidClassifier.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <IGESControl_Controller.hxx>
#include <IGESControl_Reader.hxx>
#include <STEPControl_Controller.hxx>
#include <STEPControl_Reader.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Shell.hxx>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <istream>
#include <sstream>
#include <type_traits>

#include "base/platform.hpp"
#include "base/process.hpp"
#include "exchange/exchange_guard.hpp"
#include "exchange/face_health.hpp"
#include "exchange/import_healing.hpp"
#include "exchange/writer_document.hpp"
#include "kernel/exchange_scratch.hpp"
#include "kelvo/model_reach.hpp"
#include "kernel/kernel.hpp"
#include "shape/shape_impl.hpp"
#include "shape/stop_progress.hpp"

namespace kelvo::kernel {

namespace {

// Set on the calling side before a copy is forked, as are the healing tolerance and staging
// refusals, so none of these three needs a place in kAnswerable.
constexpr MessageTemplate kFileEmpty{"kernel.nothing_import_file_empty",
                                     "There is nothing to import — the file is empty"};
constexpr MessageTemplate kHealingTolerance{
    "kernel.healing_tolerance_must_greater_zero",
    "The healing tolerance must be a number greater than zero — it is the largest gap, in millimetres, that "
    "healing may close"};
// The cases of `status` are the words status_name returns; a word that is no case here, such as
// "unnamed", falls to `other`.
constexpr MessageTemplate kNotReadAsFormat{
    "kernel.file_not_read_as_format",
    "That file could not be read as {format} — {status, select, void {the file is empty or contains no {format} "
    "data} error {the file is not {format}, or its syntax is damaged} fail {the {format} reader failed while "
    "parsing the file} stop {the {format} reader stopped before it finished reading the file} done {} other {the "
    "{format} reader refused for a reason it did not name}}"};
constexpr MessageTemplate kStepNoGeometry{
    "kernel.step_file_contains_no_kelvo_import",
    "That STEP file contains no geometry Kelvo can import — it may hold only annotations or assembly structure"};
constexpr MessageTemplate kIgesNoGeometry{
    "kernel.iges_file_contains_no_kelvo_import",
    "That IGES file contains no geometry Kelvo can import — it may hold only annotations, dimensions or drawing "
    "views"};
constexpr MessageTemplate kIgesNotStaged{
    "kernel.kelvo_not_stage_iges_file_reading",
    "Kelvo could not stage that IGES file for reading — the scratch folder in its data folder is full or not "
    "writable"};
constexpr MessageTemplate kSurfacesOnly{
    "kernel.format_file_no_solid_bodies_surfaces_only",
    "That {format} file has no solid bodies in it — it contains surfaces only, so import it again with healing "
    "switched on to sew the surfaces into a solid"};
constexpr MessageTemplate kNotSewn{
    "kernel.format_file_surfaces_not_sewn_healing_tolerance",
    "That {format} file's surfaces could not be sewn into a solid at the healing tolerance you sent — try a "
    "larger one, or check the file for missing faces"};
constexpr MessageTemplate kImportBodyNotValid{
    "kernel.import_body_not_valid_solid",
    "Body {index} of {total} in that {format} file is not a valid solid ({affected, plural, one {# of its {faces, "
    "plural, one {# face} other {# faces}} fails the geometry check} other {# of its {faces, plural, one {# face} "
    "other {# faces}} fail the geometry check}}{others, select, none {} fine {, and {others_fine, plural, one {the "
    "other body is fine} other {the other # bodies are fine}}} other {, and {more, plural, one {# more of the "
    "{total} bodies fails the same check} other {# more of the {total} bodies fail the same check}}}}), so "
    "importing it would give you a part that later operations refuse — import it again with healing switched "
    "on, or repair that body in the application that produced it"};
constexpr MessageTemplate kImportBodyNotRepaired{
    "kernel.import_body_not_repaired_healing_tolerance",
    "Body {index} of {total} in that {format} file could not be repaired at the healing tolerance you sent "
    "({affected, plural, one {# of its {faces, plural, one {# face} other {# faces}} still fails the geometry "
    "check} other {# of its {faces, plural, one {# face} other {# faces}} still fail the geometry check}}{others, "
    "select, none {} fine {, and {others_fine, plural, one {the other body is fine} other {the other # bodies are "
    "fine}}} other {, and {more, plural, one {# more of the {total} bodies still fails the same check} other {# "
    "more of the {total} bodies still fail the same check}}}}) — try a larger one, or repair that body in the "
    "application that produced it"};

constexpr MessageTemplate kNestedTooDeeply{
    "kernel.format_file_nests_too_deeply",
    "That {format} file nests its lists more than {limit} deep — too deep to read"};

constexpr MessageTemplate kUndefinedReferences{
    "kernel.step_file_refers_entities_never_defines",
    "That STEP file refers to {count} entities it never defines, more than the {limit} a damaged file is read with — "
    "too damaged to read"};
constexpr MessageTemplate kEntitiesNestedTooDeeply{
    "kernel.iges_file_nests_entities_too_deeply",
    "That IGES file nests its entities more than {limit} deep, or inside themselves — too deep to read"};

constexpr MessageTemplate kNumberNotFinite{
    "kernel.step_file_number_not_finite",
    "That STEP file's entity {entity} holds {number}, which is no finite number — too damaged to read"};
constexpr MessageTemplate kListTooLong{
    "kernel.step_file_list_too_long",
    "That STEP file's entity {entity} holds a list of {count} items, more than the {limit} any shape needs — too "
    "long to read"};
constexpr MessageTemplate kTooManyCoordinates{
    "kernel.step_file_point_too_many_coordinates",
    "That STEP file's entity {entity} gives a point or direction {count} coordinates, where one has at most "
    "{limit} — too damaged to read"};
constexpr MessageTemplate kReferenceLoop{
    "kernel.step_file_entity_refers_itself",
    "That STEP file's entity {entity} refers back to itself{count, plural, one {} other { through a loop of # "
    "entities}} — a loop of references that cannot be read"};
constexpr MessageTemplate kIgesNumberNotFinite{
    "kernel.iges_file_number_not_finite",
    "That IGES file's {entity} holds {number}, which is no finite number — too damaged to read"};
constexpr MessageTemplate kIgesCountPastParameters{
    "kernel.iges_file_count_past_parameters",
    "That IGES file's {entity} gives a count of {count} where its parameters hold at most {limit} — too damaged to "
    "read"};
constexpr MessageTemplate kIgesStringTooLong{
    "kernel.iges_file_string_too_long",
    "That IGES file's {entity} holds a string of {count} characters, more than the {limit} any name or note needs — "
    "too long to read"};
// `problem` is the word iges_trouble leaves in the trouble's `other` field, so the case names here
// and the words there have to agree; a word with no case is told as a value not written as a
// string.
constexpr MessageTemplate kIgesGlobalField{
    "kernel.iges_global_section_unreadable",
    "That IGES file's global section cannot be read at field {field} ({name}): {problem, select, runs_on {its "
    "string is declared {declared} characters long, but no field ends there} past_end {its string is declared "
    "{declared} characters long, past the end of the section} bad_unit {\"{value}\" names no unit} not_number "
    "{\"{value}\" is no number} not_integer {\"{value}\" is no whole number} not_finite {\"{value}\" is no "
    "finite number} scale {the model is drawn at a scale of {value}, and a model is read only at its full size, "
    "1} no_unit {it is empty, so the file gives no unit} disagree {the unit name \"{value}\" is another unit "
    "than field 14 (the unit flag), {flag}, names} not_positive {a resolution of {value} is none, as a resolution is "
    "above 0} negative {a largest coordinate of {value} is below 0} missing {the section ends after field "
    "{declared}, before the unit is given} other {\"{value}\" is not written as a string}} — the file would be read "
    "by a guess at what it means there, so it is not read"};
constexpr MessageTemplate kIgesLinesPastSection{
    "kernel.iges_file_lines_past_section",
    "That IGES file's {entity} claims parameter lines {first} to {last}, where its parameter section holds {lines} — "
    "too damaged to read"};
constexpr MessageTemplate kIgesNumberSplit{
    "kernel.iges_file_number_split_across_lines",
    "That IGES file's {entity} breaks a number across its parameter lines {line} and {next} (lines {file_line} and "
    "{file_next} of the file), \"{number}\" ending the one and \"{rest}\" beginning the other, where a number is "
    "written whole on one line — the reader would take it for two, so the file is not read"};
constexpr MessageTemplate kIgesTransformPastDirectory{
    "kernel.iges_file_transform_past_directory",
    "That IGES file's {entity} names directory line {line} for its transformation matrix, past the {lines} lines "
    "its directory holds — the reader would leave it where it is drawn, so the file is not read"};
constexpr MessageTemplate kIgesSingularTransform{
    "kernel.iges_file_transform_singular",
    "That IGES file's {entity}, which places its {other}, is singular — it flattens what it places to nothing, so "
    "the file is not read"};
constexpr MessageTemplate kIgesTransformNotMatrix{
    "kernel.iges_file_transform_not_matrix",
    "That IGES file's {entity} names {named} for its transformation matrix, where only a transformation matrix "
    "(type 124) places an entity — the reader would leave it where it is drawn, so the file is not read"};
constexpr MessageTemplate kIgesChainedTransform{
    "kernel.iges_file_transform_chained",
    "That IGES file's {entity} is placed by the {matrix}, which is itself placed by the {next} — the reader applies "
    "only the first matrix of such a chain to anything but a solid, so the file is not read"};
constexpr MessageTemplate kIgesLinesOverlap{
    "kernel.iges_file_lines_claimed_twice",
    "That IGES file's {entity} claims parameter line {line}, which its {other} claims already — too damaged to read"};
constexpr MessageTemplate kEverySolidSkipped{
    "kernel.format_file_every_solid_skipped",
    "{count, plural, one {The one solid in that {format} file could not be read} other {None of the # solids in that "
    "{format} file could be read}}: {entity} was skipped ({reason}){more, select, none {} other {, and {others, "
    "plural, one {# other} other {# others}} with it}} — nothing usable is left to import"};
constexpr MessageTemplate kSolidNotFinite{
    "kernel.import_solid_not_finite",
    "The solid {entity} in that {format} file is no finite solid — it encloses no volume — so importing it would "
    "give you a part that later operations refuse; repair it in the application that produced it"};
// Set from two places: refuse_step_text before the translation, and bodies_read after it for
// undefined_context. Both hand over all five arguments, with "none" or 0 where a case has no use
// for one.
constexpr MessageTemplate kStepLengthUnit{
    "kernel.step_file_length_unit_unreadable",
    "That STEP file {problem, select, missing {gives no length unit in its unit context {entity}} no_context "
    "{gives its shapes in no unit context, so it says nothing of their unit} prefix {gives its length unit "
    "{entity} the prefix {value}, which is no SI prefix} not_length {gives as its length unit {entity} the SI unit "
    "{value}, which measures no length} empty {gives a length unit {entity} that names no unit} other {gives its "
    "length unit {entity} as {value} times another, where a unit is only a positive multiple of one} not_unit_context "
    "{gives the shapes of its representation {entity} in {value}, a {second}, where they are given in a unit "
    "context} two_lengths {lists two length units, {value} and "
    "{second}, in its unit context {entity}, so which one its lengths are in is not said} undefined_context {gives the "
    "shapes of its representation {entity} in {value}, which it never defines, so it says nothing of their unit} "
    "conversion_chain {gives "
    "its length unit {entity} as a conversion through more than {count} other units} conversion_of_no_length "
    "{gives its length unit {entity} as a multiple of {value}, which is no length unit}} — its lengths would be "
    "read at a guessed scale, so it is not read"};
constexpr MessageTemplate kStepMappedSurfaces{
    "kernel.step_file_mapped_surfaces_misplaced",
    "That STEP file's mapped item {entity} places surfaces by {target}{type, select, none {} other {, a {type}}}, "
    "{why} — they would come in at another size or in another place, so the file is not read"};
// The case names come from the table in refuse_step_text. Its "list_not_open" has no case of its
// own and is told by `other`.
constexpr MessageTemplate kStepStatementUnread{
    "kernel.step_file_statement_unread",
    "That STEP file's statement at line {line} ({entity}) is not one ISO 10303-21 writes: {problem, select, "
    "unclosed_string {a string opened there is never closed} unclosed_comment {a comment opened there is never "
    "closed} string_runs_on {a string opened there ends where its parameter does not, so a quote is missing or one "
    "too many} not_an_instance {\"{text}\" is no instance, which begins with # and its number, nothing between "
    "them, and then =} list_left_open {it ends with a list still open} other {it closes a list it never opened}} — "
    "the reader would pass over it and what it holds, so the file is not read"};
constexpr MessageTemplate kStepLowerCase{
    "kernel.step_file_word_lower_case",
    "That STEP file writes \"{word}\" ({entity}, line {line}) in lower case, where ISO 10303-21 writes keywords, "
    "enumerations and the E of an exponent in capitals — it is no ISO 10303-21 text, and the reader takes a word "
    "written so for another or for none, so it is not read"};
constexpr MessageTemplate kIgesNoGlobalSection{
    "kernel.iges_file_no_global_section",
    "That IGES file has no global section, so it says nothing of its unit — its lengths would be read at a guessed "
    "scale, so it is not read"};
// This refusal and the four after it are set by ExactRead::take from the way the copy ended. They
// never travel in an answer and so stand outside kAnswerable.
constexpr MessageTemplate kReaderOutOfTime{
    "kernel.format_reader_stopped_processor_time",
    "The {format} reader was stopped after {seconds} seconds of processor time on that file, more than a file its "
    "size needs — the file is damaged in a way that keeps the reader from finishing"};
constexpr MessageTemplate kReaderHeld{
    "kernel.format_reader_stopped_answering",
    "The {format} reader stopped answering while it read that file and was stopped after {seconds} seconds — try "
    "the import again"};
constexpr MessageTemplate kReaderStopped{
    "kernel.format_reader_stopped_before_read",
    "The {format} reader was stopped before it had read that file — nothing was imported"};
constexpr MessageTemplate kReaderFailed{
    "kernel.format_reader_failed_on_file",
    "The {format} reader failed on that file and was stopped — the file is damaged in a way Kelvo's checks did not "
    "catch"};
constexpr MessageTemplate kReaderNotStarted{
    "kernel.format_reader_not_started",
    "Kelvo could not start a reader for that {format} file apart from itself — the system has no room for another "
    "process just now"};

// Tolerance handed to the classifier in sew_into_solids when it asks on which side of a shell the
// point at infinity lies.
constexpr double kInsideOutTolerance = 1e-7;

// The checks every reader makes before its translator sees the bytes.
bool refuse_before_reading(std::string_view bytes, const HealOptions& options, KernelError& error) {
  // True means refused, with the error set; the caller then forks nothing.
  if (bytes.empty()) {
    error.set(kFileEmpty);
    return true;
  }
  // The tolerance counts only when healing is on. NaN, infinity, zero and negative values are
  // refused; zero could not pass for a tolerance later on either, since solids_of_roots takes it
  // to mean that nothing is sewn.
  if (options.heal && !(std::isfinite(options.tolerance) && options.tolerance > 0.0)) {
    error.kind = KernelError::Kind::invalid_argument;
    error.set(kHealingTolerance);
    return true;
  }
  return false;
}

// Words a reader's status as a refusal. refuse_step_text also uses it with IFSelect_RetError for
// unsound labels, so those read like any damaged syntax.
void refuse_status(IFSelect_ReturnStatus status, std::string_view format, KernelError& error) {
  error.set(kNotReadAsFormat, {{"format", std::string(format)}, {"status", std::string(status_name(status))}});
}

// The reader's transferred roots in order, after it has read a file; empty when none came out.
template <class Reader>
std::vector<TopoDS_Shape> transferred_roots(Reader& reader) {
  // Nothing is added until the whole transfer has passed the test below, so a transfer that was
  // stopped halfway gives no roots at all rather than part of a file.
  std::vector<TopoDS_Shape> roots;
  BoundedOperation bound("the file's translation");
  if (reader.TransferRoots(bound.range()) < 1 || bound.stopped() || reader.NbShapes() < 1) return roots;
  // Open CASCADE numbers its shapes from 1 up to and including NbShapes.
  for (Standard_Integer i = 1; i <= reader.NbShapes(); ++i) roots.push_back(reader.Shape(i));
  return roots;
}

// What both readers do once the file is read: its roots transferred and healed into bodies.
template <class Reader>
ImportedSolids bodies_read(Reader& reader, IFSelect_ReturnStatus status, std::string_view format,
                           const MessageTemplate& no_geometry, std::vector<FileSolid> in_file,
                           HealOptions options, KernelError& error) {
  // Only RetDone goes on. RetVoid, an empty file to the reader, is refused here too, with its own
  // words from status_name.
  if (status != IFSelect_RetDone) {
    refuse_status(status, format, error);
    return {};
  }
  // The roots come before everything below: the placing of the IGES solids works on them, and the
  // census reads what the transfer left in the reader's work session.
  std::vector<TopoDS_Shape> roots = transferred_roots(reader);
  std::optional<SolidCensus::Unbounded> placed_far;
  if constexpr (std::is_same_v<Reader, IGESControl_Reader>) placed_far = place_iges_solids(reader.WS(), roots, in_file);
  // Read after the transfer: which of the file's solids the translator skipped, and why.
  SolidCensus census = census_of_solids(reader.WS(), in_file);
  // Serves the wording alone: with it set, the refusal says that the vertex lies there as its
  // transformation matrix places it.
  bool placed = false;  // the far solid is far only where its matrices put it
  // What the census found itself comes first; the solid found by placing is taken only where the
  // census has none.
  if (!census.unbounded && placed_far) {
    census.unbounded = placed_far;
    placed = true;
  }
  // The text checks word the other unit troubles before the translation; this one comes from the
  // census. The argument values not used by undefined_context are still filled in.
  if (census.unit_unknown) {
    error.set(kStepLengthUnit, {{"problem", "undefined_context"},
                                {"entity", "#" + std::to_string(census.unit_unknown->representation)},
                                {"value", "#" + std::to_string(census.unit_unknown->context)},
                                {"second", "none"},
                                {"count", std::uint64_t{0}}});
    return {};
  }
  // Asked before the test for empty roots, so that a file whose solids were all skipped names the
  // first of them instead of claiming to hold no geometry. The test for more than 0 keeps a file
  // of surfaces, with 0 held and 0 skipped, from getting here, where front() would have nothing to
  // return.
  if (census.held > 0 && census.skipped_count == census.held) {
    const SkippedSolid& first = census.skipped.front();
    // With 3 solids held and 3 skipped, `count` is 3 and `others` is 2, and the message names the
    // first and adds "and 2 others with it". With 1 held, `more` is "none" and that part is left
    // out.
    error.set(kEverySolidSkipped, {{"count", census.held},
                                   {"format", std::string(format)},
                                   {"entity", first.entity},
                                   {"reason", first.reason},
                                   {"more", census.held > 1 ? "some" : "none"},
                                   {"others", census.held - 1}});
    return {};
  }
  if (roots.empty()) {
    error.set(no_geometry);
    return {};
  }
  // Solids that fail the geometry check end here with the error set, so the search for unbounded
  // solids below sees only bodies that passed it.
  ImportedSolids read = heal_imported_shapes(roots, options, format, error);
  if (error.reports_failure()) return read;
  // Valid to the geometry check, and still no solid any later operation can work on: each as it
  // comes in, placed, its file's unit applied. A file of surfaces names no solid entity, and a solid
  // the file places elsewhere than its entity draws it is found only here: these are named by their
  // place.
  for (std::size_t i = 0; !census.unbounded && i < read.solids.size(); ++i) {
    // The loop ends at the first body found, and does not start when the census or the placing
    // already found one. Bodies are counted from 1 in the name: the second of three is "body 2 of
    // 3", and the "body " at its front is what the wording below looks for.
    census.unbounded = unbounded_solid(occt_shape(read.solids[i].shape),
                                       "body " + std::to_string(i + 1) + " of " + std::to_string(read.solids.size()));
  }
  if (census.unbounded) {
    const SolidCensus::Unbounded& found = *census.unbounded;
    error.kind = KernelError::Kind::result_invalid;
    // Two refusals share this path: a solid with a vertex beyond the model's reach, told with its
    // coordinates, and a solid that encloses no finite volume, told by its name alone.
    if (found.far) {
      // "body 2 of 3"; "solid at directory line 1 (type 186)"; "#12 MANIFOLD_SOLID_BREP".
      const std::string of = found.entity.starts_with("body ") ? found.entity
                             : format == "IGES"                ? "the " + found.entity
                                                               : "the solid " + found.entity;
      error.set(kPastModelReach, {{"format", std::string(format)},
                                  {"where", "a vertex of " + of + (placed ? ", as its transformation matrix places it," : "")},
                                  {"x", found.at[0]},
                                  {"y", found.at[1]},
                                  {"z", found.at[2]},
                                  {"limit", kModelReach}});
    } else {
      error.set(kSolidNotFinite, {{"format", std::string(format)}, {"entity", found.entity}});
    }
    return {};
  }
  // The counts are filled in only on success. A file that lost some of its solids is still
  // imported, and these tell the caller how many were left out and why.
  read.solids_in_file = census.held;
  read.solids_skipped = census.skipped_count;
  read.skipped = std::move(census.skipped);
  return read;
}

// A tolerance of 0 collects the solids the roots already hold; a positive one sews each root
// first. Each root is sewn by itself, so faces spread over several roots do not meet here;
// heal_imported_shapes gathers them into one compound for that.
std::vector<TopoDS_Shape> solids_of_roots(const std::vector<TopoDS_Shape>& roots, double sewing_tolerance) {
  std::vector<TopoDS_Shape> solids;
  for (const TopoDS_Shape& root : roots) solids_of(sewing_tolerance > 0.0 ? sew_into_solids(root, sewing_tolerance) : root, solids);
  return solids;
}


// The refusals a reader run apart answers with, by their place here: a refusal travels as its
// place and its arguments, and is set again from the same template on this side.
// The looks before the translator run in the copy too, so their refusals travel as well.
constexpr std::array<const MessageTemplate*, 34> kAnswerable = {
    &kNotReadAsFormat,     &kStepNoGeometry,        &kIgesNoGeometry,         &kSurfacesOnly,
    &kNotSewn,             &kImportBodyNotValid,    &kImportBodyNotRepaired,  &kRefusedImport,
    &kNestedTooDeeply,     &kUndefinedReferences,   &kEntitiesNestedTooDeeply, &kNumberNotFinite,
    &kListTooLong,         &kTooManyCoordinates,    &kReferenceLoop,          &kIgesNumberNotFinite,
    &kIgesCountPastParameters, &kIgesStringTooLong, &kIgesLinesPastSection,   &kIgesLinesOverlap,
    &kEverySolidSkipped, &kIgesGlobalField,   &kSolidNotFinite,         &kStepLengthUnit,
    &kIgesNoGlobalSection, &kStepStatementUnread, &kStepLowerCase, &kIgesNumberSplit,
    &kIgesTransformPastDirectory, &kIgesSingularTransform, &kPastModelReach, &kIgesTransformNotMatrix,
    &kIgesChainedTransform, &kStepMappedSurfaces};

// Opens every answer that is not empty. ExactRead::take decodes nothing that does not begin with
// these 13 bytes.
constexpr std::string_view kAnswerMark = "kelvo-read 1\n";

// Writes eight bytes, lowest first, whatever the value: 258 becomes 02 01 and six zero bytes.
// AnswerReader::number puts them together in the same order.
void put_number(std::string& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}
// The length goes first, so a text may hold any byte, a line break or a zero included, without
// ending early.
void put_text(std::string& out, std::string_view text) {
  put_number(out, text.size());
  out.append(text);
}

// What a reader run apart answers: its solids in the kernel's binary shape form, or its refusal.
// Empty when the refusal is none this side can set again.
std::string answer_of(const ImportedSolids& read, const KernelError& error) {
  // After the mark comes 'S' for solids or 'R' for a refusal. The fields that follow have no names
  // or separators: take_solids and take_refusal must read them in exactly this order.
  std::string out(kAnswerMark);
  if (!error.reports_failure()) {
    // The fields are the healed flag, the two counts of solids, the number of skipped solids named
    // and a pair of texts for each. take_solids refuses an answer that names more than
    // kMostSkippedSolidsNamed.
    out.push_back('S');
    out.push_back(read.healed ? 1 : 0);
    put_number(out, read.solids_in_file);
    put_number(out, read.solids_skipped);
    put_number(out, read.skipped.size());
    for (const SkippedSolid& skipped : read.skipped) {
      put_text(out, skipped.entity);
      put_text(out, skipped.reason);
    }
    // All solids go into one compound, so a single write carries them all and the shapes two of
    // them share are stored once. It comes last and without a length, since the reading side takes
    // all that is left as shape data.
    BRep_Builder builder;
    TopoDS_Compound solids;
    builder.MakeCompound(solids);
    for (const Solid& solid : read.solids) builder.Add(solids, occt_shape(solid.shape));
    std::ostringstream shapes(std::ios::binary);
    // The two false flags leave out triangulations and their normals, so only the exact geometry
    // travels.
    BinTools::Write(solids, shapes, Standard_False, Standard_False, BinTools_FormatVersion_VERSION_4);
    out += std::move(shapes).str();
    return out;
  }
  // Templates are matched by id, which is what the error keeps as its key.
  const auto place = std::find_if(kAnswerable.begin(), kAnswerable.end(),
                                  [&](const MessageTemplate* known) { return known->id == error.key; });
  // A template missing from the table gives an empty answer, which take reports as kReaderFailed.
  // A refusal newly set inside the copy therefore has to be entered in kAnswerable for its own
  // words to arrive.
  if (place == kAnswerable.end()) return {};
  out.push_back('R');
  // The place travels in one byte, so the table can grow to 256 entries at most. Now
  // kNotReadAsFormat is 0 and kStepMappedSurfaces is 33.
  out.push_back(static_cast<char>(place - kAnswerable.begin()));
  out.push_back(static_cast<char>(error.kind));
  out.push_back(static_cast<char>(error.healing));
  out.push_back(error.invalid_body ? 1 : 0);
  // The five numbers are written even when there is no invalid body, as whatever an empty
  // FaceCheckCount holds. The flag before them says whether they count, and the header keeps one
  // length.
  const FaceCheckCount body = error.invalid_body.value_or(FaceCheckCount{});
  for (const std::uint64_t value : {body.index, body.total, body.faces, body.affected, body.failing}) put_number(out, value);
  // take_refusal accepts no more than 64 arguments.
  put_number(out, error.arguments.size());
  for (const MessageArgument& argument : error.arguments) {
    // Each argument is its name, one letter for its type and then the value. The letter lets the
    // other side rebuild the same alternative of the variant, so that plural rules still get a
    // number and not a text.
    put_text(out, argument.name);
    const MessageArgument::Value& value = argument.value;
    if (const auto* text = std::get_if<std::string>(&value)) {
      out.push_back('t');
      put_text(out, *text);
    } else if (const auto* whole = std::get_if<std::uint64_t>(&value)) {
      out.push_back('u');
      put_number(out, *whole);
    } else if (const auto* signed_whole = std::get_if<std::int64_t>(&value)) {
      out.push_back('i');
      // A negative number travels as its two's complement, so -1 is eight bytes of FF, and the
      // cast back in take_refusal gives -1 again.
      put_number(out, static_cast<std::uint64_t>(*signed_whole));
    } else if (const auto* real = std::get_if<double>(&value)) {
      out.push_back('d');
      // The bits themselves travel, so nothing is rounded and infinities and NaN come through as
      // they are.
      put_number(out, std::bit_cast<std::uint64_t>(*real));
    } else if (const auto* flag = std::get_if<bool>(&value)) {
      out.push_back('b');
      out.push_back(*flag ? 1 : 0);
    } else {
      // A value of a type with no letter cannot be rebuilt, so the whole refusal is given up for
      // an empty answer rather than sent with a gap.
      return {};
    }
  }
  return out;
}

// Reads an answer front to back; every read past its end fails the whole answer.
class AnswerReader {
public:
  // Keeps a view and no copy, so the answer's bytes must outlive the reader; in take they belong
  // to the Impl.
  explicit AnswerReader(std::string_view bytes) : bytes_(bytes) {}
  bool failed() const { return failed_; }
  // What is left after the last read. After a failure this is empty, since fail() moves to the
  // end.
  std::string_view rest() const { return bytes_.substr(at_); }
  std::uint8_t byte() {
    // A failed read yields 0. Callers may act on that value only where 0 does no harm, or after
    // asking failed().
    if (at_ >= bytes_.size()) return fail(), 0;
    return static_cast<std::uint8_t>(bytes_[at_++]);
  }
  std::uint64_t number() {
    // `at_` never passes the size, so the subtraction cannot wrap round.
    if (bytes_.size() - at_ < 8) return fail(), 0;
    std::uint64_t value = 0;
    // Each byte is made unsigned before it is shifted, because a plain char may be negative and
    // would then set all the higher bits.
    for (int i = 0; i < 8; ++i) value |= std::uint64_t{static_cast<std::uint8_t>(bytes_[at_++])} << (8 * i);
    return value;
  }
  std::string text() {
    const std::uint64_t size = number();
    // The size is held against what is left, not added to `at_`, so a damaged length near the
    // largest 64-bit value cannot overflow and slip through.
    if (failed_ || size > bytes_.size() - at_) return fail(), std::string();
    std::string value(bytes_.substr(at_, size));
    at_ += size;
    return value;
  }

private:
  // Going to the end makes every later read fail as well, even one small enough to fit in what was
  // left. That is why callers can read a run of fields and ask failed() once.
  void fail() {
    failed_ = true;
    at_ = bytes_.size();
  }
  std::string_view bytes_;
  std::size_t at_ = 0;
  bool failed_ = false;
};

// The refusal the answer carries set on `error`; false when the answer is damaged.
bool take_refusal(AnswerReader& answer, KernelError& error) {
  // The reads follow answer_of field by field. Nothing is tested until the header is through,
  // since a failed read gives zeros and leaves the reader failed.
  const std::uint8_t place = answer.byte();
  const std::uint8_t kind = answer.byte();
  const std::uint8_t healing = answer.byte();
  const bool has_body = answer.byte() != 0;
  FaceCheckCount body;
  body.index = answer.number();
  body.total = answer.number();
  body.faces = answer.number();
  body.affected = answer.number();
  body.failing = answer.number();
  const std::uint64_t count = answer.number();
  // The place is held against the table before it is used as an index below, and the limit on the
  // count keeps a damaged answer from starting a very long loop.
  if (answer.failed() || place >= kAnswerable.size() || count > 64) return false;
  MessageArguments arguments;
  for (std::uint64_t i = 0; i < count && !answer.failed(); ++i) {
    // Taken in a statement of its own, before the type letter and the value, because the order in
    // which a call's arguments are evaluated is not fixed and the bytes must be read in order.
    std::string name = answer.text();
    switch (answer.byte()) {
      case 't': arguments.set(MessageArgument(std::move(name), MessageArgument::Value(answer.text()))); break;
      case 'u': arguments.set(MessageArgument(std::move(name), MessageArgument::Value(answer.number()))); break;
      case 'i':
        arguments.set(MessageArgument(std::move(name), MessageArgument::Value(static_cast<std::int64_t>(answer.number()))));
        break;
      case 'd':
        arguments.set(MessageArgument(std::move(name), MessageArgument::Value(std::bit_cast<double>(answer.number()))));
        break;
      case 'b': arguments.set(MessageArgument(std::move(name), MessageArgument::Value(answer.byte() != 0))); break;
      // Also reached when the answer ends before the letter, as a failed byte() gives 0, which is
      // no letter.
      default: return false;
    }
  }
  if (answer.failed()) return false;
  // The caller's error is not touched until the whole answer has been read, so a damaged one
  // leaves it as it was and take can set kReaderFailed. The reset clears what an earlier failure
  // may have left.
  error = KernelError{};
  error.kind = static_cast<KernelError::Kind>(kind);
  error.healing = healing;
  if (has_body) error.invalid_body = body;
  // The words come from this side's table; only the place and the arguments have travelled.
  error.set(*kAnswerable[place], std::move(arguments));
  return true;
}

// The solids the answer carries; false when the answer is damaged.
bool take_solids(AnswerReader& answer, ImportedSolids& read, KernelError& error) {
  // Held apart until the shapes have been read. On any failure take drops `read`, so a partly
  // filled list of skipped solids goes nowhere.
  const bool healed = answer.byte() != 0;
  read.solids_in_file = answer.number();
  read.solids_skipped = answer.number();
  const std::uint64_t named = answer.number();
  // Bounds the loop below before it starts.
  if (answer.failed() || named > kMostSkippedSolidsNamed) return false;
  for (std::uint64_t i = 0; i < named && !answer.failed(); ++i) {
    SkippedSolid skipped;
    skipped.entity = answer.text();
    skipped.reason = answer.text();
    read.skipped.push_back(std::move(skipped));
  }
  if (answer.failed()) return false;
  const std::string_view shapes = answer.rest();
  // Open CASCADE reports damaged shape data by throwing. The guard turns that into a refusal on
  // `error`, which take then keeps in place of its general one.
  return guarded_exchange(kRefusedImport, error, [&] {
    MemoryBuffer buffer(shapes);
    std::istream in(&buffer);
    TopoDS_Shape compound;
    BinTools::Read(compound, in);
    if (compound.IsNull()) return false;
    // The false flags give the solids as they are stored, without the compound's own orientation
    // and location applied. answer_of made the compound with neither, so each solid comes back as
    // it was added, and in the same order.
    for (TopoDS_Iterator solids(compound, Standard_False, Standard_False); solids.More(); solids.Next()) {
      read.solids.push_back(wrap_shape(solids.Value()));
    }
    read.healed = healed;
    return true;
  });
}

// Processor seconds a reader run apart is given: far more than a sound file of the size takes to
// read (about a second a megabyte, its check included), twice that when it may also sew and repair.
std::chrono::seconds apart_read_seconds(std::size_t bytes, bool heal) {
  // Rounds up to whole mebibytes: one byte counts as 1, and a mebibyte and a half as 2.
  const std::uint64_t megabytes = (bytes + (1u << 20) - 1) >> 20;
  // Healing doubles the whole sum, the base included.
  return std::chrono::seconds((kApartReadBaseSeconds + kApartReadSecondsPerMegabyte * megabytes) * (heal ? 2 : 1));
}

// A reader run apart that stands still this long waits for a lock another thread of the core held
// at its fork, and is forked again, a few times: a sound read, the file's own staging included,
// never goes so long without the processor but on a machine far past its memory.
constexpr std::chrono::milliseconds kApartReadStall{2000};
constexpr int kApartReadForks = 4;

// The bounds of a reader run apart: its processor time, and the wall time that only ends a copy
// waiting without working, a machine busy enough to give a sound read less than a quarter of a
// processor being rare; the stall that ends a copy stuck at a lock sooner; and the memory it may take.
process::CopyBounds apart_read_bounds(std::size_t file_bytes, bool heal) {
  process::CopyBounds bounds;
  bounds.processor = apart_read_seconds(file_bytes, heal);
  // A read given 20 seconds of processor time gets 110 seconds on the clock: four times 20, and 30
  // more. A file that keeps the translator busy therefore meets the processor bound first on any
  // machine that gives it over a quarter of a processor.
  bounds.wall = std::chrono::duration_cast<std::chrono::milliseconds>(bounds.processor * 4 + std::chrono::seconds(30));
  bounds.stall = kApartReadStall;
  bounds.forks = kApartReadForks;
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // Left out in builds with the address or thread sanitizer, whose shadow memory reserves far more
  // address space than such a bound would allow.
  bounds.extra_address_space = apart_read_address_space(file_bytes, platform::physical_memory_bytes());
#endif
  return bounds;
}

}  // namespace

// The file's size says what is wanted, and half the machine's memory caps it, but the result never
// falls below kApartReadBaseBytes. With 8 GiB of memory a very large file gets 4 GiB, unless the
// base is greater. With the memory unknown, given as 0, every file gets exactly the base.
std::uint64_t apart_read_address_space(std::size_t file_bytes, std::uint64_t physical_memory) {
  const std::uint64_t wanted = kApartReadBaseBytes + kApartReadBytesPerFileByte * static_cast<std::uint64_t>(file_bytes);
  // A machine whose memory cannot be read is taken for a small one.
  const std::uint64_t share = physical_memory > 0 ? physical_memory / 2 : kApartReadBaseBytes;
  return std::min(wanted, std::max(share, kApartReadBaseBytes));
}

// A read run in a forked copy of the core under a processor-time bound, its solids or its refusal
// handed back: whatever the translator does on a file no check foresaw (a fault, a loop, memory
// without end) ends the copy, not the core, which answers for it with a refusal of its own.
struct ExactRead::Impl {
  // An owned string, as the refusals that name the format are set long after begin_apart and its
  // view have gone.
  std::string format;
  process::CopyBounds bounds;
  // Made before the copy, so that it is removed on every way out, the copy's death included.
  ExchangeTempFile staged;
  // Declared after `staged` and so destroyed before it: the copy is gone by the time the file it
  // may be reading is removed.
  std::unique_ptr<process::AnsweringCopy> copy;
  // Filled by wait(); it means nothing while `waited` is false.
  process::CopyAnswer answer;
  // Set when the Impl is made, which begin_apart does just before it forks.
  std::chrono::steady_clock::time_point begun = std::chrono::steady_clock::now();
  // How long the copies ran, from the first fork until the last was reaped.
  std::chrono::steady_clock::duration took{};
  bool waited = false;
};

ExactRead::ExactRead(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here, where Impl is a complete type, because unique_ptr needs that to delete it.
ExactRead::~ExactRead() = default;

// Blocks until the copy has answered or ended. The copy is collected once and further calls return
// at once. `waited` and `answer` have no lock, so wait and take must not run on two threads at the
// same time.
void ExactRead::wait() {
  if (impl_->waited) return;
  impl_->answer = impl_->copy->collect();
  impl_->took = std::chrono::steady_clock::now() - impl_->begun;
  impl_->waited = true;
}

// Asks the copy to end and does not collect it: the answer still comes through wait(), and take
// then reports kReaderStopped if the copy ended that way.
void ExactRead::stop() { impl_->copy->stop(); }

ImportedSolids ExactRead::take(KernelError& error) {
  wait();
  const process::CopyAnswer& answer = impl_->answer;
  const process::CopyBounds& bounds = impl_->bounds;
  const MessageArgument format_argument{"format", impl_->format};
  // Every end but `finished` sets its own refusal and returns no solids, since what a copy wrote
  // before it died may be cut short.
  switch (answer.end) {
    case process::CopyRunEnd::finished: break;
    case process::CopyRunEnd::processor_exhausted:
      // The time told is the bound the copy was given, not a measured one.
      error.set(kReaderOutOfTime, {format_argument, {"seconds", static_cast<std::uint64_t>(bounds.processor.count())}});
      return {};
    case process::CopyRunEnd::stopped:
      error.set(kReaderStopped, {format_argument});
      return {};
    case process::CopyRunEnd::timed_out:
    case process::CopyRunEnd::stalled: {
      // Held by the core (every copy stood still, or one waited past its wall time), not by the file.
      const auto held = answer.end == process::CopyRunEnd::timed_out ? bounds.wall : impl_->took;
      // The cast drops fractions, so a wait of 0.4 seconds would be told as 0; the least told is
      // 1.
      const auto seconds = std::max<std::int64_t>(std::chrono::duration_cast<std::chrono::seconds>(held).count(), 1);
      error.set(kReaderHeld, {format_argument, {"seconds", static_cast<std::uint64_t>(seconds)}});
      return {};
    }
    case process::CopyRunEnd::not_run:
      error.set(kReaderNotStarted, {format_argument});
      return {};
    case process::CopyRunEnd::faulted:
      error.set(kReaderFailed, {format_argument});
      return {};
  }
  AnswerReader reader(answer.bytes);
  ImportedSolids result;
  // compare() takes no more than the answer holds, so an empty or short answer is simply unequal
  // and ends in kReaderFailed.
  const bool marked = answer.bytes.compare(0, kAnswerMark.size(), kAnswerMark) == 0;
  if (marked) {
    // Moves the reader past the mark, which has just been compared.
    for (std::size_t i = 0; i < kAnswerMark.size(); ++i) reader.byte();
    const std::uint8_t outcome = reader.byte();
    // A refusal that was read whole leaves here with its own words. A damaged one returns false
    // and falls through to the end.
    if (outcome == 'R' && take_refusal(reader, error)) return {};
    if (outcome == 'S' && take_solids(reader, result, error)) return result;
    // Only the guard in take_solids can have set an error by here, unless the caller's was set
    // already; its words say more than the general refusal below, so they stay.
    if (error.reports_failure()) return {};
  }
  // Reached by an answer with no mark, an unknown outcome letter or a damaged body.
  error.set(kReaderFailed, {format_argument});
  return {};
}

namespace {

// Forks the copy that runs `read` now; the copy is forked again from the thread that waits for it
// should it stall, so `read` holds what it reads by value, and the caller's bytes (and the scratch
// file) stand until the read is waited for.
std::unique_ptr<ExactRead> begin_apart(std::string_view format, std::size_t file_bytes, bool heal,
                                       ExchangeTempFile staged, std::function<ImportedSolids(KernelError&)> read) {
  // Called before the fork, so that what it sets in this process holds in the copy too.
  quiet_translators();
  auto impl = std::make_unique<ExactRead::Impl>();
  impl->format = std::string(format);
  impl->bounds = apart_read_bounds(file_bytes, heal);
  // The staged file now lives as long as the ExactRead that is returned. For STEP it is empty.
  impl->staged = std::move(staged);
  // Made last: the copy starts here, with the bounds already filled in.
  impl->copy = std::make_unique<process::AnsweringCopy>(
      [read = std::move(read)] {
        // An error of the copy's own. Memory written after a fork is not seen by the parent, so
        // the caller's error could not be set from here and only the returned bytes cross over.
        KernelError refused;
        const ImportedSolids solids = read(refused);
        return answer_of(solids, refused);
      },
      impl->bounds);
  return std::make_unique<ExactRead>(std::move(impl));
}

// The checks of a STEP text's numbers, lists and references, each refused with its own words.
bool refuse_step_trouble(std::string_view bytes, KernelError& error) {
  // step_trouble reports one trouble at a time, so a file with several is refused for the one it
  // returns.
  const StepTrouble trouble = step_trouble(bytes);
  switch (trouble.kind) {
    case StepTrouble::none: return false;
    case StepTrouble::non_finite: error.set(kNumberNotFinite, {{"entity", trouble.entity}, {"number", trouble.number}}); break;
    case StepTrouble::long_list:
      error.set(kListTooLong, {{"entity", trouble.entity}, {"count", trouble.count}, {"limit", trouble.limit}});
      break;
    case StepTrouble::too_many_coordinates:
      error.set(kTooManyCoordinates, {{"entity", trouble.entity}, {"count", trouble.count}, {"limit", trouble.limit}});
      break;
    case StepTrouble::loop: error.set(kReferenceLoop, {{"entity", trouble.entity}, {"count", trouble.count}}); break;
  }
  // Every kind but `none` has left the switch with its message set.
  return true;
}

// The checks of an IGES file's numbers, counts and strings, each refused with its own words.
bool refuse_iges_trouble(std::string_view bytes, KernelError& error, std::vector<IgesPlacedInside>* inside) {
  // `inside` is filled along with the check and is handed on to iges_file_solids once the file has
  // passed.
  const IgesTrouble trouble = iges_trouble(bytes, inside);
  switch (trouble.kind) {
    case IgesTrouble::none: return false;
    case IgesTrouble::non_finite:
      error.set(kIgesNumberNotFinite, {{"entity", trouble.entity}, {"number", trouble.number}});
      break;
    case IgesTrouble::count_past_parameters:
      error.set(kIgesCountPastParameters, {{"entity", trouble.entity}, {"count", trouble.count}, {"limit", trouble.limit}});
      break;
    case IgesTrouble::long_string:
      error.set(kIgesStringTooLong, {{"entity", trouble.entity}, {"count", trouble.count}, {"limit", trouble.limit}});
      break;
    case IgesTrouble::lines_past_section:
      // The trouble's fields mean something else for each kind: here `count` is the first line
      // claimed, `last` the last and `limit` the number of lines the section holds.
      error.set(kIgesLinesPastSection, {{"entity", trouble.entity},
                                        {"first", trouble.count},
                                        {"last", trouble.last},
                                        {"lines", trouble.limit}});
      break;
    case IgesTrouble::overlapping_lines:
      error.set(kIgesLinesOverlap, {{"entity", trouble.entity}, {"line", trouble.count}, {"other", trouble.other}});
      break;
    // The limit told is the constant itself; this kind takes nothing from the trouble's fields.
    case IgesTrouble::nested_too_deep: error.set(kEntitiesNestedTooDeeply, {{"limit", kMaxIgesEntityDepth}}); break;
    case IgesTrouble::global_field:
      // For this kind `count` is the field's number, `entity` its name, `other` the word for the
      // problem, `number` the value as written, `limit` the declared length and `second` the unit
      // flag.
      error.set(kIgesGlobalField, {{"field", trouble.count},
                                   {"name", trouble.entity},
                                   {"problem", trouble.other},
                                   {"value", trouble.number},
                                   {"declared", trouble.limit},
                                   {"flag", trouble.second}});
      break;
    case IgesTrouble::no_global_section: error.set(kIgesNoGlobalSection); break;
    case IgesTrouble::transform_past_directory:
      error.set(kIgesTransformPastDirectory, {{"entity", trouble.entity}, {"line", trouble.count}, {"lines", trouble.limit}});
      break;
    case IgesTrouble::singular_transform:
      error.set(kIgesSingularTransform, {{"entity", trouble.entity}, {"other", trouble.other}});
      break;
    case IgesTrouble::transform_not_matrix:
      error.set(kIgesTransformNotMatrix, {{"entity", trouble.entity}, {"named", trouble.other}});
      break;
    case IgesTrouble::chained_transform:
      error.set(kIgesChainedTransform, {{"entity", trouble.entity}, {"matrix", trouble.other}, {"next", trouble.second}});
      break;
    case IgesTrouble::split_number:
      error.set(kIgesNumberSplit, {{"entity", trouble.entity},
                                   {"number", trouble.number},
                                   {"rest", trouble.second},
                                   {"line", trouble.count},
                                   {"next", trouble.count + 1},
                                   {"file_line", trouble.last},
                                   {"file_next", trouble.last + 1}});
      break;
  }
  return true;
}

}  // namespace

// The index just past the string opening at `at` ('' is a quote inside it); the end when unclosed.
std::size_t past_step_string(std::string_view bytes, std::size_t at) {
  // `at` must stand on the opening quote, which the first step passes over. In 'it''s' starting at
  // 0, the quote at 3 is followed by another at 4, so both are passed, and the quote at 6 closes
  // the string: the result is 7.
  for (++at; at < bytes.size(); ++at) {
    if (bytes[at] != '\'') continue;
    if (at + 1 < bytes.size() && bytes[at + 1] == '\'') {
      ++at;
      continue;
    }
    return at + 1;
  }
  return bytes.size();
}

// Gives back `at` unchanged where no comment begins, which is how callers tell. `at` must lie
// inside the text, and an unclosed comment runs to the end.
std::size_t past_step_comment(std::string_view bytes, std::size_t at) {
  if (bytes[at] != '/' || at + 1 >= bytes.size() || bytes[at + 1] != '*') return at;
  const std::size_t end = bytes.find("*/", at + 2);
  return end == std::string_view::npos ? bytes.size() : end + 2;
}

// The deepest nesting of parentheses in any one statement, those in strings and comments not
// counted: "A((1),(2));" gives 2. refuse_step_text holds it against kMaxStepListDepth before the
// recursive parser sees the text.
std::size_t step_list_depth(std::string_view bytes) {
  std::size_t depth = 0, deepest = 0;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const char c = bytes[at];
    if (const std::size_t past = past_step_comment(bytes, at); past != at) {
      at = past;
      continue;
    }
    if (c == '\'') {
      at = past_step_string(bytes, at);
      continue;
    }
    if (c == '(') deepest = std::max(deepest, ++depth);
    // A closing parenthesis with nothing open is passed over; taking 1 from an unsigned 0 would
    // give a huge depth.
    if (c == ')' && depth > 0) --depth;
    // A statement ends every list it left open.
    if (c == ';') depth = 0;
    ++at;
  }
  return deepest;
}

// False when an entity number is greater than an int holds or when two instances share one.
// `undefined_references` may be null, and then no references are gathered; it is written only when
// the result is true.
bool step_labels_sound(std::string_view bytes, std::uint64_t* undefined_references) {
  std::vector<std::uint32_t> labels, references;
  // True while nothing but blanks has come since the last semicolon. Only there can #12 be the
  // name of an instance; anywhere else it is a reference to one.
  bool statement_start = true;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const char c = bytes[at];
    // Blanks leave `statement_start` as it was, so an instance may begin on a new line or after
    // spaces.
    if (const std::size_t past = skip_blanks(bytes, at); past != at) {
      at = past;
    } else if (c == '\'') {
      // A '#' or a semicolon inside a string is text and must not be taken for a label or the end
      // of a statement.
      at = past_step_string(bytes, at);
      statement_start = false;
    } else if (c == ';') {
      ++at;
      statement_start = true;
    } else if (c == '#') {
      const std::size_t digits = ++at;
      std::uint64_t number = 0;
      for (; at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9'; ++at) {
        number = 10 * number + static_cast<std::uint64_t>(bytes[at] - '0');
        // Tested after each digit, so the 64-bit number cannot overflow however many digits
        // follow. #2147483647 passes and #2147483648 does not. It also makes the casts to 32 bits
        // below lossless.
        if (number > static_cast<std::uint64_t>(INT_MAX)) return false;
      }
      const std::size_t next = skip_blanks(bytes, at);
      // "#12 = ..." at the start of a statement defines 12. A '#' with no digits after it is
      // neither a definition nor a reference.
      if (statement_start && at > digits && next < bytes.size() && bytes[next] == '=') {
        labels.push_back(static_cast<std::uint32_t>(number));
      } else if (at > digits && undefined_references) {
        references.push_back(static_cast<std::uint32_t>(number));
      }
      statement_start = false;
    } else {
      ++at;
      statement_start = false;
    }
  }
  // Sorting brings equal labels side by side for the test below and serves the binary search
  // further down.
  std::sort(labels.begin(), labels.end());
  if (std::adjacent_find(labels.begin(), labels.end()) != labels.end()) return false;
  if (undefined_references) {
    std::sort(references.begin(), references.end());
    // Each missing entity counts once, however often it is referred to: with labels 1 and 2 and
    // references 2, 5, 5 and 7, the count is 2.
    references.erase(std::unique(references.begin(), references.end()), references.end());
    *undefined_references = static_cast<std::uint64_t>(std::count_if(
        references.begin(), references.end(),
        [&](std::uint32_t label) { return !std::binary_search(labels.begin(), labels.end(), label); }));
  }
  return true;
}

// The words are the case names in the `status` selects of the messages for import and export, so a
// word changed here alone would send its case to `other`.
const char* status_name(int status) {
  switch (status) {
    case IFSelect_RetVoid: return "void";
    case IFSelect_RetDone: return "done";
    case IFSelect_RetError: return "error";
    case IFSelect_RetFail: return "fail";
    case IFSelect_RetStop: return "stop";
    default: return "unnamed";
  }
}

// Sews the shape's faces within the tolerance and makes a solid of each closed shell. Shells that
// stay open are kept as shells, so a caller that looks for solids finds none in them.
TopoDS_Shape sew_into_solids(const TopoDS_Shape& shape, double tolerance) {
  // The flags switch on the sewing itself, the analysis of degenerate shapes and the cutting of
  // free edges, and switch off non-manifold sewing, in which more than two faces may share an
  // edge.
  BRepBuilderAPI_Sewing sewing(tolerance, Standard_True, Standard_True, Standard_True, Standard_False);
  sewing.Add(shape);
  run_bounded("the sewing of the file's faces", [&](const Message_ProgressRange& range) { sewing.Perform(range); });
  const TopoDS_Shape sewn = sewing.SewedShape();
  // With nothing sewn the caller gets its own shape back, never a null one.
  if (sewn.IsNull()) return shape;
  BRep_Builder builder;
  TopoDS_Compound gathered;
  builder.MakeCompound(gathered);
  bool any_shell = false;
  for (TopExp_Explorer shells(sewn, TopAbs_SHELL); shells.More(); shells.Next()) {
    any_shell = true;
    const TopoDS_Shell& shell = TopoDS::Shell(shells.Current());
    // A solid made from an open shell would enclose no volume, so the shell goes in as it is.
    if (!BRep_Tool::IsClosed(shell)) {
      builder.Add(gathered, shell);
      continue;
    }
    BRepBuilderAPI_MakeSolid maker(shell);
    if (!maker.IsDone()) {
      builder.Add(gathered, shell);
      continue;
    }
    TopoDS_Shape solid = maker.Solid();
    // A solid made from a shell keeps the way its faces point. If they point inward, the solid is
    // all of space but the body, and the point at infinity lies inside it.
    BRepClass3d_SolidClassifier classifier(solid);
    classifier.PerformInfinitePoint(kInsideOutTolerance);
    // Far away is inside: the shell's faces point in.
    if (classifier.State() == TopAbs_IN) solid.Reverse();
    builder.Add(gathered, solid);
  }
  // Once there is a shell, only what was gathered from shells is returned. Without any, the sewn
  // shape goes back whole.
  return any_shell ? TopoDS_Shape(gathered) : sewn;
}

ImportedSolids heal_imported_shapes(const std::vector<TopoDS_Shape>& roots, HealOptions options,
                                    std::string_view format, KernelError& error) {
  const MessageArgument format_argument{"format", std::string(format)};
  ImportedSolids result;
  // First without sewing. If the roots hold even one solid, the sewing below is not tried,
  // whatever the options say.
  std::vector<TopoDS_Shape> solids = solids_of_roots(roots, 0.0);
  if (solids.empty()) {
    if (!options.heal) {
      // Tells the caller that healing was not tried and may help, as against healing_insufficient,
      // where it was tried and fell short.
      error.healing = KernelError::healing_untried;
      error.set(kSurfacesOnly, {format_argument});
      return {};
    }
    solids = solids_of_roots(roots, options.tolerance);
    // Surface files often carry every face as a root of its own: where no root closes up alone,
    // all of them together may.
    if (solids.empty() && roots.size() > 1) {
      BRep_Builder builder;
      TopoDS_Compound together;
      builder.MakeCompound(together);
      for (const TopoDS_Shape& root : roots) builder.Add(together, root);
      solids = solids_of_roots({together}, options.tolerance);
    }
    if (solids.empty()) {
      error.healing = KernelError::healing_insufficient;
      error.set(kNotSewn, {format_argument});
      return {};
    }
    // Solids that exist only because of the sewing count as healed, even if each then passes the
    // check untouched.
    result.healed = true;
  }
  FaceCheckCount first_failure;
  std::uint64_t failing = 0;
  for (std::size_t i = 0; i < solids.size(); ++i) {
    TopoDS_Shape solid = solids[i];
    // The first flag has the geometry checked along with the topology, and the second keeps the
    // check on one thread.
    BRepCheck_Analyzer analyzer(solid, Standard_True, Standard_False);
    bool valid = analyzer.IsValid();
    // Only a body that fails is repaired; one that is valid as it came is passed on unchanged,
    // with healing on or off.
    if (!valid && options.heal) {
      solid = heal_shape(solid, options.tolerance);
      // The analyzer is set anew on the repaired shape, so that the verdict, and the count of
      // faces below, speak of the same shape.
      analyzer.Init(solid, Standard_True, Standard_False);
      valid = analyzer.IsValid();
      if (valid) result.healed = true;
    }
    if (!valid) {
      // Only the first failing body is described in full; the others are just counted. If bodies 1
      // and 2 of three fail, counted from 0, then index is 1, total 3 and, in the end, failing 2.
      if (failing++ == 0) {
        count_invalid_faces(first_failure, analyzer, solid);
        first_failure.index = i;
        first_failure.total = solids.size();
      }
      continue;
    }
    // Still checked after a failure, so that the count of failing bodies is whole; never kept.
    if (failing == 0) result.solids.push_back(wrap_shape(solid));
  }
  if (failing == 0) return result;
  // Known only once every body has been checked, so it is filled in after the loop.
  first_failure.failing = failing;
  error.healing = options.heal ? KernelError::healing_insufficient : KernelError::healing_untried;
  error.kind = KernelError::Kind::result_invalid;
  error.invalid_body = first_failure;
  MessageArguments arguments = face_check_args(first_failure);
  arguments.set(format_argument);
  error.set(options.heal ? kImportBodyNotRepaired : kImportBodyNotValid, std::move(arguments));
  // One body that fails refuses the whole file: the bodies found valid before it are dropped with
  // `result`.
  return {};
}

ImportedSolids read_step_here(std::string_view bytes, HealOptions options, KernelError& error,
                              const std::vector<StepMappings::Unread>& left_out) {
  return guarded_exchange(kRefusedImport, error, [&] {
    STEPControl_Controller::Init();
    STEPControl_Reader reader;
    MemoryBuffer buffer(bytes);
    std::istream stream(&buffer);
    // The name only labels the stream; no file of that name is opened.
    const IFSelect_ReturnStatus status = reader.ReadStream("kelvo-import.step", stream);
    // Taken from the same text the translator was given, so the entity numbers match those in its
    // session.
    std::vector<FileSolid> in_file = step_file_solids(bytes);
    // Marks the solids under mapped items that cannot be placed as unread, with the reason, for
    // the census in bodies_read. A solid that already has a reason keeps it, so the first mapped
    // item to name it decides.
    for (const StepMappings::Unread& unread : left_out) {
      for (FileSolid& solid : in_file) {
        const bool placed = std::find(unread.solids.begin(), unread.solids.end(), solid.number) != unread.solids.end();
        if (placed && solid.unread.empty()) solid.unread = unread.reason;
      }
    }
    // A bad status is refused in here, so it needs no test of its own above.
    return bodies_read(reader, status, "STEP", kStepNoGeometry, std::move(in_file), options, error);
  });
}

namespace {

// The looks at a STEP text before the translator sees it, each refused with its own words; `read`
// receives the text the translator is to read where it must differ from the file's (see
// step_text_for_translator and step_unit_trouble).
bool refuse_step_text(std::string_view bytes, KernelError& error, std::string& read,
                      std::vector<StepMappings::Unread>& left_out) {
  // What the text is read as comes first: a statement the reader cannot take shifts all that follows.
  const StepTextTrouble text = step_text_trouble(bytes);
  if (text.kind != StepTextTrouble::none) {
    // Indexed by the value of the kind, so the order has to follow the enumerators. The first
    // entry belongs to `none`, which does not get here.
    constexpr const char* kProblems[] = {"",           "unclosed_string", "unclosed_comment", "string_runs_on",
                                         "not_an_instance", "list_left_open", "list_not_open"};
    error.set(kStepStatementUnread,
              {{"line", text.line}, {"entity", text.entity}, {"problem", kProblems[text.kind]}, {"text", text.text}});
    return true;
  }
  // The rest is looked at as the translator is to read it: its comments gone, its instances' names
  // next to their =.
  std::string normal = step_text_for_translator(bytes);
  // May point into `normal`, so `normal` must stay as it is until the last use of the view; it is
  // moved from only at the end.
  const std::string_view view = normal.empty() ? bytes : std::string_view(normal);
  std::uint64_t undefined = 0;
  // Asked with a place for the count, so that one pass over the text finds both bad labels and
  // missing entities.
  if (!step_labels_sound(view, &undefined)) {
    refuse_status(IFSelect_RetError, "STEP", error);
    return true;
  }
  // The translator builds every entity before it finds what their references miss, and a file
  // missing a million takes it seconds and gigabytes to refuse.
  if (undefined > kMostUndefinedStepReferences) {
    error.set(kUndefinedReferences, {{"count", undefined}, {"limit", kMostUndefinedStepReferences}});
    return true;
  }
  // The translator's parser recurses once per level and runs off the stack some tens of
  // thousands deep; real files nest a handful.
  if (step_list_depth(view) > kMaxStepListDepth) {
    error.set(kNestedTooDeeply, {{"format", "STEP"}, {"limit", kMaxStepListDepth}});
    return true;
  }
  if (refuse_step_trouble(view, error)) return true;
  // Found by the first check of all but told only here, so that a graver trouble in the same text
  // is named before it.
  if (text.lower_case) {
    const StepTextTrouble::Word& word = *text.lower_case;
    error.set(kStepLowerCase, {{"word", word.word}, {"entity", word.entity}, {"line", word.line}});
    return true;
  }
  // Besides looking for trouble, this fills `read` when the units have to be written otherwise for
  // the translator.
  const StepUnitTrouble unit = step_unit_trouble(view, &read);
  if (unit.kind != StepUnitTrouble::none) {
    // In the order of the enumerators, as above. "factor" has no case of its own in the message
    // and is told by `other`.
    constexpr const char* kProblems[] = {"",         "missing",          "no_context",  "prefix",
                                         "not_length", "empty",          "factor",      "not_unit_context",
                                         "two_lengths", "conversion_chain", "conversion_of_no_length"};
    error.set(kStepLengthUnit, {{"problem", kProblems[unit.kind]},
                                {"entity", unit.entity},
                                {"value", unit.value},
                                {"second", unit.second.empty() ? std::string("none") : unit.second},
                                {"count", unit.count}});
    return true;
  }
  // Last, what places the mapped items, in the text the translator is to read.
  StepMappings mappings = step_mappings(read.empty() ? view : std::string_view(read));
  for (const StepMappings::Unread& unread : mappings.unread) {
    // A mapped item that misplaces surfaces refuses the whole file. One that does not goes on to
    // `left_out`, and only the solids it places are skipped.
    if (!unread.surfaces) continue;
    error.set(kStepMappedSurfaces, {{"entity", unread.entity},
                                    {"target", unread.target},
                                    {"type", unread.type.empty() ? std::string("none") : unread.type},
                                    {"why", unread.why}});
    return true;
  }
  left_out = std::move(mappings.unread);
  // The latest text wins: the one from the mappings was made from the one the unit check left, and
  // that from the normal one. If all are empty, `read` stays empty and the caller reads the file's
  // own bytes.
  if (!mappings.text.empty()) read = std::move(mappings.text);
  if (read.empty()) read = std::move(normal);
  return false;
}

}  // namespace

// The looks before the translator take time in proportion to the file: they run in the copy with
// the read, beside the thread that began it, and their refusals come back as the read's.
std::unique_ptr<ExactRead> begin_read_step(std::string_view bytes, HealOptions options, KernelError& error) {
  // A null result means that the error is set and nothing was started.
  if (refuse_before_reading(bytes, options, error)) return nullptr;
  // The capture copies the view and not the bytes it points to, so the caller's buffer must
  // outlive the wait.
  return begin_apart("STEP", bytes.size(), options.heal, {}, [bytes, options](KernelError& refused) {
    std::string read;
    std::vector<StepMappings::Unread> left_out;
    // The empty result is not taken for a read without solids: answer_of sees that `refused` is
    // set and sends the refusal instead.
    if (refuse_step_text(bytes, refused, read, left_out)) return ImportedSolids{};
    return read_step_here(read.empty() ? bytes : std::string_view(read), options, refused, left_out);
  });
}

std::unique_ptr<ExactRead> begin_read_iges(std::string_view bytes, HealOptions options, KernelError& error) {
  if (refuse_before_reading(bytes, options, error)) return nullptr;
  // The IGES reader is given a path, while STEP is read from a stream, so the bytes have to lie in
  // a file first. It is written before the fork and is there for each copy.
  ExchangeTempFile staged = write_exchange_temp_file(bytes, ".igs");
  if (!staged) {
    error.set(kIgesNotStaged);
    return nullptr;
  }
  // Copied out before `staged` is moved: the move and the making of the lambda happen in one call,
  // and the lambda cannot take the path from an object that may already be empty.
  const std::filesystem::path path = staged.path();
  return begin_apart("IGES", bytes.size(), options.heal, std::move(staged), [bytes, options, path](KernelError& refused) {
    // The translator follows an entity's contents by recursion and runs off the stack some
    // thousands deep, and reads each entry's lines however many entries claim them.
    std::vector<IgesPlacedInside> inside;
    // These checks look at the bytes in memory, while the translator reads the staged file, which
    // holds the same bytes.
    if (refuse_iges_trouble(bytes, refused, &inside)) return ImportedSolids{};
    // Exceptions from Open CASCADE become kRefusedImport inside the copy and travel back as a
    // refusal with words of its own.
    return guarded_exchange(kRefusedImport, refused, [&] {
      IGESControl_Controller::Init();
      IGESControl_Reader reader;
      const IFSelect_ReturnStatus status = reader.ReadFile(path.c_str());
      return bodies_read(reader, status, "IGES", kIgesNoGeometry, iges_file_solids(bytes, &inside), options, refused);
    });
  });
}

ImportedSolids read_step(std::string_view bytes, HealOptions options, KernelError& error) {
  const std::unique_ptr<ExactRead> read = begin_read_step(bytes, options, error);
  // Without a read the error already says why, and an empty result goes with it.
  return read ? read->take(error) : ImportedSolids{};
}

ImportedSolids read_iges(std::string_view bytes, HealOptions options, KernelError& error) {
  const std::unique_ptr<ExactRead> read = begin_read_iges(bytes, options, error);
  return read ? read->take(error) : ImportedSolids{};
}

}  // namespace kelvo::kernel
