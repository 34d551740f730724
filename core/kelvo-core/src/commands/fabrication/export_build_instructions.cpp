// export.build_instructions: the model's build instructions as a multi-page A4 PDF, step by step
// from its own timeline. Every step's model is the state the document's kept states hold of it, or
// else rebuilt from the timeline's prefix in a scratch session, so the open document, its timeline
// and its undo history are never touched.
#include <optional>
#include <set>
#include <string>

#include "booklet_steps.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/session/pending_work.hpp"
#include "document/document.hpp"
#include "document_frame/file_arguments.hpp"
#include "document_frame/view_states.hpp"
#include "drawing/booklet_models.hpp"
#include "drawing/sheet_tables.hpp"
#include "drawing/view_frames.hpp"
#include "fabrication_output.hpp"

namespace kelvo::bus {
namespace export_build_instructions_detail {

// The command's schema and its handler both take their fields from here, so the name and type a
// caller sees are the ones the handler reads.
struct BookletArguments {
  SchemaField title{"title", title_schema("What the booklet is headed with. Omitted, the document's own name.")};
  // Each pair ties the word a caller sends to the direction it selects, and the last value is the
  // one used when none is sent. The handler reads the direction for the drawing frame and turns it
  // back into its word for the reply.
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

// Rows keep the order and item numbers build_booklet gave the parts. A part without a material
// gets null, so the key is present in every row.
json parts_json(const std::vector<drawing::BookletPart>& parts) {
  json rows = json::array();
  for (const drawing::BookletPart& part : parts) {
    rows.push_back({{"item", part.item},
                    {"bodyId", part.body},
                    {"name", part.name},
                    {"material", part.material ? json(*part.material) : json(nullptr)}});
  }
  return rows;
}

// The cheap checks come first: the output request and the explode state are settled before any
// step is rebuilt, so a bad path or an unknown state costs no replay. Then the steps are read, the
// booklet is drawn to bytes in memory, and only the last line writes a file.
Outcome build_instructions(Context& context) {
  const BookletArguments& fields = argument_fields<BookletArguments>();
  const json& args = context.args;
  const DocumentSlot& slot = context.document_slot();
  const doc::Document& document = *slot.document;

  OutputRequest request;
  // What the caller sent, in the order preview, open, path; a path left out becomes an empty
  // string. read_output_request judges it and fills `request`, which the end of this function
  // relies on.
  const OutputRequest sent{fields.preview.read(args), flag_sent(fields.open.find(args)),
                           fields.path.find(args).value_or("")};
  if (auto refused = read_output_request(args, sent, "pdf", {"pdf"}, request)) return std::move(*refused);
  // One frame serves both the step pictures and the pages build_booklet draws, so the part is seen
  // from the same side throughout the booklet.
  const kernel::PlaneFrame frame =
      drawing::view_frame_at_origin(drawing::standard_view_basis(fields.direction.read(args)));
  // Passed to build_booklet as a pointer, where null stands for no exploded page.
  const doc::ExplodeState* explode = nullptr;
  if (auto refused = resolve_explode_state(args, slot, explode)) return std::move(*refused);

  // Shared by the step reader and build_booklet. Being a set, it names a body once however many
  // pages could not draw it, and lists the names in sorted order.
  std::set<std::string> undrawn;
  BookletStepsFound found;
  if (auto refused = read_booklet_steps(context, frame, undrawn, found)) return std::move(*refused);

  // The title sent wins, then the document's name, then "Untitled". A title that is not a string
  // is treated as if none had been sent.
  const json* given_title = fields.title.find(args);
  const std::string title = given_title && given_title->is_string() ? given_title->get<std::string>()
                            : document.name().empty()               ? std::string("Untitled")
                                                                    : document.name();
  // The date is taken once, in UTC, and the reply repeats it from this header, so the page and the
  // reply agree even when the export runs across midnight.
  const drawing::BookletHeader header{title, utc_date_today()};

  // Needs the finished step pages, and may add names to `undrawn`, so the reply's list is built
  // only after this call.
  drawing::Booklet booklet = drawing::build_booklet(document, header, found.pages, explode, frame, undrawn);
  // The drawing code has its own refusal type, which is turned into a command outcome here with
  // its code, hint, arguments and entities kept. It is checked before the pages and bytes are
  // used.
  if (const std::optional<drawing::DrawingRefusal>& refused = booklet.refusal) {
    return Outcome::failure(
        make_error_with_entities(refused->code, refused->message, refused->hint,
                                 message_arguments_json(refused->args), refused->entities));
  }
  const drawing::BookletPages& pages = booklet.pages;
  const std::string& bytes = booklet.bytes;

  // The step and skipped rows are moved out of `found`, so they must not be read from it
  // afterwards. "exploded" starts as null and is replaced below only when that page was drawn, so
  // the key is present either way.
  json result = {{"title", title},
                 {"date", header.date},
                 {"direction", fields.direction.word(fields.direction.read(args))},
                 {"pages", pages.sheets.size()},
                 {"scale", drawing::scale_text(pages.step_scale)},
                 {"steps", std::move(found.steps)},
                 {"skipped", std::move(found.skipped)},
                 {"parts", parts_json(booklet.parts)},
                 {"exploded", nullptr},
                 {"undrawn", json(std::vector<std::string>(undrawn.begin(), undrawn.end()))},
                 {"bytes", bytes.size()}};
  // The exploded page is the last sheet, so its page number is the sheet count: in a booklet of 5
  // sheets it is page 5. The offsets dereference `explode`, so this relies on build_booklet
  // reporting an exploded page only when it was handed a state.
  if (booklet.exploded) {
    result["exploded"] = {{"explodeState", booklet.exploded->state_id},
                          {"name", booklet.exploded->name},
                          {"page", pages.sheets.size()},
                          {"scale", drawing::scale_text(pages.exploded_scale.value_or(1.0))},
                          {"offsets", explode_offsets_json(document, *explode)}};
  }
  // Unlike "exploded", this key is added only when there is something to list, so a caller has to
  // allow for its absence.
  if (!booklet.unplain.empty()) {
    json list = json::array();
    for (const drawing::DrawnSolids::Unplain& named : booklet.unplain) {
      list.push_back({{"body", named.body}, {"faces", named.faces}});
    }
    result["unplainThreads"] = std::move(list);
  }
  // A preview leaves here after the same rebuilding and drawing as a real call, so its page count,
  // scales and byte count come from real output and only the write is left out.
  if (request.preview) return Outcome::success(std::move(result));
  return write_output(request, bytes, std::move(result), "pdf");
}

}  // namespace export_build_instructions_detail

// The handler does not run bare: written_in_copy wraps it, since removing hidden lines on exact
// bodies cannot be stopped midway inside this process. The command counts as read-only because the
// document stays unchanged, even though a file may be written.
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
      // Its pictures remove the hidden lines of exact bodies, which no stop ends inside the process.
      .handler = written_in_copy(build_instructions, CopyWhen::exact_bodies),
      .command_class = CommandClass::other,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
