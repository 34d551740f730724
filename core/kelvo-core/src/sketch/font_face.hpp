#pragma once
// A font file opened for reading after its structure was checked, so that the TrueType reader
// underneath never indexes outside the bytes it was given. Face 0 only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kelvo::sketch {

struct GlyphVertex {
  enum Kind : std::uint8_t { move = 1, line = 2, quadratic = 3, cubic = 4 };
  std::uint8_t kind = move;
  double x = 0, y = 0, cx = 0, cy = 0, cx1 = 0, cy1 = 0;
};

class FontFace {
 public:
  FontFace();
  ~FontFace();
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  // False when the bytes are not a font this reader can take safely.
  bool open(std::vector<unsigned char> bytes);

  std::string font_name_string(int name_id) const;
  int glyph_index(int codepoint) const;
  // False when the glyph has no box or its data is damaged.
  bool glyph_box(int glyph, int& x0, int& y0, int& x1, int& y1) const;
  int ascent() const;
  int kern_advance(int previous_codepoint, int codepoint) const;
  int advance_width(int glyph) const;
  // False when the outline cannot be read safely.
  bool glyph_shape(int glyph, std::vector<GlyphVertex>& vertices) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kelvo::sketch
