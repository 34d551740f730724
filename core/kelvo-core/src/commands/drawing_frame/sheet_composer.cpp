/*
 * Composes a whole sheet into one scene that can be drawn without going back to the model.
 * compose_sheet takes the views in sheet order, has compute_view_picture project each one, moves
 * the curves into a SceneView and reads the remaining marks, records and charts from the reply
 * that came with them. The sheet's own tables and title block follow once the views are done. The
 * first view that is refused ends the work, and its refusal is handed on.
 */
#include "drawing_frame/sheet_composer.hpp"

#include <cctype>
#include <cmath>
#include <vector>

#include "drawing_frame/drawing_json.hpp"
#include "drawing_frame/scene_records.hpp"
#include "drawing_frame/scene_tables.hpp"
#include "drawing/sheet_draft.hpp"
#include "drawing/sheet_tables.hpp"
#include "drawing/view_captions.hpp"
#include "drawing/view_chains.hpp"
#include "drawing/view_marks.hpp"
#include "drawing/view_scale.hpp"
#include "drawing/vocabulary.hpp"
#include "scene_json.hpp"

namespace kelvo::drawing {
namespace sheet_composer_detail {

using namespace scene_json;

// The parent's name when the sheet holds it, else the stored id text.
std::string parent_label(const doc::Sheet& sheet, const doc::View& view) {
  const doc::View* parent = sheet.find_view(view.parent);
  return parent != nullptr ? parent->name : parent_id(view);
}

void add_bend_lines(const json& reply, SceneView& scene_view) {
  for (const json& line : list(reply, "bendLines")) {
    const json& start = value_of(line, "start");
    const json& end = value_of(line, "end");
    scene_view.bend_lines.push_back(
        line_geometry({number(start, "x"), number(start, "y")}, {number(end, "x"), number(end, "y")}));
  }
}

void add_break_lines(const json& reply, SceneView& scene_view) {
  const json& broken = value_of(reply, "broken");
  // The axis is stored once for the break, not on each line, so it is read here and copied to
  // every line. Without a broken object, or with an axis other than "y", the lines count as lying
  // along x.
  const bool along_y = broken.is_object() && text(broken, "axis", "x") == "y";
  for (const json& line : list(reply, "breakLines")) {
    scene_view.break_lines.push_back({along_y, number(line, "at"), number(line, "lo"), number(line, "hi")});
  }
}

}  // namespace sheet_composer_detail

using namespace sheet_composer_detail;

std::string default_view_caption(const json& view, std::string_view parent_label) {
  CaptionFacts facts;
  facts.name = text(view, "name");
  // A view with an empty or missing name is captioned by its id.
  if (facts.name.empty()) facts.name = text(view, "id");
  // Set only for a text, so a view without a direction of its own leaves the fact as it was
  // initialised, not as an empty string.
  if (value_of(view, "direction").is_string()) facts.direction = text(view, "direction");
  facts.flat_pattern = flag(view, "flatPattern");
  facts.detail = value_of(view, "detail").is_object();
  facts.auxiliary = value_of(view, "auxiliary").is_object();
  facts.parent = std::string(parent_label);
  // Without a stated scale the caption is worked out for 1.0, since the reader's usual default of
  // 0 is no usable scale.
  facts.scale = number(view, "effectiveScale", 1.0);
  facts.rotation = number(view, "rotation");
  return view_caption(facts);
}

SheetComposition compose_sheet(const doc::Document& document, const doc::Sheet& sheet, const doc::Drawing* drawing,
                               const ViewCaptions& captions, const SceneTexts& headings,
                               const ViewGeometryServices& services) {
  SheetComposition composed;
  SheetScene& scene = composed.scene;
  scene.width = sheet.width;
  scene.height = sheet.height;
  // A sheet without a drawing is composed as ISO in first angle projection.
  scene.standard = drawing != nullptr && drawing->standard == doc::DraftingStandard::asme ? "asme" : "iso";
  const doc::ProjectionAngle projection = drawing != nullptr ? drawing->projection : doc::ProjectionAngle::first;

  for (const doc::View& view : sheet.views) {
    ViewPicture picture = compute_view_picture(document, view, services);
    // The scene returned here already holds the earlier views and their charts but no sheet
    // tables, so a caller must test the refusal before using the scene.
    if (picture.refusal) {
      composed.refusal = std::move(picture.refusal);
      return composed;
    }
    SceneView scene_view;
    // A caption passed in for the view's number wins; the standard one is worked out only when
    // there is none.
    const auto caption = captions.find(doc::number_of(view));
    scene_view.caption =
        caption != captions.end() ? caption->second : view_caption(caption_facts(sheet, view, projection));
    // The view's place, scale and line choices are the records' own, not its listing's.
    const Vec2 place = view_page_position(sheet, view, projection);
    scene_view.x = place.x;
    scene_view.y = place.y;
    scene_view.scale = view_effective_scale(sheet, view);
    scene_view.hidden_lines = view.hiddenLines;
    scene_view.tangent_edges = view.tangentEdges;
    // Only the curve lists are moved out of the picture; its reply stays whole and is read by the
    // calls below.
    scene_view.visible = std::move(picture.visible);
    scene_view.hidden = std::move(picture.hidden);
    scene_view.cut = std::move(picture.cut);
    scene_view.tangent = std::move(picture.tangent);
    scene_view.breakout_boundary = std::move(picture.breakout_boundary);
    add_bend_lines(picture.reply, scene_view);
    add_scene_records(picture.reply, document.units(), scene_view);
    add_callout_rims(document, view, view_basis_of(sheet, view, projection), services.faces, scene_view);
    add_child_marks(sheet, view, projection, scene_view);
    add_break_lines(picture.reply, scene_view);
    // Charts go straight to the sheet's list, not to the view, so they are printed in view order
    // and ahead of the parts lists.
    add_view_tables(view, picture.reply, scene_view, scene.tables);
    scene.views.push_back(std::move(scene_view));
  }
  // Has to follow the loop: it also looks up the column headings of the charts the views added.
  add_sheet_tables(document, sheet, drawing, headings, scene);
  return composed;
}

}  // namespace kelvo::drawing
