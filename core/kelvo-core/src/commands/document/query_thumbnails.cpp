// query.thumbnails: the cached preview pictures of the documents asked for, in the order asked.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_settings.hpp"
#include "document_frame/path_arguments.hpp"
#include "stores/thumbnail_cache.hpp"

namespace kelvo::bus {
namespace query_thumbnails_detail {

// As many as files.recentCount can keep; a larger shelf is read in more than one call.
constexpr std::size_t max_thumbnail_paths = 50;

// One field object serves both the published schema and the lookup in read_thumbnails, so the
// argument's name and its limits cannot drift apart between the two.
struct QueryThumbnailsArguments {
  TextListField paths{"paths",
                      "Absolute paths of the documents to look up - query.recent's and query.templates' own "
                      "spellings. At most 50 per call, which is files.recentCount's own maximum; a shelf larger than "
                      "that is read in more than one call.",
                      true,
                      {.min_items = 1, .max_items = max_thumbnail_paths}};
};

// All paths are checked before the cache is read, so a single bad entry refuses the whole call
// instead of giving a partial answer. On success there is one entry per path asked, duplicates
// included, in the same order.
Outcome read_thumbnails(Context& context) {
  const json* paths = argument_fields<QueryThumbnailsArguments>().paths.find(context.args);
  std::vector<std::string> asked;
  // The loop keeps its own bounds: a null pointer leaves the list empty, and reading stops after
  // 50 elements however long the array is.
  for (std::size_t i = 0; paths != nullptr && i < paths->size() && i < max_thumbnail_paths; ++i) {
    const json& element = (*paths)[i];
    // A non-string element becomes an empty text instead of making get throw, which leaves the
    // verdict to refuse_bad_path_entry along with the element's index.
    const std::string text = element.is_string() ? element.get<std::string>() : std::string();
    if (std::optional<Outcome> refused = refuse_bad_path_entry(text, i, "kelvo")) return std::move(*refused);
    asked.push_back(text);
  }
  // Read once per call, so every lookup below works on the same snapshot of the cache.
  const std::vector<ThumbnailEntry> cache = read_thumbnail_cache(context.session->settings().thumbnails_file);
  json thumbnails = json::array();
  for (const std::string& path : asked) {
    const std::optional<ThumbnailEntry> found = find_thumbnail(cache, std::filesystem::path(path));
    // A miss is an answer and not an error: image and savedAt are both null but stay present, and
    // path repeats the caller's own spelling so that entries can be matched.
    thumbnails.push_back({{"image", found ? json(found->image) : json(nullptr)},
                          {"path", path},
                          {"savedAt", found ? json(found->savedAt) : json(nullptr)}});
  }
  return Outcome::success({{"thumbnails", std::move(thumbnails)}});
}

}  // namespace query_thumbnails_detail

CommandDef query_thumbnails() {
  using namespace query_thumbnails_detail;
  return {
      .name = "query.thumbnails",
      .summary = "Read the preview pictures Kelvo has cached for these documents, in the order asked for. Each entry "
                 "answers the PNG as base64 or null when nothing is cached for that path - a document Kelvo has never "
                 "had a picture of, and one whose picture has fallen off the end of the list, are the same answer. A "
                 "preview is kept even when the file itself has gone, because a picture of what used to be there is "
                 "the clearest way to say where it was.",
      .schema = object_schema({argument_fields<QueryThumbnailsArguments>().paths}),
      .readOnly = true,
      .handler = read_thumbnails,
      .command_class = CommandClass::other,
      .road = Road::session,
  };
}

}  // namespace kelvo::bus
