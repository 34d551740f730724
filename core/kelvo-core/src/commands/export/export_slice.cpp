/*
 * Slices a freshly exported 3MF with an installed slicer and, if asked, sends the result to a
 * network printer. Two halves share a SlicePlan: plan_slice checks the request and fills the plan,
 * or refuses with an Outcome; run_slice carries the plan out and reports trouble inside the reply
 * instead. prepare_slice_run comes between them and copies what the run needs out of the session,
 * so that a worker can do the slow half. The 3MF must be on disk before run_slice starts, because
 * the slicer reads it.
 */
#include "export_slice.hpp"

#include <fstream>
#include <system_error>

#include "base/build_info.hpp"
#include "base/desktop_open.hpp"
#include "base/files.hpp"
#include "base/process.hpp"
#include "bus/command/context.hpp"
#include "bus/command/refusals.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_settings.hpp"
#include "document_frame/file_refusals.hpp"
#include "document_frame/path_arguments.hpp"
#include "kelvo/messages.hpp"
#include "print/printer_access.hpp"

namespace kelvo::bus {
namespace export_slice_detail {

namespace fs = std::filesystem;

constexpr MessageTemplate beside_preview{"slice_export.beside_preview", "`slice` was given beside `preview`."};
constexpr MessageTemplate beside_preview_hint{
    "slice_export.beside_preview.hint",
    "A preview writes nothing, so there is no 3MF to slice. Leave preview out to write the 3MF and slice it."};
constexpr MessageTemplate unlisted{"slice_export.unlisted",
                                   "No program this computer lists for .3mf files is \"{slicer}\"."};
// Goes with the unlisted message when the candidate list is empty; there are no names to offer
// then, so unlisted_hint would have nothing to put in its brackets.
constexpr MessageTemplate unlisted_none_hint{
    "slice_export.unlisted.none.hint",
    "This computer lists no program for .3mf files, so there is no slicer Kelvo can run. Install PrusaSlicer, Bambu "
    "Studio or OrcaSlicer, then ask query.open_with again."};
constexpr MessageTemplate unlisted_hint{
    "slice_export.unlisted.hint",
    "Ask query.open_with '{ extension: \"3mf\" }' for the ids it lists ({names}) and send one as slice.slicer."};
constexpr MessageTemplate not_a_slicer{"slice_export.not_a_slicer", "{program} is not a slicer Kelvo knows how to run."};
constexpr MessageTemplate not_a_slicer_hint{
    "slice_export.not_a_slicer.hint",
    "Kelvo slices with PrusaSlicer, Bambu Studio and OrcaSlicer. To open the part in {program} instead, leave slice "
    "out and send its id as openWith."};
// The select picks its wording by the family argument: prusa gives the first branch, any other
// family the second. A template with a select or {slicer} therefore has to be filled through
// slicer_args, which adds both arguments.
constexpr MessageTemplate output_ending{
    "slice_export.output_ending",
    "slice.output must end {family, select, prusa {.gcode or .bgcode} other {.gcode.3mf}} for {slicer}, and "
    "\"{output}\" does not."};
constexpr MessageTemplate output_ending_hint{
    "slice_export.output_ending.hint",
    "{slicer} writes {family, select, prusa {.gcode or .bgcode} other {.gcode.3mf}} files; name the output that way, "
    "or leave it out to write it beside the 3MF."};
constexpr MessageTemplate output_is_input{"slice_export.output_is_input", "slice.output is the 3MF being written."};
constexpr MessageTemplate output_is_input_hint{"slice_export.output_is_input.hint",
                                               "Name a different file for the sliced result."};
// The general hint for a profile that is missing, has the wrong extension, is too big or fails a
// check. {slicer} also occurs inside the second branch, so the name is needed even after the
// family has chosen the wording.
constexpr MessageTemplate profile_source_hint{
    "slice_export.profile_source.hint",
    "{family, select, prusa {In PrusaSlicer, File > Export > Export Config... writes one .ini holding the printer, "
    "print and filament settings you slice with.} other {In {slicer}, export the printer, process and filament "
    "presets you print with - each is a .json.}}"};
constexpr MessageTemplate post_process_hint{
    "slice_export.post_process.hint",
    "Clear its post-processing scripts in {slicer} and export the profile again."};
constexpr MessageTemplate binary_hint{
    "slice_export.binary.hint",
    "Name the output for what the profiles make, or change binary_gcode in PrusaSlicer and export the config again."};
constexpr MessageTemplate profile_missing{"slice_export.profile_missing", "The profile {path} does not exist."};
constexpr MessageTemplate profile_extension{
    "slice_export.profile_extension",
    "{file} is not a .{extension} file, and {slicer} slices with profiles exported as .{extension}."};
constexpr MessageTemplate profile_too_big{"slice_export.profile_too_big",
                                          "{file} is larger than an exported profile ever is (over 4 MB)."};
constexpr MessageTemplate profile_unread{"slice_export.profile_unread", "The profile {path} could not be read."};
constexpr MessageTemplate profile_unread_hint{"slice_export.profile_unread.hint",
                                              "Check the file is not open in another program, then try again."};
constexpr MessageTemplate certificate_yet{
    "printer_send.trusted_certificate_yet_kelvo",
    "{name} has no trusted certificate yet, so Kelvo will not send it the access code or a file."};
constexpr MessageTemplate certificate_yet_hint{
    "printer_send.trusted_certificate_yet_kelvo.hint",
    "Switch the printer on, then save it again with core.set_printer - Kelvo trusts the certificate it shows then, "
    "and tells you its serial to check against the printer's screen."};

// These three texts end up in the reply's slice.error and not in a refusal, so they are plain
// strings; run_slice pairs each with its slice_result id when it calls set_failure.
constexpr std::string_view not_started_text = "{slicer} could not be started: {error}.";
constexpr std::string_view timed_out_text =
    "{slicer} was still slicing after {seconds} seconds and was stopped. Send a longer slice.timeoutSeconds for a big "
    "part.";
constexpr std::string_view nothing_written_text = "{slicer} finished without writing the sliced file.";

// Takes args by value and returns it with slicer and family added, replacing members of those
// names if the caller sent them.
json slicer_args(const print::SlicerProgram& slicer, json args) {
  args["slicer"] = slicer.name;
  args["family"] = std::string(print::family_text(slicer.family));
  return args;
}

Outcome refuse(const MessageTemplate& message, const MessageTemplate& hint, json args) {
  return invalid_argument_refusal(message, hint, std::move(args));
}

// Turns a Reason from the print checks into a refusal: the reason's own key, text and arguments
// are kept, and the slicer's name and family are added so that the hint can be worded for it.
Outcome slice_check_refusal(const Reason& failure, const MessageTemplate& hint, const print::SlicerProgram& slicer) {
  const MessageTemplate message{failure.key, failure.template_text};
  return refuse(message, hint, slicer_args(slicer, message_arguments_json(failure.args)));
}

// The members of `slice.send` and of `slice`, each described by the field that holds it.
struct SendMembers {
  SchemaField printer{
      "printer",
      {{"type", "string"}, {"minLength", 1}, {"description", "The printer, exactly as query.printers lists it."}},
      true};
  SchemaField start{"start",
                    {{"type", "boolean"},
                     {"description",
                      "true to start printing as soon as the file arrives; false to leave it on the printer for you to "
                      "start there. There is no default: say which, every time."}},
                    true};
  // Counts the send alone. The slicer's own timeoutSeconds is a separate limit, so with both left
  // out one call may spend up to 300 seconds slicing and then wait up to 300 more for the printer.
  SchemaField timeout_seconds{"timeoutSeconds",
                              {{"type", "integer"},
                               {"minimum", 10},
                               {"maximum", 1800},
                               {"description",
                                "How long to wait for the file to reach the printer - 300 seconds when omitted."}}};
};

json send_schema() {
  const SendMembers& m = argument_fields<SendMembers>();
  return object_schema(
      "Then send the sliced file to a printer on your network - one query.printers lists - over its own local API "
      "(OctoPrint, PrusaLink, Moonraker, or a Bambu printer's encrypted LAN mode), and start it if start is true. Only "
      "the file this call sliced can be sent. The reply's slice.sent says whether the printer took it (sent), whether "
      "it said it started (started; null when it does not say), and what to check when it did not (detail, in "
      "English, with detailId and detailArgs naming that sentence in Kelvo's message catalogue). Nothing is sent when "
      "the slice did not work. A Bambu printer takes a .gcode.3mf, and only once core.set_printer has trusted its "
      "certificate and kept its access code; a printer showing a different certificate is sent nothing.",
      {m.printer, m.start, m.timeout_seconds});
}

struct SliceMembers {
  SchemaField slicer{"slicer",
                     {{"type", "string"},
                      {"minLength", 1},
                      {"description",
                       "The id of the slicer, as query.open_with { extension: \"3mf\" } lists it. Kelvo slices with "
                       "PrusaSlicer, Bambu Studio and OrcaSlicer, and refuses any other program by name."}},
                     true};
  // Order matters: plan_slice reads the paths in the order sent and keeps that order in the plan,
  // which is what the promise to load PrusaSlicer configs in order rests on.
  SchemaField profiles{
      "profiles",
      {{"type", "array"},
       {"items", {{"type", "string"}, {"minLength", 1}}},
       {"minItems", 1},
       {"maxItems", 8},
       {"description",
        "Absolute paths of the settings to slice with, exported from that slicer. PrusaSlicer: one or more .ini configs "
        "(File > Export > Export Config), loaded in order. Bambu Studio and OrcaSlicer: .json presets - exactly one "
        "printer (machine) and one process preset, and a filament preset per extruder. A profile that sets "
        "post_process (a script run after slicing) is refused: Kelvo never hands a slicer one."}},
      true};
  SchemaField output{
      "output",
      {{"type", "string"},
       {"minLength", 1},
       {"description",
        "Absolute path to write the sliced file to: ending .gcode or .bgcode for PrusaSlicer (.bgcode exactly when the "
        "profiles make binary G-code), .gcode.3mf for Bambu Studio and OrcaSlicer. Its folder must already exist. "
        "Leave it out to write it beside the 3MF under the 3MF's name with the slicer's own ending - hub.3mf slices to "
        "hub.gcode."}}};
  SchemaField timeout_seconds{"timeoutSeconds",
                              {{"type", "integer"},
                               {"minimum", 10},
                               {"maximum", 1800},
                               {"description",
                                "How long to let the slicer run before stopping it - 300 seconds when omitted."}}};
  // Nests the whole send object as one member. Its fields come from SendMembers, which plan_send
  // also reads through, so schema and reader use the same names.
  SchemaField send{"send", send_schema()};
};

// Compares the spelling first, because that works for files that do not exist yet:
// /parts/x/../hub.3mf and /parts/hub.3mf both normalise to /parts/hub.3mf. Only then is the disk
// asked, which catches two different names for one existing file, such as a link.
bool same_file(const fs::path& a, const fs::path& b) {
  if (a.lexically_normal() == b.lexically_normal()) return true;
  std::error_code error;
  // equivalent reports an error when a path does not exist; that counts as different files, so a
  // new output passes.
  return fs::equivalent(a, b, error) && !error;
}

// Returns the first refusal, or nothing when the output can be used. plan.slicer has to be known
// by then, since the accepted endings depend on its family.
std::optional<Outcome> check_output(const fs::path& model, const std::string& output, const print::SlicerProgram& slicer) {
  if (std::optional<Outcome> bad = refuse_bad_path(output, "gcode")) return bad;
  if (!print::output_ending_fits(slicer.family, output)) {
    return refuse(output_ending, output_ending_hint, slicer_args(slicer, {{"output", output}}));
  }
  if (std::optional<Outcome> missing = refuse_missing_output_folder(output, "slice")) return missing;
  // The ending alone does not keep the two files apart: with Bambu Studio or OrcaSlicer, a 3MF
  // called hub.gcode.3mf has an ending that is also right for the output, and slicing would then
  // write over its own input.
  if (same_file(model, fs::path(output))) return refuse(output_is_input, output_is_input_hint, json::object());
  return std::nullopt;
}

std::optional<Outcome> read_one_profile(const std::string& path, SlicePlan& plan) {
  const print::SlicerProgram& slicer = plan.slicer;
  const std::string extension(print::profile_extension(slicer.family));
  if (std::optional<Outcome> bad = refuse_bad_path(path, extension)) return bad;
  const std::string file = print::file_name_of(path);
  std::error_code error;
  if (!fs::is_regular_file(path, error)) {
    return refuse(profile_missing, profile_source_hint, slicer_args(slicer, {{"path", path}}));
  }
  if (lowercase_extension(path) != extension) {
    return refuse(profile_extension, profile_source_hint,
                  slicer_args(slicer, {{"file", file}, {"extension", extension}}));
  }
  // The size is checked before the buffer is made, so an oversized file is turned away without
  // being loaded.
  const std::uintmax_t size = fs::file_size(path, error);
  if (error || size > print::max_profile_bytes) {
    return refuse(profile_too_big, profile_source_hint, slicer_args(slicer, {{"file", file}}));
  }
  std::string text(size, '\0');
  std::ifstream in(path, std::ios::binary);
  in.read(text.data(), static_cast<std::streamsize>(size));
  // A file that shrank after its size was taken gives fewer bytes than asked for: at 900 of 1000
  // the stream fails, and the profile is refused instead of being parsed half empty.
  if (!in || static_cast<std::uintmax_t>(in.gcount()) != size) {
    return refuse(profile_unread, profile_unread_hint, {{"path", path}});
  }
  print::ProfileInfo info = print::read_profile(slicer.family, file, text);
  if (!info.reason.empty()) {
    // A profile with a post-processing script gets its own hint, because exporting it again
    // unchanged would bring the script back.
    return slice_check_refusal(
        info.reason, info.reason.key == "slicer_profile.post_process" ? post_process_hint : profile_source_hint,
        slicer);
  }
  // The role is copied out first, since the next line moves info away.
  plan.profiles.push_back({fs::path(path), info.role});
  plan.facts.push_back(std::move(info));
  return std::nullopt;
}

// Gathers where the printers and their keys are kept. The store is a bare pointer that the session
// still owns, so this place may be used only while the session lives, unless the store is swapped
// as prepare_slice_run does.
print::PrinterPlace printer_place(const Session& session) {
  return {session.settings().printers_file, session.settings().credentials.get(), session.settings().printer_credential_prefix};
}

// Checks the send before anything is written, so a printer that cannot be used stops the whole
// export and not just its last step. sliced only supplies the file name the printer will see.
// plan.send is set on success alone, and later code takes its presence to mean that a send was
// asked for and accepted.
std::optional<Outcome> plan_send(const Context& context, const json& send, const fs::path& sliced, SlicePlan& plan) {
  const print::PrinterPlace place = printer_place(*context.session);
  const SendMembers& m = argument_fields<SendMembers>();
  const json* sent_timeout = m.timeout_seconds.find(send);
  const int timeout = sent_timeout && sent_timeout->is_number_integer() ? sent_timeout->get<int>() : 300;
  const json* printer = m.printer.find(send);
  const json* start = m.start.find(send);
  print::SendPlan sending;
  // A missing start counts as false, so a print is not started unless the caller said so.
  const print::SendRefusal refused =
      print::prepare_send(place, printer ? printer->get<std::string>() : "", start ? start->get<bool>() : false,
                          timeout, path_to_utf8(sliced.filename()), sending);
  // Looked at before the general refusal because it has an error code of its own, which lets a
  // caller tell an untrusted printer from a bad argument.
  if (refused.certificate) {
    return Outcome::failure(make_error(ErrorCode::printer_certificate, certificate_yet, certificate_yet_hint,
                                       message_arguments_json(refused.args)));
  }
  if (refused.refused) return invalid_argument_text_refusal(refused.message, refused.hint);
  plan.send = std::move(sending);
  return std::nullopt;
}

// The send's report as the reply carries it: `started` and `status` null until the printer
// answered them.
json send_result_json(const print::SendResult& result) {
  json out = {{"printer", result.printer}, {"kind", result.kind}, {"file", result.file}, {"sent", result.sent},
              {"started", result.started ? json(*result.started) : json(nullptr)},
              {"status", result.status ? json(*result.status) : json(nullptr)}};
  // address and seconds are left out when the send has none, unlike started and status, which are
  // present as null.
  if (result.address) out["address"] = *result.address;
  if (result.seconds) out["seconds"] = *result.seconds;
  detail_payload(out, result.detail);
  return out;
}

// The one place that decides where the sliced file goes, used by the target check, by the send's
// file name and by the run, so that all three agree. With no output named the path is worked out
// from the profile facts, so the profiles must have been read first.
fs::path sliced_path(const SlicePlan& plan, const fs::path& model) {
  return plan.output.empty() ? print::slice_output_path(plan.slicer.family, plan.facts, model) : plan.output;
}

// Remembers whether a file was there and when it was last written, so that run_slice can tell a
// new result from one left by an earlier run.
struct FileMark {
  bool exists = false;
  fs::file_time_type written{};
};
FileMark mark_of(const fs::path& path) {
  std::error_code error;
  FileMark mark;
  mark.exists = fs::exists(path, error);
  if (mark.exists) mark.written = fs::last_write_time(path, error);
  return mark;
}

// Writes the rendered English sentence together with the id and arguments it was made from. The
// text is rendered before args is moved into the reply; the other way round it would have no
// values to fill in. errorArgs is absent when there are none.
void set_failure(json& slice, std::string_view id, std::string_view message_template, json args) {
  slice["error"] = render_message(message_template, args);
  slice["errorId"] = std::string(id);
  if (!args.empty()) slice["errorArgs"] = std::move(args);
}

}  // namespace export_slice_detail

using namespace export_slice_detail;

json slice_schema() {
  const SliceMembers& m = argument_fields<SliceMembers>();
  return object_schema(
      "Write the 3MF and then slice it with a slicer installed here, into a file a printer prints: G-code from "
      "PrusaSlicer, or a sliced 3MF (.gcode.3mf) from Bambu Studio or OrcaSlicer. The slicer runs headless with the "
      "profiles you exported from it, and the reply's slice says whether it worked (sliced), where the result is, and "
      "the slicer's own last lines when it did not (error, in English, with errorId and errorArgs naming that "
      "sentence in Kelvo's message catalogue).",
      {m.slicer, m.profiles, m.output, m.timeout_seconds, m.send});
}

// The checks run in an order each later one depends on: the slicer gives the family, the family
// decides the endings and how profiles are read, the profiles settle the default output name, and
// that name goes into the send. A refusal can leave the plan half filled with wanted already true,
// so the plan must be dropped then.
std::optional<Outcome> plan_slice(const Context& context, const json* given, bool preview, const fs::path& model,
                                  SlicePlan& plan) {
  if (!given || !given->is_object()) return std::nullopt;
  const json& slice = *given;
  if (preview) return refuse(beside_preview, beside_preview_hint, json::object());
  plan.wanted = true;

  const SliceMembers& m = argument_fields<SliceMembers>();
  const json* sent_slicer = m.slicer.find(slice);
  const std::string wanted = sent_slicer ? sent_slicer->get<std::string>() : "";
  // The id has to equal one from this list, so a caller cannot have some other path run as a
  // slicer. program points into listed, which therefore has to stay alive and unchanged while it
  // is used.
  const std::vector<desktop::OpenWithCandidate> listed = desktop::open_with_candidates("3mf");
  std::string names;
  const desktop::OpenWithCandidate* program = nullptr;
  for (const desktop::OpenWithCandidate& candidate : listed) {
    names += (names.empty() ? "" : ", ") + candidate.name;
    // Keeps the first match if an id is listed twice; the loop goes on only to collect the names.
    if (!program && candidate.id == wanted) program = &candidate;
  }
  if (!program) {
    if (listed.empty()) return refuse(unlisted, unlisted_none_hint, {{"slicer", wanted}});
    return refuse(unlisted, unlisted_hint, {{"slicer", wanted}, {"names", names}});
  }
  // Being listed for .3mf is not enough, as viewers and modellers may be listed too; the program
  // must also be one whose command line is known.
  const std::optional<print::SlicerProgram> slicer = print::identify_slicer(program->id);
  if (!slicer) return refuse(not_a_slicer, not_a_slicer_hint, {{"program", program->name}});
  plan.slicer = *slicer;
  plan.program = program->id;

  if (const json* output = m.output.find(slice); output && output->is_string()) {
    if (std::optional<Outcome> refused = check_output(model, output->get<std::string>(), plan.slicer)) return refused;
    plan.output = output->get<std::string>();
  }
  // A named empty array, so that both sides of the conditional refer to existing values and the
  // loop walks the sent array without copying it. If profiles is absent the loop does nothing and
  // check_profile_set judges the empty set.
  static const json none = json::array();
  const json* profiles = m.profiles.find(slice);
  for (const json& entry : profiles ? *profiles : none) {
    if (std::optional<Outcome> refused = read_one_profile(entry.is_string() ? entry.get<std::string>() : "", plan)) {
      return refused;
    }
  }
  // Can only run once all profiles are read, because it looks at their roles together: two printer
  // presets may each be valid and still not make a set.
  if (const Reason set = print::check_profile_set(plan.slicer.family, plan.profiles); !set.empty()) {
    return slice_check_refusal(set, profile_source_hint, plan.slicer);
  }
  // A second look at a named output, now that the profiles are known. check_output accepts
  // hub.bgcode for any PrusaSlicer run, but it is wrong if the profiles make text G-code. A
  // derived name needs no such check, being built from the same facts.
  if (!plan.output.empty()) {
    const Reason kind = print::check_output_for_profiles(plan.slicer.family, plan.facts, path_to_utf8(plan.output));
    if (!kind.empty()) return slice_check_refusal(kind, binary_hint, plan.slicer);
  }
  // The slicer writes the file itself, and is never sent to write over what no write of the core
  // replaces.
  if (const files::WriteTarget where = files::resolve_write_target(sliced_path(plan, model)); where.refusal) {
    return write_failure_refusal(*where.refusal, "sync", "export");
  }
  // When the member is left out, the plan keeps its default of 300 seconds.
  if (const json* timeout = m.timeout_seconds.find(slice); timeout && timeout->is_number_integer()) {
    plan.timeoutSeconds = timeout->get<int>();
  }
  // Comes last because it needs the final file name; its result, refusal or nothing, is the result
  // of the whole check.
  if (const json* send = m.send.find(slice); send && send->is_object()) {
    return plan_send(context, *send, sliced_path(plan, model), plan);
  }
  return std::nullopt;
}

// The plan is copied here, so what is put in it afterwards does not reach the run. That includes
// parts, which plan_slice does not fill and the build volume check reads.
SliceRun prepare_slice_run(const SlicePlan& plan, const fs::path& model, const Context& context) {
  SliceRun run{plan, model, nullptr, printer_place(*context.session), context.session->settings().printer_dialer};
  if (plan.send) {
    // The key is copied out of the session's store first, and only then is the store pointer
    // turned to the copy. keys owns the copy, so place.store stays valid for as long as the run or
    // a copy of it exists.
    run.keys = print::copy_printer_key(run.place.store, run.place.prefix, plan.send->printer);
    run.place.store = run.keys.get();
  }
  run.place.printersFile.clear();  // the send reads no printers file: the plan holds its printer
  return run;
}

void run_slice(json& reply, const SliceRun& slice_run) {
  const SlicePlan& plan = slice_run.plan;
  const fs::path& model = slice_run.model;
  if (!plan.wanted) return;
  // Through a link, the file it names: the link stays a link.
  const fs::path output = files::resolve_write_target(sliced_path(plan, model)).path;
  // A part the printer cannot build is told before the slicer runs, whether or not the slicer
  // would have said so itself.
  if (const Reason outside = print::check_build_volume(plan.slicer, plan.facts, plan.parts); !outside.empty()) {
    json slice = {{"slicer", plan.slicer.name}, {"path", path_to_utf8(output)}};
    set_failure(slice, outside.key, outside.template_text, message_arguments_json(outside.args));
    // Gives this early failure the same members as a failed run, but no seconds, because no slicer
    // was started.
    slice["sliced"] = false;
    slice["log"] = "";
    if (plan.send) {
      // A requested send is reported as not sent, not left out, so the caller always finds an
      // answer to it.
      slice["sent"] = send_result_json(print::unsent_after_failed_slice(*plan.send, path_to_utf8(output.filename())));
    }
    reply["slice"] = std::move(slice);
    return;
  }
  // Has to be taken before the slicer starts; afterwards an old result could not be told from a
  // new one.
  const FileMark before = mark_of(output);
  std::vector<std::string> arguments =
      print::slicer_arguments(plan.slicer.family, plan.profiles, model, output);
  const fs::path program = print::console_program(plan.slicer.family, plan.program, [](const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
  });
  const process::RunResult run = process::run_captured(program, arguments, plan.timeoutSeconds);

  json slice = {{"slicer", plan.slicer.name}, {"path", path_to_utf8(output)}};
  const json slicer = {{"slicer", plan.slicer.name}};
  // Assumes failure; only the branch that has seen a fresh, non-empty file clears it.
  bool failed = true;
  // The order of the cases matters. A run stopped for time may also carry a signal or an exit
  // code, and testing those first would report it as a crash of the slicer.
  if (!run.started) {
    set_failure(slice, "slice_result.not_started", not_started_text, {{"slicer", plan.slicer.name}, {"error", run.error}});
  } else if (run.timedOut) {
    set_failure(slice, "slice_result.timed_out", timed_out_text,
                {{"slicer", plan.slicer.name}, {"seconds", std::to_string(plan.timeoutSeconds)}});
  } else if (run.signal != 0 || run.exitCode != 0) {
    const Reason reason = print::slicer_exit_reason(plan.slicer.name, run.exitCode, run.signal, run.output);
    set_failure(slice, reason.key, reason.template_text, message_arguments_json(reason.args));
  } else {
    const FileMark after = mark_of(output);
    std::error_code error;
    // Exit code 0 is not taken as proof. If hub.gcode from yesterday is still there with the same
    // write time, nothing was written; if there was no file before, any non-empty one counts. The
    // error test is needed because file_size returns a huge number when it fails, which would pass
    // as greater than 0.
    const bool written = fs::is_regular_file(output, error) && fs::file_size(output, error) > 0 && !error &&
                         !(before.exists && after.written == before.written);
    if (!written) {
      set_failure(slice, "slice_result.nothing_written", nothing_written_text, slicer);
    } else {
      failed = false;
    }
  }
  slice["sliced"] = !failed;
  if (run.started) slice["seconds"] = run.seconds;
  if (failed) {
    slice["log"] = run.output;
  } else {
    std::error_code error;
    const std::uintmax_t bytes = fs::file_size(output, error);
    // The size is only information by now, so failing to read it gives -1 and does not undo the
    // success.
    slice["bytes"] = error ? json(-1) : json(bytes);
  }
  if (plan.send) {
    // Sends only after a good slice. sliced is already recorded, so trouble with the printer shows
    // up in sent and leaves the slice reported as done.
    slice["sent"] = send_result_json(
        failed ? print::unsent_after_failed_slice(*plan.send, path_to_utf8(output.filename()))
               : print::send_sliced_file(slice_run.place, *plan.send, output,
                                         print::upload_through(slice_run.dialer)));
  }
  reply["slice"] = std::move(slice);
}

}  // namespace kelvo::bus
