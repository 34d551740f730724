// import.png, import.jpeg: a picture file read onto a plane as a canvas, a calibrated underlay to
// trace over. The header gives its size; the pixels are decoded once to refuse a picture that would
// not decode, and the document keeps the file's bytes, never the pixels.
#include <string_view>
#include <vector>

#include "base/base64.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/record_lookups.hpp"
#include "bus/command/refusals.hpp"
#include "canvas_commands.hpp"
#include "document_frame/file_arguments.hpp"
#include "document/construction_steps.hpp"
#include "kelvo/entity_id.hpp"
#include "kelvo/messages.hpp"
#include "modelling/planar_support.hpp"
#include "picture/picture_decoding.hpp"
#include "picture/picture_header.hpp"

namespace kelvo::bus {
namespace import_canvas_detail {

// What makes one import routine serve both formats.
struct PictureFormat {
  std::string_view command;
  std::string_view extension;  // named in path hints
  // Every extension a path may end in, where `extension` is the single one named in hints: JPEG
  // takes both jpg and jpeg but is hinted as jpg.
  std::vector<std::string> accepted;
  std::string_view name;  // in texts
  std::string_view key;   // stored in the canvas
  // The other format and its command, used only to word the hint when a file's header cannot be
  // read.
  std::string_view sibling;
  std::string_view sibling_command;
  // Reads the size, and the density when the file states one, from the bytes. On failure it
  // returns nothing and leaves a sentence saying why.
  picture::PictureHeaderReader read_header;
  std::string_view extension_text;  // in the path description
};

// One object for the life of the program, and its address matters: `fields_of` tells the formats
// apart by address, and each command's handler keeps a reference to its own.
const PictureFormat& png_format() {
  static const PictureFormat format{"import.png", "png", {"png"}, "PNG", "png", "JPEG", "import.jpeg",
                                    picture::read_png_header, ".png"};
  return format;
}
const PictureFormat& jpeg_format() {
  static const PictureFormat format{"import.jpeg", "jpg", {"jpg", "jpeg"}, "JPEG", "jpeg", "PNG", "import.png",
                                    picture::read_jpeg_header, ".jpg or .jpeg"};
  return format;
}

constexpr MessageTemplate import_failed_hint{
    "canvas_import.failed.hint",
    "Check the file is really a {format} - a {sibling} imports with {command} instead, and preview true costs nothing "
    "to test with."};
// Replaces the resolver's hint when no support, or more than one, was sent; it is no longer the
// catalogue's text, so it goes without an id.
constexpr const char* kSupportHint =
    "Send support as an object holding exactly one of plane (XY, XZ or YZ), face (e.g. \"fc:1.5\") or "
    "constructionPlane (e.g. \"pl:1\") - e.g. support: {\"plane\": \"XY\"}.";

// Returns the schemas of `path` and `content` together in one object; the constructor below takes
// one member from each call.
json source_schema(const PictureFormat& format) {
  return import_source_schema(format.name, format.extension_text, "", "image", "image");
}

// Built from a format because the texts of `path` and `content` name it, so there is one instance
// for each format instead of one for the type.
struct ImportCanvasArguments {
  explicit ImportCanvasArguments(const PictureFormat& format)
      : path("path", source_schema(format)["path"]),
        content("content", source_schema(format)["content"]),
        name("name",
             "What to call the canvas and the timeline step. Defaults to the file's own name; a content import has "
             "none, so send one to get a readable browser row."),
        support("support",
                [] {
                  json schema = support_object_schema("place the image on");
                  schema["description"] =
                      "What the image lies on, named the way a sketch names what it sits on. Required for an import; "
                      "optional with preview true, which reads the file and places nothing.";
                  return schema;
                }()),
        origin("origin", {{"type", "array"},
                          {"items", {{"type", "number"}}},
                          {"minItems", 2},
                          {"maxItems", 2},
                          {"default", {0, 0}},
                          {"description",
                           "Where the image's CENTRE sits, [u, v] millimetres in the support's own axes. The centre "
                           "rather than a corner, so recalibrating rescales the picture in place."}}),
        rotation("rotation",
                 "Degrees about the image's centre, in the support's plane. The remedy for a photo taken sideways, "
                 "since EXIF orientation is deliberately ignored everywhere.",
                 {.fallback = 0.0}),
        flip("flip",
             "Mirror the image about its own vertical axis. A photograph of a part's far side traces mirrored, and "
             "this is the remedy.",
             false),
        mm_per_pixel("mmPerPixel",
                     {{"type", "number"},
                      {"exclusiveMinimum", 0},
                      {"description",
                       "Millimetres per pixel - the calibration. Absent means derive it: from the density the file "
                       "states when there is one (a 300 DPI scan calibrates itself), else 1. The reply's calibration "
                       "field says which happened - sent, density or assumed - and a preview is the cheap way to "
                       "check before committing."}},
                     false),
        preview("preview",
                "Read the file and report what importing it would produce - pixel dimensions, the calibration that "
                "would be applied and the mm size at it - without adding anything to the document. path or content "
                "is still required, because a preview reads the file.",
                false) {}

