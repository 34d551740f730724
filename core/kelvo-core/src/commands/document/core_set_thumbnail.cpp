// core.set_thumbnail: remembers a document's preview picture in the cache beside the recent list.
#include <algorithm>

#include "base/base64.hpp"
#include "base/build_info.hpp"
#include "bus/command/arguments.hpp"
#include "bus/schema/schema.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_settings.hpp"
#include "document_commands.hpp"
#include "document_frame/path_arguments.hpp"
#include "kelvo/messages.hpp"
#include "stores/template_files.hpp"
#include "stores/thumbnail_cache.hpp"

namespace kelvo::bus {
namespace core_set_thumbnail_detail {

// Counts decoded bytes, not base64 characters: a picture of exactly 131072 bytes passes, though
// its padded text is 174764 characters long.
constexpr std::size_t max_preview_bytes = 131072;

constexpr Refusal not_base64{
    ErrorCode::invalid_argument, "thumbnail.not_base64",
    "image is not valid base64.",
    "Send the PNG's bytes base64-encoded - either alphabet, padding optional."};
constexpr Refusal not_png{
    ErrorCode::invalid_argument, "thumbnail.not_png",
    "image is not a PNG.",
    "Kelvo keeps previews as PNG. Strip any data:image/png;base64, prefix before sending, and check the picture is "
    "not a JPEG."};
// {bytes} and {most} are filled by name in set_thumbnail, the second from max_preview_bytes, so
// changing the limit changes the message too.
constexpr Refusal preview_too_large{
    ErrorCode::invalid_argument, "preview_image.too_large",
    "image is {bytes} bytes, and a preview may be at most {most}.",
    "Render it smaller - 256x192 is the size Kelvo's own window sends, and comes to about twenty kilobytes."};
constexpr Refusal write_failed{
    ErrorCode::file_locked, "preview_cache.write_failed",
    "Kelvo could not update the preview cache at {path} ({reason}).",
    "Your document is unaffected. Check that the folder is writable if you want Kelvo to show previews."};

struct SetThumbnailArguments {
  TextField path{"path",
                 "Absolute path of the document this is a picture of - the same spelling query.recent reports, "
                 "because that is what the picture is looked up by.",
                 {.required = true}};
  // The character bound here limits the text as sent; the preview's own limit is checked later, on
  // the decoded bytes.
  TextField image{"image",
                  "The PNG, base64 - either alphabet, padding optional. Send the bytes only, without a "
                  "data:image/png;base64, prefix. view.screenshot answers exactly this.",
                  {.required = true, .most_characters = kMostFileCharacters}};
};

// Compares the eight signature bytes only; the picture is not decoded. The explicit length fixes
// the view at those eight bytes.
bool is_png(std::string_view bytes) {
  static constexpr std::string_view signature{"\x89PNG\r\n\x1a\n", 8};
  return bytes.size() >= signature.size() && bytes.substr(0, signature.size()) == signature;
}

// Everything about the request is checked before settings, template folder or cache are consulted,
// so a refused picture changes nothing. Whether it is then stored depends on the recent list's
// size and on the document being a template.
Outcome set_thumbnail(Context& context) {
  const auto& fields = argument_fields<SetThumbnailArguments>();
  const std::string path = fields.path.read(context.args);
  const std::string image = fields.image.read(context.args);
  if (std::optional<Outcome> refused = refuse_bad_path(path, "kelvo")) return std::move(*refused);
  const std::optional<std::string> bytes = base64_decode(image);
  if (!bytes) return Outcome::failure(not_base64);
  // Tested before the size, so a large JPEG is refused for its format rather than told to shrink.
  if (!is_png(*bytes)) return Outcome::failure(not_png);
  if (bytes->size() > max_preview_bytes) {
    return Outcome::failure(preview_too_large,
                            {{"bytes", std::to_string(bytes->size())}, {"most", std::to_string(max_preview_bytes)}});
  }

  const Session& session = *context.session;
  const std::int64_t cap = recent_count(session);
  std::vector<std::filesystem::path> pinned;
  // The template folder is listed on each call, so a template added or removed since the last one
  // is taken into account. The paths can be moved out because the listing is a temporary.
  for (TemplateFile& file : list_document_files(session.settings().templates_folder)) pinned.push_back(std::move(file.path));
  const std::filesystem::path document(path);
  const bool is_pinned = contains_document_path(pinned, document);

  bool stored = false;
  std::size_t cached = 0;
  // With a cap of 0 an ordinary document's picture is not stored, while a template's still is. No
  // cache file configured means nothing is stored for either.
  if (!session.settings().thumbnails_file.empty() && (cap >= 1 || is_pinned)) {
    // The bytes are encoded again rather than passing on `image`, so the cache holds one spelling
    // whichever alphabet or padding the caller used. An empty return means it was written, and
    // `cached` is handed over to receive the count.
    const std::string failure = record_thumbnail(session.settings().thumbnails_file, document, base64_encode(*bytes),
                                                 utc_timestamp_now(), cap, pinned, &cached);
    if (!failure.empty()) {
      return Outcome::failure(write_failed, {{"path", path_to_utf8(session.settings().thumbnails_file)}, {"reason", failure}});
    }
    stored = true;
  }
  // Nothing was recorded, so `cached` is still 0 and the count has to be read from the cache.
  if (!stored) cached = read_thumbnail_cache(session.settings().thumbnails_file).size();
  // Not storing is still a success; callers tell the cases apart by `stored` and `pinned`.
  return Outcome::success(
      {{"bytes", bytes->size()}, {"cached", cached}, {"path", path}, {"pinned", is_pinned}, {"stored", stored}});
}

}  // namespace core_set_thumbnail_detail

CommandDef core_set_thumbnail() {
  using namespace core_set_thumbnail_detail;
  // The same field objects the handler reads go into the schema, so names and limits are stated
  // once.
  const auto& fields = argument_fields<SetThumbnailArguments>();
  return {
      .name = "core.set_thumbnail",
      .summary = "Remember the preview picture for a document, so Open Recent and the template gallery can show what "
                 "it looks like. Kelvo's own window sends one after every save; any client with a viewport can. The "
                 "picture is a cache beside the recent list and is NOT part of the .kelvo file - a document sent to "
                 "somebody else arrives with no preview and grows one the first time they save it, which is why a "
                 "preview can never disagree with the drawing. The newest files.recentCount of them are kept, so "
                 "turning the recent list off forgets the pictures too - EXCEPT for a document that is on the "
                 "template shelf, whose picture is kept for as long as the template is, because nothing puts a "
                 "template in the recent list. The reply's pinned says which of the two happened.",
      .schema = object_schema({fields.path, fields.image}),
      .readOnly = false,
      .handler = set_thumbnail,
      .command_class = CommandClass::other,
      .road = Road::session,
  };
}

}  // namespace kelvo::bus
