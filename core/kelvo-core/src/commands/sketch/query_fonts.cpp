// query.fonts: the font files sketch text can name, filtered and paged.
#include "base/journal.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "sketch_description.hpp"
#include "sketch/fonts.hpp"

namespace kelvo::bus {
namespace query_fonts_detail {

struct QueryFontsArguments {
  TextField filter{"filter",
                   "Case-insensitive substring, matched against the family, the style and the path — so \"arial\" "
                   "finds Arial Bold and \"bold\" finds every bold face. Omit for all of them."};
  IntegerField limit = page_limit_field("Maximum fonts in this page.");
  IntegerField start = page_start_field("Index into the matching list to start at. Resume from nextIndex.");
};

// `lowered` must already be in lower case, since only the font's own texts are lowered here. One
// match among family, style and path is enough.
bool font_matches(const sketch::FontEntry& font, const std::string& lowered) {
  return journal::ascii_lower(font.family).find(lowered) != std::string::npos ||
         journal::ascii_lower(font.style).find(lowered) != std::string::npos ||
         journal::ascii_lower(font.path).find(lowered) != std::string::npos;
}

Outcome list_fonts(Context& context) {
  const QueryFontsArguments& fields = argument_fields<QueryFontsArguments>();
  // Kept in a variable because the same list is both scanned and reported back in the reply.
  const std::vector<std::string> directories = sketch::font_directories();
  std::vector<sketch::FontEntry> fonts = sketch::scan_fonts(directories);
  // Taken before the filter removes entries, so `total` counts what the scan found and `matched`
  // what is left.
  const std::size_t total = fonts.size();
  // A missing filter and an empty one both end up as an empty string, which skips the filtering
  // below and keeps the whole list.
  const std::string lowered = journal::ascii_lower(fields.filter.find(context.args).value_or(""));
  if (!lowered.empty()) {
    std::erase_if(fonts, [&](const sketch::FontEntry& font) { return !font_matches(font, lowered); });
  }
  std::optional<std::uint64_t> next;
  // Paging runs on the filtered list, so `start` and nextIndex are positions among the matches. A
  // client that resumes must send the same filter again.
  json page = fill_page(
      fonts, read_page_request(context.args, fields.start, fields.limit),
      [](const sketch::FontEntry& font) { return json{{"path", font.path}, {"family", font.family}, {"style", font.style}}; },
      next);
  // fontCount has to stay ahead of `fonts`: braced initializers are evaluated from left to right,
  // and page.size() must be read before `page` is moved. With 300 fonts, 12 matches and a page of
  // 5, the reply says fontCount 5, matched 12 and total 300.
  json result = {{"fontCount", page.size()},
                 {"fonts", std::move(page)},
                 {"matched", fonts.size()},
                 {"total", total},
                 {"directories", directories}};
  // Present only when fill_page set a place to resume, so its absence tells the client to stop.
  if (next) result["nextIndex"] = *next;
  return Outcome::success(std::move(result));
}

}  // namespace query_fonts_detail

// The handler takes nothing from the context but its arguments, which fits a command registered
// without needs_document.
CommandDef query_fonts() {
  using namespace query_fonts_detail;
  const QueryFontsArguments& fields = argument_fields<QueryFontsArguments>();
  return {
      .name = "query.fonts",
      .summary =
          "The font files on this machine, ready to name in sketch.draw's `font`. Each entry is a path plus the family "
          "and style read out of the file itself: `font` takes a path and never a family name, so this is how to find "
          "one. Entries are ordered by family, then style, then path, and paged. A file that cannot be parsed is "
          "skipped rather than reported, and only the first face of a .ttc collection is listed, because that is the "
          "only face a path alone can reach. Nothing is installed, cached on disk or modified: it is a directory scan. "
          "Setting KELVO_FONT_DIRS (folders separated by \";\") searches there instead, and `directories` in the "
          "reply always says where the answer came from.",
      .schema = object_schema({fields.filter, fields.limit, fields.start}),
      .readOnly = true,
      .handler = list_fonts,
      .command_class = CommandClass::other,
      .road = Road::session,
  };
}

}  // namespace kelvo::bus
