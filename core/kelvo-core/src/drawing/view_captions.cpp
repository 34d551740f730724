/*
 * Turns a view on a sheet into its caption in two stages: caption_facts works out the name,
 * direction, parent and scale from the sheet, and view_caption joins those facts into text. The
 * second stage needs no sheet, so wording stays apart from lookup. Of the facts that can name the
 * picture, flat pattern wins over detail, and detail over auxiliary.
 */
#include "drawing/view_captions.hpp"

#include <cctype>
#include <cmath>

#include "drawing/sheet_tables.hpp"
#include "drawing/view_chains.hpp"
#include "drawing/view_frames.hpp"
#include "drawing/view_scale.hpp"
#include "drawing/vocabulary.hpp"
#include "kelvo/entity_id.hpp"

namespace kelvo::drawing {

CaptionFacts caption_facts(const doc::Sheet& sheet, const doc::View& view, doc::ProjectionAngle projection) {
  CaptionFacts facts;
  facts.name = view.name.empty() ? doc::id_of(view) : view.name;
  const ViewLook look = view_look(sheet, view, projection);
  if (look.direction) {
    facts.direction = std::string(view_direction_name(*look.direction));
    facts.rotation = look.rotation;
  }
  facts.flat_pattern = view.flatPattern;
  facts.detail = view.detail.has_value();
  facts.auxiliary = view.auxiliary.has_value();
  const doc::View* parent = sheet.find_view(view.parent);
  facts.parent = parent != nullptr ? parent->name : parent_id(view);
  facts.scale = look.effective_scale;
  return facts;
}

std::string view_caption(const CaptionFacts& facts) {
  std::string direction = facts.direction.value_or("");
  // toupper is undefined for a negative char, hence the cast first.
  if (!direction.empty()) direction[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(direction[0])));
  std::string middle;
  if (facts.flat_pattern) {
    middle = "Flat pattern";
  } else if (facts.detail) {
    middle = "Detail of " + facts.parent;
  } else if (facts.auxiliary && !facts.direction) {
    // Reached when the view has no direction to name; an auxiliary view that lands on a standard
    // direction is captioned by that direction.
    middle = "Auxiliary of " + facts.parent;
  } else {
    middle = direction;
  }
  std::string caption = facts.name + " \u2014 " + middle + " " + scale_text(facts.scale);
  if (facts.rotation != 0.0) caption += " \u00b7 rotated " + std::to_string(std::llround(facts.rotation)) + "\u00b0";
  return caption;
}

}  // namespace kelvo::drawing
