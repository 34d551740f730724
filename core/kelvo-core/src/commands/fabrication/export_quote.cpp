// export.quote: one body's quote packet, a one-page A4 PDF. Every figure on it is worked out as the
// reads work it out (query.print_estimate or query.flat_pattern, and query.mass_properties), so the
// packet never disagrees with those reads.
#include <memory>
#include <stdexcept>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "bus/schema/registry.hpp"
#include "bus/session/pending_work.hpp"
#include "analysis/mass_report.hpp"
#include "document/body.hpp"
#include "document/document.hpp"
#include "kelvo/entity_id.hpp"
#include "document_frame/file_arguments.hpp"
#include "drawing/drawn_solids.hpp"
#include "drawing/fabrication_pages.hpp"
#include "fabrication_output.hpp"
#include "modelling/curve_vocabulary.hpp"
#include "modelling/flat_pattern_read.hpp"
#include "modelling/print_estimate_read.hpp"
#include "print/fabrication_texts.hpp"
#include "fabrication_commands.hpp"

namespace kelvo::bus {
namespace export_quote_detail {

// One refusal covers both mistakes: "yes" for `both` picks the text for two ways given, and any
// other value picks the text for none. The doubled apostrophes and the quoted braces are
// message-format escapes, so a reader sees a single apostrophe and a bare {}.
constexpr Refusal print_or_sheet_metal{
    ErrorCode::invalid_argument, "quote_refusal.print_or_sheet_metal",
    "{both, select, yes {export.quote was given both print and sheetMetal, and a part is quoted one way.} other "
    "{export.quote was given neither print nor sheetMetal, so it does not know how the part is made.}}",
    "Send print: '{}' (with any of query.print_estimate''s settings and rates) for a 3D print, or sheetMetal: '{}' "
    "(with query.flat_pattern''s rates) for a folded part - exactly one."};
constexpr Refusal unwritten{ErrorCode::invalid_argument, "quote.unwritten", "Cannot write the quote for {body}: {reason}.",
                            "Call query.print_estimate or query.flat_pattern on the same body to read the figures as "
                            "numbers."};

constexpr const char* print_description =
    "Quote it as a filament 3D print: exactly query.print_estimate's arguments without bodyId - the printer profile, "
    "buildDirection and the rates (materialPerKg, machinePerHour, setupPerPart, currency). {} is the generic PLA "
    "profile, unpriced, though a body in a filament keeps its own density. Give this or sheetMetal, not both.";
constexpr const char* sheet_metal_description =
    "Quote it as a folded sheet-metal part: exactly query.flat_pattern's arguments without bodyId - the rates "
    "perBend, perCutMetre, setupPerPart and currency. {} is unpriced. The body must carry a sheet-metal rule. Give "
    "this or print, not both.";

// A read's schema as a nested argument: the body comes from the packet's own bodyId.
json nested_read_schema(const CommandDef& read, const char* description) {
  // Works on a copy, so the read's own registered schema keeps its bodyId and its required list.
  json schema = read.schema;
  // The test matters because indexing a missing key on a mutable json object would insert a null
  // there, and erasing from null throws.
  if (schema.contains("properties")) schema["properties"].erase("bodyId");
  // The whole required list goes, not just bodyId, so an empty object is a valid way to ask for a
  // quote with every setting left at its default.
  schema.erase("required");
  schema["description"] = description;
  return schema;
}

// Holds only the arguments this command defines itself. print and sheetMetal are kept apart in
// QuoteReadFields because their schemas are copied from other commands and do not exist until
// those are registered.
struct QuoteArguments {
  SchemaField body{"bodyId",
                   {{"type", "string"},
                    {"description", "The body to quote, e.g. \"bd:1\". query.tree lists the bodies this document holds."}},
                   true};
  SchemaField title{"title",
                    title_schema("What the packet is headed with - a job or customer name. Omitted, the body's own name.")};
  SchemaField path{"path",
                   {{"type", "string"},
                    {"description",
                     "Absolute path of the PDF to write, ending in .pdf. Required unless preview is true. The folder "
                     "must exist. If the file is locked the bytes land in a stamped file beside it and the reply's "
                     "path says so."}}};
  SchemaField preview{"preview",
                      {{"type", "boolean"},
                       {"description",
                        "Tell me, do not do it. Every figure is read and the page drawn exactly as a real call does, and "
                        "the bytes are thrown away: the reply carries bytes and every figure, and no path because "
                        "nothing landed. Send it without path."}}};
  SchemaField open{"open", open_schema()};
};

// The two reads' arguments are theirs as registered, so their fields are made at registration.
struct QuoteReadFields {
  SchemaField print;
  SchemaField sheet_metal;
};

// The flat blank of a sheet-metal part: its outline and holes drawn, its bend lines as centre lines.
drawing::QuotePicture flat_blank(const kernel::FlatPattern& pattern) {
  // The outline is copied and the holes are added to the same list, so both are drawn as one kind
  // of line. The bend lines stay in a list of their own because quote_picture takes them
  // separately.
  std::vector<kernel::Curve2d> lines = pattern.boundary;
  for (const std::vector<kernel::Curve2d>& hole : pattern.holes) lines.insert(lines.end(), hole.begin(), hole.end());
  std::vector<kernel::Curve2d> bends;
  for (const kernel::FlatBendLine& line : pattern.bend_lines) bends.push_back(line_geometry(line.start, line.end));
  return drawing::quote_picture("Flat pattern", std::move(lines), std::move(bends));
}

// An unknown figure becomes null and not 0, so a caller can tell a body that was not weighed from
// one that weighs nothing.
json number_or_null(const std::optional<double>& value) { return value ? json(*value) : json(nullptr); }

// The body's own mass record, as query.mass_properties weighs it about its centre of mass; none
// when it cannot be weighed.
std::optional<analysis::MassFigures> mass_record(const doc::Body& body) {
  // Only a plain body id is accepted: one that does not parse, names another kind of entity or has
  // an owner gives no record.
  const std::optional<doc::EntityId> id = doc::parse_entity_id(body.id);
  if (!id || id->kind != doc::EntityKind::body || id->owner) return std::nullopt;
  kernel::KernelError error;
  // The report takes a list of bodies and is given just this one, so the front record is this
  // body's. A kernel failure or an empty report gives no record, and the quote goes on without
  // volume and mass instead of being refused.
  const analysis::MassReport weighed =
      analysis::mass_report({{body.id, &body}}, std::nullopt, analysis::centre_of_mass_frame(), error);
  if (error.reports_failure() || weighed.bodies.empty()) return std::nullopt;
  return weighed.bodies.front().solid;
}

// What the quote takes from the estimate (the print estimate for a print, the flat pattern
// otherwise) and from the body's mass record.
print::QuoteReads quote_reads(const PrintEstimateRead* estimate, const FlatPatternRead* blank,
                              const std::optional<analysis::MassFigures>& mass) {
  // Exactly one of `estimate` and `blank` must be set. Without an estimate the blank is
  // dereferenced with no test, so passing null for both would crash.
  print::QuoteReads reads;
  reads.print = estimate != nullptr;
  if (mass) {
    reads.volume = mass->volume;
    reads.mass = mass->mass;
  }
  if (estimate) {
    if (const std::optional<PrintCost>& cost = estimate->cost) {
      // Filled by position: currency, material, machine, setup, bending, cutting, total, then what
      // is not counted. A print has no bending or cutting, so those are 0, and the sheet-metal
      // branch sets material and machine to 0 in the same way.
      reads.cost = print::QuoteCost{cost->currency, cost->material, cost->machine, cost->setup, 0.0, 0.0, cost->total, {}};
    }
    const print::PrintEstimate& figures = estimate->figures;
    const print::PrintProfile& profile = estimate->profile;
    // What a print does not count travels with the print figures, so it is there with or without
    // rates. For sheet metal that list sits inside the cost and appears only when the part is
    // priced.
    reads.print_read = {estimate->up,
                        profile.layerHeight,
                        static_cast<double>(figures.layers),
                        static_cast<double>(profile.walls),
                        profile.infill,
                        figures.seconds,
                        figures.grams,
                        figures.filamentLength,
                        print_estimate_not_counted()};
  } else {
    // With no rates there is no cost, and reads.cost is left unset; the blank's size, bend count
    // and cut length are still reported.
    if (const std::optional<FlatPatternCost>& cost = blank->cost) {
      reads.cost = print::QuoteCost{cost->currency, 0.0,          0.0,        cost->setup, cost->bending,
                                    cost->cutting,  cost->total, flat_pattern_not_counted()};
    }
    reads.sheet_read = {blank->pattern.width, blank->pattern.height, blank->pattern.bend_lines.size(),
                        blank->cut_length};
  }
  return reads;
}

// Works in a fixed order: choose the process, find the body, check the output request, run the
// matching read, weigh the body, draw the pictures, lay out the page and make the PDF. Each stage
// that can refuse returns at once, and no file is touched before the last line.
Outcome export_quote_handler(Context& context, const QuoteReadFields& reads) {
  const QuoteArguments& fields = argument_fields<QuoteArguments>();
  const json& args = context.args;
  const doc::Document& document = *context.document_slot().document;
  const json* given_id = fields.body.find(args);
  // A missing or non-string id becomes an empty string, which still gives the refusals below
  // something to name.
  const std::string body_id = given_id && given_id->is_string() ? given_id->get<std::string>() : std::string();
  const bool print = reads.print.present(args);
  // Equal answers mean both were sent or neither was, so one comparison catches both mistakes:
  // true and true reports "yes", false and false reports "no". Past this point `print` alone tells
  // the process, and sheetMetal is known to be its opposite.
  if (print == reads.sheet_metal.present(args)) {
    return Outcome::failure(print_or_sheet_metal, {{"both", print ? "yes" : "no"}}, {body_id});
  }
  const doc::Body* body = document.find(doc::parse_number<doc::BodyNumber>(body_id));
  if (!body) {
    return Outcome::failure(make_error_with_entities(ErrorCode::unknown_entity, unknown_body_message, unknown_body_hint,
                                                     {{"id", body_id}}, {body_id}));
  }
  OutputRequest request;
  const json* sent_path = fields.path.find(args);
  const OutputRequest sent{flag_sent(fields.preview.find(args)), flag_sent(fields.open.find(args)),
                           sent_path && sent_path->is_string() ? sent_path->get<std::string>() : std::string()};
  // Settled before the estimate and the drawing, so a bad path is refused before the costly work.
  // It also fills `request`, which decides at the end between preview and writing.
  if (auto refused = read_output_request(args, sent, "pdf", {"pdf"}, request)) return std::move(*refused);

  const json* sent_read = (print ? reads.print : reads.sheet_metal).find(args);
  // A copy, because the density and the defaults are written into it below while the caller's
  // arguments stay as sent. Anything but an object counts as no settings.
  json settings = sent_read && sent_read->is_object() ? *sent_read : json::object();
  // A body in a filament is printed in it, so its own density weighs the filament unless one is sent.
  const NumberField& density = argument_fields<PrintSettingsArguments>().density;
  // Must be read before the body's own density is filled in below. Taken later it would be true
  // for every filament body, and quote_priced could no longer tell a density the caller chose from
  // one taken from the material.
  const bool density_sent = density.present(settings);
  std::optional<PrintEstimateRead> estimate;
  std::optional<FlatPatternRead> blank;
  json estimate_json;
  if (print) {
    // Three things have to hold: no density was sent, the body has a material, and that material
    // is a filament. A PLA body with print {} is therefore estimated at its own density, while a
    // steel body is left to the defaults. This comes before with_print_defaults so that the body's
    // density is already in the settings it receives.
    if (!density_sent && body->material && print::is_filament(body->material->name)) {
      settings[density.name()] = body->material->density;
    }
    settings = with_print_defaults(std::move(settings));
  }
  // The read's own gate first, as the registry would run it for that read.
  json sent_to_read = settings;
  // bodyId was taken out of the nested schema, so it is put back here for the gate, which expects
  // the read's full arguments.
  sent_to_read["bodyId"] = body_id;
  // The command name and the list of representations are those of the chosen read, so a body that
  // read does not handle is refused as it would be by calling the read directly, before any figure
  // is worked out.
  if (std::optional<Outcome> untaught =
          print ? refuse_untaught_body("query.print_estimate", print_estimate_representations, sent_to_read, document)
                : refuse_untaught_body("query.flat_pattern", flat_pattern_representations, sent_to_read, document)) {
    return std::move(*untaught);
  }
  if (print) {
    // The read reports its own refusal inside the result, and it is passed on unchanged. After
    // this branch exactly one of `estimate` and `blank` is set, which the code below counts on.
    estimate = read_print_estimate(document, body_id, settings);
    if (estimate->refusal) return *estimate->refusal;
    estimate_json = print_estimate_json(*estimate);
  } else {
    blank = read_priced_flat_pattern(document, body_id, settings);
    if (blank->refusal) return *blank->refusal;
    estimate_json = flat_pattern_json(*blank);
  }
  // Weighed separately from the estimate. An empty result is allowed: the reply then gives null
  // for volume, mass and density.
  const std::optional<analysis::MassFigures> mass = mass_record(*body);

  std::vector<drawing::QuotePicture> pictures;
  std::vector<drawing::DrawnSolids::Unplain> unplain;
  // A body without an exact solid, such as a mesh, skips this and leaves `pictures` empty; the
  // packet is still made, without views.
  if (body->find_brep_solid()) {
    // Drawn as a sheet draws it: a modelled thread as the plain wall it was cut in.
    const drawing::DrawnSolids drawn = drawing::drawn_solids(document, {body});
    // One body was passed in, so the front solid is that body's. `print` is handed over because
    // the set of views depends on the process.
    pictures = drawing::quote_pictures(*drawn.solids.front(), print);
    unplain = drawn.unplain;
  }
  std::optional<drawing::QuotePicture> picture_of_blank;
  // `blank` is set whenever `print` is false, so it can be dereferenced here. With no pictures of
  // the body the flat pattern is left out as well.
  if (!print && !pictures.empty()) picture_of_blank = flat_blank(blank->pattern);

  // Starts with no material, a density of 0 and no sheet thickness; the lines below fill in what
  // the body actually has.
  print::QuoteBody quoted{body->id, body->name, std::nullopt, 0.0, std::nullopt};
  if (body->material) {
    quoted.material = body->material->name;
    quoted.material_density = body->material->density;
  }
  if (body->sheet_metal_rule) quoted.sheet_thickness = body->sheet_metal_rule->thickness;
  // Works out what is being priced, which need not be the body's own material. The profile's
  // density applies only to a print, so sheet metal passes 0.
  const print::QuotePriced priced =
      print::quote_priced(quoted, print, estimate ? estimate->profile.density : 0.0, density_sent);
  // Each optional becomes a pointer, null when it is not set, so quote_reads sees exactly one of
  // the two reads.
  const print::QuoteFigures figures =
      print::quote_figures(quote_reads(estimate ? &*estimate : nullptr, blank ? &*blank : nullptr, mass), quoted, priced);

  drawing::QuotePage page;
  const json* title = fields.title.find(args);
  // The title sent wins, then the body's name, then its id, so an unnamed body with id bd:1 is
  // headed "bd:1".
  page.title = title && title->is_string() ? title->get<std::string>() : body->name.empty() ? body->id : body->name;
  page.print = print;
  page.date = utc_date_today();
  page.body_id = body->id;
  page.mesh_body = body->representation == "mesh";
  for (const print::QuoteRow& row : figures.rows) page.rows.push_back({{row.label, row.value}, 0});
  page.not_counted = figures.not_counted;
  // picture_of_blank is empty for a print. The sheet returns the page to draw together with the
  // views placed on it, and the reply lists those views.
  const drawing::QuoteSheet sheet = drawing::quote_sheet(pictures, picture_of_blank, page);

  Reason reason;
  // `reason` is filled in by the call, so the bytes are used only once it is known to be empty.
  const std::string bytes = drawing::fabrication_pdf({sheet.sheet}, reason);
  if (!reason.empty()) {
    return Outcome::failure(unwritten, {{"body", body->id}, {"reason", reason.to_message()}}, {body->id});
  }
  // The read's whole answer goes in as "estimate", next to the mass record and what was priced.
  // Volume is a plain number in the record, while mass and density are optional there, so a
  // weighed body can show a volume beside a null mass. "priced" may name a different material from
  // "mass", and its note is null when there is nothing to say.
  json result = {{"bodyId", body_id},
                 {"process", print ? "print" : "sheetMetal"},
                 {"title", page.title},
                 {"date", page.date},
                 {"bytes", bytes.size()},
                 {"views", sheet.views},
                 {"estimate", std::move(estimate_json)},
                 {"mass",
                  {{"volume", mass ? json(mass->volume) : json(nullptr)},
                   {"mass", number_or_null(mass ? mass->mass : std::nullopt)},
                   {"density", number_or_null(mass ? mass->density : std::nullopt)},
                   {"material", body->material ? json(body->material->name) : json(nullptr)}}},
                 {"priced",
                  {{"process", priced.process},
                   {"material", priced.material ? json(*priced.material) : json(nullptr)},
                   {"note", priced.note ? json(*priced.note) : json(nullptr)}}}};
  // The key is added only when a thread was drawn as a plain wall; otherwise the reply does not
  // have it.
  if (!unplain.empty()) {
    json list = json::array();
    for (const drawing::DrawnSolids::Unplain& named : unplain) list.push_back({{"body", named.body}, {"faces", named.faces}});
    result["unplainThreads"] = std::move(list);
  }
  // By now a preview has read every figure and drawn the whole page, so its byte count is that of
  // the finished PDF; only the write is skipped.
  if (request.preview) return Outcome::success(std::move(result));
  return write_output(request, bytes, std::move(result), "pdf");
}

// The two reads' schemas are copied as registered, so the schema and the handler are completed
// once every command is.
void complete_quote(CommandDef& command, const Registry& registry) {
  // Finding both reads depends on this running after every command is registered. A missing one is
  // a mistake in how the program is put together, not in what a caller sent, so it throws instead
  // of returning a refusal.
  const CommandDef* estimate = registry.find("query.print_estimate");
  const CommandDef* flat_pattern = registry.find("query.flat_pattern");
  if (!estimate || !flat_pattern) {
    throw std::logic_error(
        "export.quote copies query.print_estimate's and query.flat_pattern's schemas, so both are registered.");
  }
  const QuoteArguments& fields = argument_fields<QuoteArguments>();
  // Shared ownership because the handler outlives this function: the lambda holds its own pointer
  // to the fields. The schema is built from the same object, so the arguments advertised and the
  // arguments read cannot drift apart.
  auto reads = std::make_shared<const QuoteReadFields>(
      QuoteReadFields{{"print", nested_read_schema(*estimate, print_description)},
                      {"sheetMetal", nested_read_schema(*flat_pattern, sheet_metal_description)}});
  command.schema = object_schema({fields.body, fields.title, fields.path, fields.preview, fields.open, reads->print,
                                  reads->sheet_metal});
  // Its pictures remove the hidden lines of an exact body, which no stop ends inside the process.
  command.handler = written_in_copy([reads](Context& context) { return export_quote_handler(context, *reads); },
                                    CopyWhen::exact_bodies);
}

}  // namespace export_quote_detail

// The definition is incomplete as returned: it has neither schema nor handler until complete_quote
// runs through after_registration. Meshes are admitted here because a print can be quoted from
// one; the chosen read's own gate in the handler then decides for the process asked for.
CommandDef export_quote() {
  using namespace export_quote_detail;
  return {
      .name = "export.quote",
      .summary =
          "Write one body's quote packet: a one-page A4 PDF with pictures of the part (isometric, front and top at "
          "one scale, plus right for a print or the flat blank for a sheet-metal part), what it is made of, its "
          "volume and mass, and how long it takes and what it costs. Give print to quote a filament 3D print - its "
          "contents are exactly query.print_estimate's arguments (printer profile, buildDirection, rates) - or "
          "sheetMetal to quote a folded part - exactly query.flat_pattern's rates; exactly one. Every figure on the "
          "page is that read's own answer, and the volume and mass are query.mass_properties' (the mass needs a "
          "material set with doc.set_material), so the packet cannot disagree with the reads; the reply carries the "
          "read's whole answer as estimate. A body in a filament (PLA, PETG, ABS, TPU, Nylon (PA12), Polycarbonate) "
          "is priced as a print in it, at its own density unless print sends one; any other body is priced in PLA "
          "or the density sent. priced says what was priced - process, and material (null for sheet metal, whose "
          "rates count none) - and its note, like the page's Priced as row, says so plainly when that is not the "
          "body's material. A read's refusal is this command's, in its words. Without rates the page "
          "says so and prices nothing. It is an ESTIMATE, and the page says what it does not count; no margin or tax "
          "is added. A mesh body (a scan) can be quoted as a print, with no pictures - it has no edges to draw. "
          "Exporting changes nothing and cannot be undone; the file is written atomically. Set preview true to read "
          "every figure without writing anything, and open true to open the PDF once written.",
      .readOnly = true,
      .command_class = CommandClass::other,
      .needs_document = true,
      .representations = Representations::mesh,
      .after_registration = complete_quote,
  };
}

}  // namespace kelvo::bus
