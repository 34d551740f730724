#include "drawing/sheet_export.hpp"

#include "drawing/sheet_plotting.hpp"
#include "kelvo/reason.hpp"
#include "kelvo/text_length.hpp"
#include "plot/dxf_writer.hpp"
#include "plot/pdf_writer.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::drawing {
namespace sheet_export_detail {

constexpr std::size_t kCaptionLimit = 200;
constexpr std::size_t kHeadingLimit = 80;
// A window sends every heading it translates, used here or not, so the count is generous; it only
// keeps one call from carrying a dictionary without end.
constexpr std::size_t kHeadingCountLimit = 1000;

struct Sentences {
  MessageTemplate message;
  MessageTemplate hint;
};

constexpr Sentences unwritten{
    {"drawing.export.unwritten", "Cannot export {sheet}: {reason}."},
    {"drawing.export.unwritten.hint",
     "Place a view on the sheet with drawing.place_view, or a parts list with drawing.insert_bom, and export again."}};
constexpr Sentences captions_must_object_from{
    {"drawing_export.captions_must_object_from", "`captions` must be an object from a view id to its caption."},
    {"drawing_export.captions_must_object_from.hint",
     "Send captions as {example}, or leave it out and each view prints its English caption."}};
constexpr Sentences captions_names_view{
    {"drawing_export.captions_names_view", "captions names {id}, which is not a view on {id2}."},
    {"drawing_export.captions_names_view.hint",
     "Send a caption only for a view query.drawings lists on {id2}; a view left out prints its English caption."}};
constexpr Sentences captions_must_string{
    {"drawing_export.captions_must_string", "captions.{id} must be a string."},
    {"drawing_export.captions_must_string.hint", "Send the words to print under {id} as text."}};
constexpr Sentences captions_empty{
    {"drawing_export.captions_empty", "captions.{id} is empty."},
    {"drawing_export.captions_empty.hint",
     "Send the words to print under {id}, or leave {id} out of captions and its English caption prints."}};
constexpr Sentences captions_too_long{
    {"drawing_export.captions_characters_long_caption",
     "captions.{id} is {length} characters long; a caption holds at most {limit}."},
    {"drawing_export.captions_characters_long_caption.hint", "Shorten the caption for {id}."}};
constexpr Sentences captions_control{
    {"drawing_export.captions_holds_control_character",
     "captions.{id} holds a control character, such as a line break or a tab."},
    {"drawing_export.captions_holds_control_character.hint", "Send the caption for {id} as one line of text."}};
constexpr Sentences headings_not_object{
    {"drawing.export.headings_not_object",
     "headings must be an object from an English heading to the words to print in its place."},
    {"drawing.export.headings_not_object.hint",
     "Send headings as an object such as TITLE mapped to TITRE, or leave it out and every heading prints in "
     "English."}};
constexpr Sentences headings_too_many{
    {"drawing.export.headings_too_many", "headings holds {count} headings; at most {limit} are read in one call."},
    {"drawing.export.headings_too_many.hint",
     "Send the headings this sheet prints - its title-block labels, table column headers, projection and sheet "
     "place - and leave the rest out."}};
constexpr Sentences heading_not_string{
    {"drawing.export.heading_not_string", "The text for {word} in headings must be a string."},
    {"drawing.export.heading_not_string.hint", "Send the words to print in place of {word} as text."}};
constexpr Sentences heading_empty{
    {"drawing.export.heading_empty",
     "{side, select, word {A heading in headings is empty.} other {The text for {word} in headings is empty.}}"},
    {"drawing.export.heading_empty.hint",
     "Send each heading as the English word the sheet prints, mapped to the words to print in its place, or leave "
     "it out and it prints in English."}};
constexpr Sentences heading_too_long{
    {"drawing.export.heading_too_long",
     "{side, select, word {A heading in headings} other {The text for {word}}} is {length} characters long; a "
     "heading holds at most {limit}."},
    {"drawing.export.heading_too_long.hint", "Shorten it to the words that fit a table cell."}};
constexpr Sentences heading_control{
    {"drawing.export.heading_control",
     "{side, select, word {A heading in headings} other {The text for {word}}} holds a control character, such as "
     "a line break or a tab."},
    {"drawing.export.heading_control.hint", "Send every heading as one line of text."}};

DrawingRefusal refused(const Sentences& sentences, json args = json::object(), std::vector<std::string> entities = {}) {
  return {ErrorCode::invalid_argument, sentences.message, sentences.hint, std::move(args), std::move(entities)};
}

// A line break, a tab, or any C0 or C1 control character (U+0080 to U+009F, C2 80 to C2 9F).
bool holds_control_character(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 32) return true;
    if (byte == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

std::optional<DrawingRefusal> read_captions(const json* given, const doc::Sheet& sheet, SceneTexts& captions) {
  if (given == nullptr || given->is_null()) return std::nullopt;
  if (!given->is_object()) {
    return refused(captions_must_object_from, {{"example", "{\"vw:1\": \"View1 - Front 1:1\"}"}});
  }
  for (const auto& [id, value] : given->items()) {
    if (sheet.find_view(id) == nullptr) {
      return refused(captions_names_view, {{"id", id}, {"id2", sheet.id}}, {sheet.id});
    }
    if (!value.is_string()) return refused(captions_must_string, {{"id", id}}, {id});
    const std::string& text = value.get_ref<const std::string&>();
    if (text.empty()) return refused(captions_empty, {{"id", id}}, {id});
    const std::size_t length = character_count(text);
    if (length > kCaptionLimit) {
      return refused(captions_too_long, {{"id", id}, {"length", length}, {"limit", kCaptionLimit}}, {id});
    }
    if (holds_control_character(text)) return refused(captions_control, {{"id", id}}, {id});
    captions.emplace(id, text);
  }
  return std::nullopt;
}

std::optional<DrawingRefusal> check_heading_side(std::string_view side, const std::string& word,
                                                 const std::string& text) {
  if (text.empty()) return refused(heading_empty, {{"side", side}, {"word", word}});
  const std::size_t length = character_count(text);
  if (length > kHeadingLimit) {
    return refused(heading_too_long, {{"side", side}, {"word", word}, {"length", length}, {"limit", kHeadingLimit}});
  }
  if (holds_control_character(text)) return refused(heading_control, {{"side", side}, {"word", word}});
  return std::nullopt;
}

std::optional<DrawingRefusal> read_headings(const json* given, SceneTexts& headings) {
  if (given == nullptr || given->is_null()) return std::nullopt;
  if (!given->is_object()) return refused(headings_not_object);
  if (given->size() > kHeadingCountLimit) {
    return refused(headings_too_many, {{"count", given->size()}, {"limit", kHeadingCountLimit}});
  }
  for (const auto& [word, value] : given->items()) {
    if (std::optional<DrawingRefusal> refusal = check_heading_side("word", word, word)) return refusal;
    if (!value.is_string()) return refused(heading_not_string, {{"word", word}});
    const std::string& text = value.get_ref<const std::string&>();
    if (std::optional<DrawingRefusal> refusal = check_heading_side("text", word, text)) return refusal;
    headings.emplace(word, text);
  }
  return std::nullopt;
}

}  // namespace sheet_export_detail

std::optional<DrawingRefusal> read_export_texts(const json* captions_given, const json* headings_given,
                                                const doc::Sheet& sheet, SceneTexts& captions, SceneTexts& headings) {
  if (std::optional<DrawingRefusal> refusal = sheet_export_detail::read_captions(captions_given, sheet, captions)) {
    return refusal;
  }
  return sheet_export_detail::read_headings(headings_given, headings);
}

SheetExport export_sheet_bytes(const doc::Document& document, const doc::Sheet& sheet, const doc::Drawing* drawing,
                               const SceneTexts& captions, const SceneTexts& headings,
                               const ViewGeometryServices& services, std::string_view format) {
  SheetExport exported;
  const SheetComposition composed = compose_sheet(document, sheet, drawing, captions, headings, services);
  if (composed.refusal) {
    exported.refusal = composed.refusal;
    return exported;
  }
  const plot::SheetPlot page = plot_sheet(composed.scene);
  Reason reason;
  exported.bytes = format == "pdf" ? plot::drawing_sheet_pdf(page, reason, sheet_spline_polyline)
                                   : plot::write_sheet_dxf(page, reason);
  if (!reason.empty()) {
    exported.refusal = sheet_export_detail::refused(sheet_export_detail::unwritten,
                                                    {{"sheet", sheet.id}, {"reason", reason.to_message()}}, {sheet.id});
    exported.bytes.clear();
    return exported;
  }
  exported.counters = page.counters;
  return exported;
}

}  // namespace kelvo::drawing
