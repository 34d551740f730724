#pragma once
// Fitting the main window to the screen: a window larger than the work area (less a margin) is
// shrunk, but never below its minimum size, even when that minimum exceeds the screen.
#include <cstdint>
#include <optional>

namespace kelvo::shell {

struct PixelSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PixelSize&) const = default;
};

struct FitInput {
  PixelSize work_area;  // physical pixels: the monitor less its panels
  double scale = 1.0;   // physical pixels per logical pixel
  PixelSize outer;      // the window with its frame, physical pixels
  PixelSize inner;      // the client area, physical pixels
  PixelSize minimum;    // logical pixels; 0 where none is configured
};

inline constexpr std::uint32_t fit_margin = 32;

// The new inner size in physical pixels, or nothing when the window already fits.
std::optional<PixelSize> fitted_inner_size(const FitInput& input);

}  // namespace kelvo::shell
