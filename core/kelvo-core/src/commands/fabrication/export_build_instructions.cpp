// export.build_instructions: the model's build instructions as a multi-page A4 PDF, step by step
// from its own timeline. Every step's model is rebuilt from the timeline's prefix in a scratch
// session, so the open document, its timeline and its undo history are never touched.
#include <algorithm>
#include <set>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/session.hpp"
#include "document/body.hpp"
#include "document/document.hpp"
#include "document/reference_keys.hpp"
#include "document_frame/file_arguments.hpp"
#include "document_frame/view_states.hpp"
#include "drawing/fabrication_pages.hpp"
#include "drawing/sheet_tables.hpp"
#include "drawing/view_frames.hpp"
#include "drawing/view_geometry.hpp"
#include "fabrication_output.hpp"
#include "kelvo/messages.hpp"
#include "kernel/motion.hpp"
#include "print/fabrication_texts.hpp"
#include "replay/replay_steps.hpp"

namespace kelvo::bus {
namespace export_build_instructions_detail {

constexpr std::size_t most_steps = 100;

constexpr Refusal too_many_steps{
    ErrorCode::invalid_argument, "build_instructions.too_many_steps",
    "This timeline has {steps} steps that make geometry, more than the {most} one booklet holds.",
    "Roll the timeline back (feature.set_rollback) to print the first part of it, or suppress the steps a reader "
    "does not need."};
constexpr Refusal step_rebuild_failed{
    ErrorCode::result_invalid, "build_instructions.step_rebuild_failed",
    "The model as it stood after {kind, select, feature {{label} ({id})} other {{command}}} could not be rebuilt, so "
    "its page cannot be drawn: {failure}",
    "Fix or suppress that step (feature.suppress), then export again."};
constexpr Refusal undrawn_step{ErrorCode::invalid_argument, "build_instructions.undrawn_step",
                               "Cannot draw the model after {step}: {reason}.",
                               "Try another direction, or export the steps as a drawing (drawing.export)."};
constexpr Refusal no_step_made_face{
    ErrorCode::invalid_argument, "build_instructions_refusal.model_step_made_face",
    "This model has no step that made a face, so there is nothing to show step by step.",
    "Build the part first - a box, an extrude - then export its instructions."};
constexpr Refusal unmoved_body{ErrorCode::invalid_argument, "build_instructions_explode.unmoved_body",
                               "Cannot draw {body} pulled apart by {state}: {reason}.",
                               "Change that body's offset (assembly.set_explode_offset), or export without explode."};
constexpr Refusal undrawn_explode{ErrorCode::invalid_argument, "build_instructions_explode.undrawn",
                                  "Cannot draw the exploded view {state}: {reason}.",
                                  "Try another direction, or export without explode."};
constexpr Refusal unwritten{ErrorCode::invalid_argument, "build_instructions.unwritten",
                            "Cannot write the build instructions: {reason}.",
                            "Send preview: true to see which steps were found."};
constexpr const char* skipped_reason = "It made no face of its own, so its page would show nothing new.";

struct BookletArguments {
  SchemaField title{"title", title_schema("What the booklet is headed with. Omitted, the document's own name.")};
  ChoiceField<doc::ViewDirection> direction{
      "direction",
      "Which way every picture looks at the part. Isometric unless a face would be hidden that way.",
      {{"isometric", doc::ViewDirection::isometric},
       {"front", doc::ViewDirection::front},
       {"back", doc::ViewDirection::back},
       {"left", doc::ViewDirection::left},
       {"right", doc::ViewDirection::right},
       {"top", doc::ViewDirection::top},
       {"bottom", doc::ViewDirection::bottom}},
      doc::ViewDirection::isometric};
  TextField explode{"explode",
                    "An explode state, e.g. \"ex:1\": a last page shows the finished part pulled apart exactly as "
                    "that state offsets it, every other body where it lives. Omit it for no exploded page. Nothing "
                    "about the model changes either way. query.explode_states lists every state this document holds."};
  TextField path{"path",
                 "Absolute path of the PDF to write, ending in .pdf. Required unless preview is true. The folder must "
                 "exist. If the file is locked the bytes land in a stamped file beside it and the reply's path says "
                 "so."};
  FlagField preview{"preview",
                    "Tell me, do not do it. Every step is rebuilt and every page drawn exactly as a real call does, and "
                    "the bytes are thrown away: the reply carries the steps, the skipped records, the parts and the "
                    "byte count, and no path because nothing landed. Send it without path."};
  SchemaField open{"open", open_schema()};
};

json text_or_null(const std::string& text) { return text.empty() ? json(nullptr) : json(text); }

// The body's visibility as the open document has it; a body it no longer holds keeps its own.
bool shown_in_document(const doc::Document& current, const doc::Body& body) {
  const doc::Body* live = current.find_body(body.id);
  return live ? live->visible : body.visible;
}

std::size_t face_count(const doc::Body& body) {
  return body.face_numbers.empty() ? body.face_names.size() : body.face_numbers.size();
}

// What made the face: the head of the durable name of the face's record.
std::string face_maker(const doc::Body& body, std::size_t index) {
  if (index < body.face_numbers.size()) {
    const std::uint64_t number = body.face_numbers[index];
    if (number < body.face_table.entries.size()) return doc::parse_face_key(body.face_table.entries[number].name).head;
    return {};
  }
  return index < body.face_names.size() ? doc::parse_face_key(body.face_names[index]).head : std::string();
}

struct StepsFound {
  std::vector<drawing::BookletStep> pages;
  json steps = json::array();
  json skipped = json::array();
};

Outcome build_instructions(Context& context) {
  const BookletArguments& fields = argument_fields<BookletArguments>();
  const json& args = context.args;
  const DocumentSlot& slot = context.document_slot();
  const doc::Document& document = *slot.document;

  OutputRequest request;
  if (auto refused = read_output_request(args, "pdf", {"pdf"}, request)) return std::move(*refused);
  if (auto refused = refuse_long_title(args)) return std::move(*refused);
  const kernel::PlaneFrame frame =
      drawing::view_frame_at_origin(drawing::standard_view_basis(fields.direction.read(args)));
  json explode = nullptr;
  json no_section = nullptr;
  if (auto refused = resolve_view_states(args, slot, explode, no_section)) return std::move(*refused);

  // The step count is known before any rebuild, so a timeline too long is refused at once.
  const std::vector<journal::Record> filtered =
      filter_recipe_steps(plain_records(slot.timeline), *context.registry, *context.session);
  const std::vector<ShownStep> shown = replayable_steps(filtered, document);
  if (shown.size() > most_steps) {
    return Outcome::failure(too_many_steps, {{"steps", shown.size()}, {"most", most_steps}});
  }

  const std::vector<doc::DocumentParameter> parameters(document.parameters().begin(), document.parameters().end());
  std::set<std::string> undrawn;
  StepsFound found;
  for (const ShownStep& step : shown) {
    const journal::Record& record = filtered[step.index];
    const std::string feature_id = record.feature != 0 ? "ft:" + std::to_string(record.feature) : std::string();
    const std::string label = step.feature ? step.feature->label + " (" + feature_id + ")" : record.command;
    const std::vector<journal::Record> prefix(filtered.begin(),
                                              filtered.begin() + static_cast<std::ptrdiff_t>(step.index + 1));
    std::unique_ptr<Session> scratch = make_scratch_session(*context.session);
    const RebuildResult built =
        replay_step_models(*context.registry, *context.session, parameters, slot.file_path, prefix, *scratch);
    if (!built.ok || !scratch->documents.front().document) {
      const json failure = built.details.is_object() ? built.details : json{{"message", built.message}};
      return Outcome::failure(step_rebuild_failed,
                              {{"kind", step.feature ? "feature" : "command"},
                               {"label", step.feature ? step.feature->label : std::string()},
                               {"id", feature_id},
                               {"command", record.command},
                               {"failure", failure}},
                              feature_id.empty() ? std::vector<std::string>{} : std::vector<std::string>{feature_id});
    }
    const doc::Document& rebuilt = *scratch->documents.front().document;
    const std::set<std::uint64_t> made_bodies(record.bodies.begin(), record.bodies.end());
    std::vector<kernel::MarkedBody> drawn;
    std::string made_names;
    std::uint64_t made_faces = 0;
    json bodies = json::array();
    for (const doc::Body& body : rebuilt.bodies()) {
      if (!shown_in_document(document, body)) continue;
      const kernel::Solid* solid = body.find_brep_solid();
      if (!solid) {
        undrawn.insert(body.id);
        continue;
      }
      std::vector<std::uint64_t> faces;
      if (feature_id.empty()) {
        if (made_bodies.contains(body.number)) {
          for (std::uint64_t i = 0; i < face_count(body); ++i) faces.push_back(i);
          made_names += (made_names.empty() ? "" : ", ") + body.name;
        }
      } else {
        for (std::uint64_t i = 0; i < face_count(body); ++i) {
          if (face_maker(body, i) == feature_id) faces.push_back(i);
        }
      }
      made_faces += faces.size();
      if (!faces.empty()) bodies.push_back(body.id);
      drawn.push_back({solid, std::move(faces)});
    }
    if (made_faces == 0) {
      found.skipped.push_back({{"featureId", text_or_null(feature_id)},
                               {"command", record.command},
                               {"label", step.feature ? json(step.feature->label) : json(nullptr)},
                               {"reason", skipped_reason}});
      continue;
    }
    kernel::KernelError error;
    kernel::MarkedViewCurves projection = kernel::project_marked_view(drawn, frame, error);
    if (error.reports_failure()) {
      return Outcome::failure(undrawn_step, {{"step", label}, {"reason", error.message}},
                              feature_id.empty() ? std::vector<std::string>{} : std::vector<std::string>{feature_id});
    }
    drawing::BookletStep page;
    page.title = step.feature ? step.feature->label : "Make " + made_names;
    const std::string note = step.feature && step.feature->intent ? step.feature->intent->note : std::string();
    page.note_lines = print::wrap_text(note, 3);
    page.projection = std::move(projection);
    found.steps.push_back({{"step", found.pages.size() + 1},
                           {"featureId", text_or_null(feature_id)},
                           {"command", record.command},
                           {"title", page.title},
                           {"note", text_or_null(note)},
                           {"madeFaces", made_faces},
                           {"bodies", std::move(bodies)}});
    found.pages.push_back(std::move(page));
  }
  if (found.pages.empty()) return Outcome::failure(no_step_made_face);

  const json* given_title = fields.title.find(args);
  const std::string title = given_title && given_title->is_string() ? given_title->get<std::string>()
                            : document.name().empty()               ? std::string("Untitled")
                                                                    : document.name();
  const drawing::BookletHeader header{title, utc_date_today()};

  drawing::BookletCover cover;
  json parts = json::array();
  std::vector<kernel::MarkedBody> finished;
  for (const doc::Body& body : document.bodies()) {
    if (!body.visible) continue;
    const std::string item = std::to_string(parts.size() + 1);
    const std::string material = body.material ? body.material->name : std::string();
    cover.parts.push_back({{item, body.name.empty() ? body.id : body.name, material.empty() ? "-" : material}, 0});
    parts.push_back({{"item", parts.size() + 1},
                     {"bodyId", body.id},
                     {"name", body.name},
                     {"material", body.material ? json(material) : json(nullptr)}});
    if (const kernel::Solid* solid = body.find_brep_solid()) {
      finished.push_back({solid, {}});
    } else {
      undrawn.insert(body.id);
    }
  }
  {
    kernel::KernelError error;
    kernel::MarkedViewCurves picture = kernel::project_marked_view(finished, frame, error);
    if (!error.reports_failure()) cover.picture = std::move(picture);
  }

  std::optional<drawing::BookletExploded> exploded_page;
  if (!explode.is_null()) {
    const std::string state_id = explode["explodeState"].get<std::string>();
    const std::optional<std::string> state_name = document.entity_name(state_id);
    drawing::BookletExploded page{state_name && !state_name->empty() ? *state_name : state_id, state_id, std::nullopt};
    std::map<std::string, Vec3> offsets;
    for (const json& entry : explode["offsets"]) {
      const json& offset = entry["offset"];
      offsets[entry["body"].get<std::string>()] = {offset["x"].get<double>(), offset["y"].get<double>(),
                                                   offset["z"].get<double>()};
    }
    std::vector<kernel::Solid> moved;
    moved.reserve(document.bodies().size());
    std::vector<kernel::MarkedBody> apart;
    for (const doc::Body& body : document.bodies()) {
      if (!body.visible) continue;
      const kernel::Solid* solid = body.find_brep_solid();
      if (!solid) {
        undrawn.insert(body.id);
        continue;
      }
      const auto offset = offsets.find(body.id);
      if (offset == offsets.end()) {
        apart.push_back({solid, {}});
        continue;
      }
      kernel::KernelError error;
      moved.push_back(kernel::translate_body(*solid, offset->second, error));
      if (error.reports_failure()) {
        return Outcome::failure(unmoved_body, {{"body", body.id}, {"state", state_id}, {"reason", error.message}},
                                {body.id});
      }
      apart.push_back({&moved.back(), {}});
    }
    kernel::KernelError error;
    kernel::MarkedViewCurves picture = kernel::project_marked_view(apart, frame, error);
    if (error.reports_failure()) {
      return Outcome::failure(undrawn_explode, {{"state", state_id}, {"reason", error.message}}, {state_id});
    }
    page.picture = std::move(picture);
    exploded_page = std::move(page);
  }

  const drawing::BookletPages pages = drawing::booklet_pages(header, cover, found.pages, exploded_page);
  Reason reason;
  const std::string bytes = drawing::fabrication_pdf(pages.sheets, reason);
  if (!reason.empty()) return Outcome::failure(unwritten, {{"reason", reason.to_message()}});

  json result = {{"title", title},
                 {"date", header.date},
                 {"direction", fields.direction.word(fields.direction.read(args))},
                 {"pages", pages.sheets.size()},
                 {"scale", drawing::scale_text(pages.step_scale)},
                 {"steps", std::move(found.steps)},
                 {"skipped", std::move(found.skipped)},
                 {"parts", std::move(parts)},
                 {"exploded", nullptr},
                 {"undrawn", json(std::vector<std::string>(undrawn.begin(), undrawn.end()))},
                 {"bytes", bytes.size()}};
  if (exploded_page) {
    result["exploded"] = {{"explodeState", exploded_page->state_id},
                          {"name", exploded_page->name},
                          {"page", pages.sheets.size()},
                          {"scale", drawing::scale_text(pages.exploded_scale.value_or(1.0))},
                          {"offsets", explode["offsets"]}};
  }
  if (request.preview) return Outcome::success(std::move(result));
  return write_output(request, bytes, std::move(result), "pdf");
}

}  // namespace export_build_instructions_detail

CommandDef export_build_instructions() {
  using namespace export_build_instructions_detail;
  const BookletArguments& fields = argument_fields<BookletArguments>();
  return {
      .name = "export.build_instructions",
      .summary =
          "Write the model's build instructions: a multi-page A4 PDF that shows how the part is made, step by step. "
          "The first page is the finished part with its parts list (every visible body, its name and material); "
          "then one page per step of the timeline that made geometry - \"Step 3 of 7: Extrude 1\" - showing the "
          "model REBUILT to that step, with the faces that step made drawn in amber over a thin drawing of the rest, "
          "captioned with the feature's intent note when it has one (feature.set_intent). Undone steps are left out; "
          "sketches, construction planes, parameters and notes make no geometry and get no page; a step that made no "
          "face of its own (a move, say) is listed in skipped with the reason. Every step page shares one scale so "
          "the part grows on the paper. The pictures are hidden-line drawings, so a mesh, subdiv or field body is "
          "not drawn and is named in undrawn. Name an explode state (explode) to end the booklet with the finished "
          "part drawn pulled apart. At most 100 steps; each is one rebuild, so a long timeline takes a while. "
          "Exporting changes nothing and cannot be undone; the file is written atomically. Set preview true to "
          "rebuild and draw everything without writing, and open true to open the PDF once written.",
      .schema = object_schema(
          {fields.title, fields.direction, fields.explode, fields.path, fields.preview, fields.open}),
      .readOnly = true,
      .handler = build_instructions,
      .command_class = CommandClass::other,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
