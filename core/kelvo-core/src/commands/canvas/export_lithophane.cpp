// export.lithophane: a canvas's picture written as a lithophane to a binary STL file, or with
// preview only measured; nothing is added to the document.
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "lithophane_commands.hpp"
#include "document_frame/file_arguments.hpp"
#include "document_frame/path_arguments.hpp"
#include "export_frame/export_frame.hpp"

namespace kelvo::bus {
namespace export_lithophane_detail {

// The arguments shared with the body command, plus those that concern a file. Keeping the shared
// ones in their own struct lets `read_lithophane_request` read them without knowing about paths.
struct ExportLithophaneArguments {
  LithophaneFields lithophane;
  TextField path{"path", "Absolute path to write, conventionally ending .stl. Parent directories must already exist."};
  FlagField preview{"preview",
                    "Tell me, do not do it. Everything is built exactly as a real call builds it, then the bytes are "
                    "thrown away: the reply carries triangles, bytes and the plate's size, and no path because nothing "
                    "landed. Send it without path."};
  SchemaField open{"open", open_schema()};
};

// Absent, or anything other than a boolean, counts as false, so only a literal true asks for the
// file to be opened.
bool open_sent_true(const json& args, const SchemaField& open) {
  const json* value = open.find(args);
  return value && value->is_boolean() && value->get<bool>();
}

// Reads the request, settles every question about the path, then builds, measures and writes. The
// cheap refusals come first because the build decodes the picture and samples the whole field.
Outcome write_lithophane(Context& context) {
  const ExportLithophaneArguments& fields = argument_fields<ExportLithophaneArguments>();
  const LithophaneFields& shared = fields.lithophane;
  const json& args = context.args;
  LithophaneRequest request = read_lithophane_request(context, shared);
  // Must come before the canvas is dereferenced: the pointer is set exactly when nothing was
  // refused.
  if (request.refusal) return std::move(*request.refusal);
  const doc::Canvas& canvas = *request.canvas;
  const picture::LithophaneParams& params = request.params;
  const std::string& canvas_id = request.canvas_id;

  const bool preview = fields.preview.read(args);
  const bool open = open_sent_true(args, fields.open);
  if (std::optional<Outcome> refused = check_path_or_preview(args, preview, "stl")) return std::move(*refused);
  if (std::optional<Outcome> refused = refuse_open_with_preview(open, preview)) return std::move(*refused);
  // A preview keeps the path empty and skips the block below, so neither the extension nor the
  // folder is checked for a file that will not be written.
  const std::string path = preview ? std::string() : fields.path.read(args);
  if (!preview) {
    if (std::optional<Outcome> refused = refuse_bad_path(path, "stl")) return std::move(*refused);
    if (open) {
      if (std::optional<Outcome> refused = check_openable_path(path, {"stl"})) return std::move(*refused);
    }
    if (std::optional<Outcome> refused = refuse_missing_output_folder(path, "export")) return std::move(*refused);
  }

  // A preview is built the same way as a real export, so its triangle count and size are those the
  // file would have, and it meets the same triangle limit and decoding refusals.
  BuiltLithophane built = build_lithophane(canvas_id, canvas, params, "one file", "lithophane");
  if (built.refusal) return std::move(*built.refusal);
  const picture::HeightField& field = built.field;
  // Serialised for a preview as well, because the reply's `bytes` is the length of this string.
  // Binary STL takes 84 bytes and then 50 a triangle, so 1,000 triangles make 50,084 bytes.
  const std::string bytes = picture::write_lithophane_stl(field);
  const picture::PlateSize size = picture::plate_size(field);

  // `width` and `height` are the picture's own, without the frame, while `size` is measured on the
  // field that was built, so the two differ once there is a frame or a bend.
  json result = {{"canvasId", canvas_id},
                 {"shape", shared.shape.word(params.shape)},
                 {"width", params.width},
                 {"height", params.height},
                 {"size", {{"x", size.x}, {"y", size.y}, {"z", size.z}}}};
  // A dome is laid out in rings, so its columns are the vertices of the last ring. The other
  // shapes count cells, one fewer than the sampled positions: 501 column positions give 500
  // columns.
  if (params.shape == picture::lithophane_dome) {
    result["grid"] = {{"columns", field.ringVertices.back()}, {"rows", field.rings.size() - 1}};
  } else {
    result["grid"] = {{"columns", field.columnX.size() - 1}, {"rows", field.rowY.size() - 1}};
  }
  result["triangles"] = field.triangles;
  result["bytes"] = bytes.size();
  if (params.shape != picture::lithophane_flat) {
    result["angle"] = params.angle;
    result["radius"] = field.radius;
  }
  // The picture's circle without its frame: a picture of 100 by 75 mm gives a diameter of 75.
  if (params.shape == picture::lithophane_dome) result["diameter"] = std::min(params.width, params.height);
  if (preview) {
    result["preview"] = true;
    return Outcome::success(std::move(result));
  }
  // `result` is moved into the write, so from here on only `outcome.result` may be added to. The
  // opening is reported only after a write that succeeded, using the path that was written.
  std::filesystem::path written;
  Outcome outcome = write_export_file(path, bytes, std::move(result), written);
  if (outcome.ok) report_open_result(outcome.result, open, written);
  return outcome;
}

}  // namespace export_lithophane_detail

// Read-only and not recorded, since the handler changes nothing in the document, though it does
// write a file.
CommandDef export_lithophane() {
  using namespace export_lithophane_detail;
  const ExportLithophaneArguments& fields = argument_fields<ExportLithophaneArguments>();
  const LithophaneFields& shared = fields.lithophane;
  return {
      .name = "export.lithophane",
      .summary =
          "Writes a canvas's picture as a lithophane to a binary STL file, ready to slice and print. Dark is thick and "
          "bright thin, between minThickness and maxThickness. A flat plate lies with its back on the build plate, "
          "relief up, reading the right way round from above, centred on the origin (print it standing up for the "
          "finest detail); a cylinder is the plate rolled into a lamp shade or curved panel standing on the build "
          "plate; a dome is the picture's inscribed circle on a hollow spherical cap standing on its rim. The picture "
          "is read as the canvas's file holds it, and transparent areas count as white. Nothing is added to the "
          "document and it cannot be undone; the file is written atomically, and the reply says where the bytes "
          "landed. preview true tells the size of the plate and the file without writing anything.",
      .schema = object_schema({shared.canvas, shared.width, shared.min_thickness, shared.max_thickness,
                               shared.resolution, shared.frame, shared.shape, shared.angle, fields.path, fields.preview,
                               fields.open}),
      .readOnly = true,
      .handler = write_lithophane,
      .command_class = CommandClass::other,
  };
}

}  // namespace kelvo::bus
