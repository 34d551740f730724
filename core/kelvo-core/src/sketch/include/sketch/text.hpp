#pragma once
// Sketch text: one line in one font file, laid out with kerning and turned into glyph outlines,
// then into line and Bézier-spline curves of a shape.
#include <cstdint>
#include <string>
#include <vector>

#include "kelvo/geometry.hpp"
#include "sketch/shape.hpp"
#include "sketch/sketch_error.hpp"

namespace kelvo::sketch {

// Each character becomes tens of curves; longer runs are refused rather than flooding a sketch.
inline constexpr std::size_t kMaxTextCodePoints = 1000;

enum class TextAlign : std::uint8_t { left = 0, center = 1, right = 2 };

struct TextRequest {
  std::string fontPath;  // used exactly as written, never looked up
  std::string text;      // UTF-8
  double size = 0.0;     // cap height, mm
  Vec2 position;
  double rotation = 0.0;  // degrees, counter-clockwise
  TextAlign align = TextAlign::left;
};

struct GlyphSegment {
  enum Kind : std::uint8_t { line = 0, quadratic = 1, cubic = 2 };
  std::uint8_t kind = line;
  Vec2 start;
  Vec2 end;
  Vec2 control1;  // quadratic and cubic
  Vec2 control2;  // cubic

  bool operator==(const GlyphSegment&) const = default;
};

struct GlyphContour {
  std::vector<GlyphSegment> segments;  // closed: the last ends where the first starts
  double origin = 0.0;                 // the glyph's origin on the baseline, after kerning and alignment
};

struct TextOutlines {
  std::vector<GlyphContour> contours;
  double advance = 0.0;  // mm
};

SketchError text_outlines(const TextRequest& request, TextOutlines& outlines);
SketchError text_shape(const TextOutlines& outlines, bool construction, BuiltShape& shape);
// "U+0041 'A'"; the character is shown only when it is printable ASCII.
// Stands each glyph upright on the path at its own distance (a closed path wraps the run round), its baseline `offset` to the left of
// the path's direction. The outlines must be made at the origin, unrotated, with the same `align`.
SketchError text_on_path(const TextOutlines& outlines, const SketchCurve& path, double offset, TextAlign align,
                         bool construction, BuiltShape& shape);
std::string glyph_label(std::uint32_t codepoint);
SketchError text_refusal(std::string message, std::string hint);

}  // namespace kelvo::sketch