  SchemaField path;
  SchemaField content;
  TextField name;
  SchemaField support;
  SchemaField origin;
  NumberField rotation;
  BoolField flip;
  // Has no default on purpose: absence is what sends the import to the file's density, and a
  // default here would hide that the caller sent nothing.
  NumberField mm_per_pixel;
  BoolField preview;
};

// Compares addresses, not contents, so a copy of the PNG format would be given the JPEG fields.
// Pass only the objects that `png_format` and `jpeg_format` return.
const ImportCanvasArguments& fields_of(const PictureFormat& format) {
  static const ImportCanvasArguments png(png_format());
  static const ImportCanvasArguments jpeg(jpeg_format());
  return &format == &png_format() ? png : jpeg;
}

// The header reader's sentence is looked up to get the message's id and template, so this refusal
// is worded from the catalogue and not from the raw text.
Outcome import_failed(const PictureFormat& format, const std::string& sentence) {
  const picture::PictureHeaderMessage row = picture::picture_header_message(sentence);
  return Outcome::failure(make_error(ErrorCode::import_failed, MessageTemplate{row.id, row.sentence}, import_failed_hint,
                                     {{"format", format.name},
                                      {"sibling", format.sibling},
                                      {"command", format.sibling_command}}));
}

constexpr MessageTemplate undecodable_hint{
    "canvas_import.undecodable.hint",
    "Open the picture in an image editor and save it again - at under 100 million pixels when it is larger - then "
    "import the file it writes. Kelvo keeps a picture only when all of it decodes."};

// Unlike a header failure, the decoder's reason already carries its key, template and arguments,
// so they pass straight through and only the hint is added.
Outcome picture_undecodable(const Reason& reason) {
  return Outcome::failure(make_error(ErrorCode::import_failed, MessageTemplate{reason.key, reason.template_text},
                                     undecodable_hint, message_arguments_json(reason.args)));
}

// Checks the arguments, resolves the support, then reads and decodes the file, and only then,
// unless it is a preview, adds the canvas. Each refusal before `add_canvas` leaves the document
// unchanged.
Outcome import_canvas(Context& context, const PictureFormat& format) {
  DocumentSlot& slot = context.document_slot();
  if (!slot.document) return refuse_no_document_short();
  doc::Document& document = *slot.document;
  const json& args = context.args;
  const ImportCanvasArguments& fields = fields_of(format);
  if (std::optional<Outcome> refused = check_import_source(args, format.name)) return *refused;
  const bool preview = fields.preview.read(args);

  sketch::Support support;
  // A real import always resolves a support, even a missing one, so that its absence is refused. A
  // preview does so only when one was sent: it can do without a support, but a bad one is still
  // refused.
  if (!preview || fields.support.present(args)) {
    const json* sent = fields.support.find(args);
    Outcome refusal;
    if (!resolve_support(document, sent && sent->is_object() ? *sent : json::object(), "A canvas",
                         canvas_curved_face_hint, support, refusal)) {
      // The resolver's wording is the only mark that tells this case apart. If its message stops
      // containing this text, the resolver's own hint is shown instead, with no error to point it
      // out.
      if (refusal.error.message.find(" was given.") != std::string::npos) {
        refusal.error.hint = kSupportHint;
        refusal.error.hintMark.reset();
      }
      return refusal;
    }
  }

  ImportSource source;
  if (std::optional<Outcome> refused = read_import_source(context.args, format.extension, format.accepted, format.name, source)) {
    return *refused;
  }
  std::string sentence;
  // The header comes before the decode because its width and height are what the decoded picture
  // is held to, and because its failure has the more useful hint, the one naming the other format.
  const std::optional<picture::PictureHeader> header = format.read_header(source.fileBytes, sentence);
  if (!header) return import_failed(format, sentence);
  // Decoded once here, preview too, so that what every later use decodes is known to decode: a
  // damaged picture, or one whose header claims more pixels than any decode takes, is refused now.
  Reason undecodable;
  if (!picture::decodes_whole(source.fileBytes, header->width, header->height, undecodable)) {
    return picture_undecodable(undecodable);
  }

  doc::CanvasFrame placement;
  // The order of preference is the scale sent, then the file's density, then 1. A 300 DPI scan
  // gives 25.4 / 300, about 0.0847 mm a pixel, so 2,480 pixels come to about 210 mm.
  if (const std::optional<double> sent = fields.mm_per_pixel.find(args)) {
    placement.mm_per_pixel = *sent;
    placement.calibration = "sent";
  } else if (header->mm_per_pixel) {
    placement.mm_per_pixel = *header->mm_per_pixel;
    placement.calibration = "density";
  } else {
    placement.mm_per_pixel = 1.0;
    placement.calibration = "assumed";
  }
  // Made before the preview returns, so a preview and the import that follows it report the same
  // size and calibration. At 0.1 mm a pixel, 3000 by 2000 pixels read as 300 by 200 mm.
  json reply = {{"widthPx", header->width},
                {"heightPx", header->height},
                {"widthMm", header->width * placement.mm_per_pixel},
                {"heightMm", header->height * placement.mm_per_pixel},
                {"mmPerPixel", placement.mm_per_pixel},
                {"calibration", placement.calibration}};
  // The last exit before anything is added. Origin, rotation and flip are read only below, since
  // they do not affect the size a preview reports.
  if (preview) {
    reply["preview"] = true;
    return Outcome::success(std::move(reply));
  }

  // Always a resolved support by now: the one way past the resolver is a preview without a
  // support, and that has returned.
  placement.support = support;
  // Without an origin of two elements, the placement keeps the values a new `CanvasFrame` starts
  // with.
  if (const json* origin = fields.origin.find(args); origin && origin->is_array() && origin->size() == 2) {
    placement.origin_u = (*origin)[0].get<double>();
    placement.origin_v = (*origin)[1].get<double>();
  }
  placement.rotation = fields.rotation.read(args);
  placement.flip = fields.flip.read(args);
  // A replay never reads the file again: it finds the bytes, and the name they came under, here.
  std::optional<json> recorded;
  // Only a path import needs its arguments rewritten. The copy trades `path` for the file's bytes
  // and keeps every other argument, while a content import already holds its bytes and leaves
  // `recorded` empty. This has to run before the bytes and the name are moved into the draft
  // below, or it would record empty ones.
  if (fields.path.present(args)) {
    recorded = args;
    recorded->erase("path");
    (*recorded)["content"] = base64url_encode(source.fileBytes);
    if (!source.sourceName.empty()) (*recorded)["name"] = source.sourceName;
  }
  // Starts from the command's step, then takes the picture by move, so a large file is not held
  // twice in the draft and in `source`.
  doc::CanvasDraft draft = context.step<doc::CanvasDraft>();
  draft.format = std::string(format.key);
  // Kept for the document's life: without the slack of the base64 text it may have been decoded in.
  source.fileBytes.shrink_to_fit();
  draft.picture = std::move(source.fileBytes);
  draft.width_px = header->width;
  draft.height_px = header->height;
  // Moved last of its uses: the reply took its scale and calibration from `placement` earlier.
  draft.placement = std::move(placement);
  draft.name = std::move(source.sourceName);
  const std::uint64_t number = document.add_canvas(std::move(draft));
  // The draft has been moved from, so the canvas is fetched by its new number, and the reply's id
  // and name come from the stored record.
  const doc::Canvas* canvas = document.find(doc::CanvasNumber{number});
  if (!canvas) return unknown_canvas_refusal(doc::format_entity_id(doc::make_entity_id(doc::EntityKind::canvas, number)));
  reply["canvasId"] = id_text(*canvas);
  reply["name"] = canvas->name;
  Outcome outcome = Outcome::success(std::move(reply), {Event{"geometry.changed", json::object()}});
  // Attached to the finished outcome and left empty for a content import. It holds the encoded
  // file, so it is kept apart from the reply the caller sees.
  outcome.recordedArgs = std::move(recorded);
  return outcome;
}

// The handler captures `format` by reference and runs long after this returns, so the format must
// outlive the command. The two static objects do; a local one would not.
CommandDef import_command(const PictureFormat& format, std::string summary) {
  const ImportCanvasArguments& fields = fields_of(format);
  return {
      .name = std::string(format.command),
      .summary = std::move(summary),
      .schema = object_schema({fields.path, fields.content, fields.name, fields.support, fields.origin, fields.rotation,
                               fields.flip, fields.mm_per_pixel, fields.preview}),
      .handler = [&format](Context& context) { return import_canvas(context, format); },
      .command_class = CommandClass::recorded,
  };
}

// Begins with a space because it is appended directly to each format's own first sentence.
constexpr const char* kCommonSummary =
    " The image lies on the support named, at mmPerPixel millimetres per pixel; when mmPerPixel is absent the "
    "calibration comes from the density the file states (a flatbed scan calibrates itself) and otherwise 1 is assumed, "
    "and the reply's calibration field says which happened. A canvas never becomes geometry: sketch over it on the "
    "same plane and build from the sketch. Send path for a file on disk or content for base64 bytes, exactly one of "
    "the two; send preview true first to see the size before anything lands. The picture is decoded once as it "
    "comes in, preview too, so one that is damaged or holds more than 100 million pixels is refused here rather "
    "than when it is first traced or pressed.";

}  // namespace import_canvas_detail

// Differs from the JPEG command only in its format and opening sentence; the arguments' handling
// and the import itself are common to both.
CommandDef import_png() {
  using namespace import_canvas_detail;
  return import_command(png_format(),
                        std::string("Read a PNG image onto a plane as a CANVAS - a calibrated picture to trace over, "
                                    "which is how a broken part gets rebuilt from a photograph.") +
                            kCommonSummary);
}

// Adds the note on orientation after the common text, because a sideways phone photo is the case
// where a JPEG's user needs `rotation`.
CommandDef import_jpeg() {
  using namespace import_canvas_detail;
  return import_command(jpeg_format(),
                        std::string("Read a JPEG image (.jpg and .jpeg are both JPEG) onto a plane as a CANVAS - a "
                                    "calibrated picture to trace over, which is how a broken part gets rebuilt from a "
                                    "photograph.") +
                            kCommonSummary +
                            " A sideways phone photo imports sideways - EXIF orientation is deliberately ignored "
                            "everywhere - and rotation is the remedy.");
}

}  // namespace kelvo::bus
