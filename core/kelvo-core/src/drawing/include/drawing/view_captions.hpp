#pragma once
// The caption a view prints under itself when nobody gave it another: "View1 — Front 1:2", its
// name, what it shows and its scale, and how far it is turned when it is.
#include <optional>
#include <string>
#include <string_view>

#include "document/drawing.hpp"

namespace kelvo::drawing {

// What a caption says, read off a view as the drawing listing answers it.
struct CaptionFacts {
  std::string name;  // the id when the name is empty
  std::optional<std::string> direction;  // its word; none for a view that looks along no standard direction
  bool flat_pattern = false;
  bool detail = false;
  bool auxiliary = false;
  std::string parent;  // the parent's name, else its stored id
  double scale = 1.0;
  double rotation = 0.0;  // degrees
};
CaptionFacts caption_facts(const doc::Sheet& sheet, const doc::View& view, doc::ProjectionAngle projection);
// The name, then the flat pattern, the detail or auxiliary of its parent or the direction, the
// scale, and " · rotated 90°" for a turned view.
std::string view_caption(const CaptionFacts& facts);

}  // namespace kelvo::drawing
