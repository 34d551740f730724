#pragma once
// The tables and the title block of a scene: a view's hole and bend tables with their rows and
// tags from its geometry reply, the sheet's parts lists from the document's bill of materials, its
// revision tables from their stored rows, and the title block's cells. Last, the words of a
// person's language replace the English headings.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/bill_of_materials.hpp"
#include "document/document.hpp"
#include "document/drawing.hpp"
#include "drawing/sheet_draft.hpp"
#include "drawing_frame/sheet_composer.hpp"
#include "drawing/sheet_scene.hpp"
#include "kelvo/json.hpp"

namespace kelvo::drawing {

// The view's hole tables, then its bend tables, appended to `tables`; the first of each kind also
// gives the view its tags, and hole tables their origin marks.
void add_view_tables(const doc::View& view, const json& reply, SceneView& scene_view,
                     std::vector<SceneTable>& tables);
// The sheet's parts lists, then its revision tables, then its title block (when `drawing` holds
// the sheet); last every column label of every table goes through heading_for.
void add_sheet_tables(const doc::Document& document, const doc::Sheet& sheet, const doc::Drawing* drawing,
                      const SceneTexts& headings, SheetScene& scene);

// The words the map holds for exactly that text (bytes, case and all), else the text.
std::string heading_for(const SceneTexts& headings, std::string_view text);
// Only the two values the system derives ("projection", "sheet") are replaced: nothing a person
// typed ever is.
std::string title_cell_value(const SceneTexts& headings, std::string_view key, std::string_view value);

}  // namespace kelvo::drawing
