#pragma once
// One drawing sheet turned into the scene an output plots (sheet_scene.hpp): every view's picture
// worked out afresh through the same code that answers a view's geometry, the marks its child
// views put on it, its dimension, annotation and GD&T records and its hole and bend charts, then
// the sheet's parts lists, revision tables and title block. Nothing is stored and nothing in the
// document changes.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "document/document.hpp"
#include "document/drawing.hpp"
#include "drawing/drawing_refusal.hpp"
#include "drawing/sheet_scene.hpp"
#include "drawing/view_geometry.hpp"

namespace kelvo::drawing {

// English heading to the words printed in its place; checked by the caller.
using SceneTexts = std::map<std::string, std::string, std::less<>>;
// A view's caption in place of its English one; checked by the caller.
using ViewCaptions = std::map<doc::ViewNumber, std::string>;

// When the refusal is set the scene is incomplete and must not be drawn: it is the refusal of the
// first view whose geometry could not be worked out, unchanged.
struct SheetComposition {
  SheetScene scene;
  std::optional<DrawingRefusal> refusal;
};

// `drawing` holds the sheet, or is null (first angle, ISO, no title block). `services` are those a
// view's geometry is worked out with.
SheetComposition compose_sheet(const doc::Document& document, const doc::Sheet& sheet, const doc::Drawing* drawing,
                               const ViewCaptions& captions, const SceneTexts& headings,
                               const ViewGeometryServices& services);

// The words the map holds for exactly that text (bytes, case and all), else the text.
std::string heading_for(const SceneTexts& headings, std::string_view text);
// Only the two values the system derives ("projection", "sheet") are replaced: nothing a person
// typed ever is.
std::string title_cell_value(const SceneTexts& headings, std::string_view key, std::string_view value);

}  // namespace kelvo::drawing
