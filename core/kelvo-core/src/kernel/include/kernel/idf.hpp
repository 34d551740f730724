#pragma once
// Circuit boards in the IDF 3.0 text pair: the board file (.emn: header, outline and thickness,
// drilled holes, placements) and the component library (.emp: one outline and height per
// package), read from text in memory into plain records in millimetres; the loops of outline
// vertices as lines, arcs and circles; and the exact bodies a board and its placed components
// make. Every failure says why in a sentence that reads after "line {line}: ". No Open CASCADE here.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvo/geometry.hpp"
#include "kelvo/reason.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/region.hpp"
#include "kernel/solid.hpp"

namespace kelvo::kernel {

// What one read may hold. A real board's pair is a few megabytes; these stop a crafted file from
// holding the command thread or the memory long before the geometry is built.
inline constexpr std::size_t kIdfMaxBytes = std::size_t{32} << 20;
inline constexpr std::size_t kIdfMaxLines = 1'000'000;      // lines that are neither blank nor comments
inline constexpr std::size_t kIdfMaxTokens = 4'000'000;     // values in the whole file
inline constexpr std::size_t kIdfMaxLoopVertices = 100'000;  // in one loop
inline constexpr std::size_t kIdfMaxHoles = 100'000;
inline constexpr std::size_t kIdfMaxPlacements = 50'000;

// One significant line: its physical line number (from 1, blank and comment lines counted) and its
// tokens, at least one.
struct IdfLine {
  std::uint64_t line = 0;
  std::vector<std::string> tokens;
};

struct IdfVertex {
  double x = 0.0;      // mm
  double y = 0.0;      // mm
  double angle = 0.0;  // degrees, as written
};

struct IdfLoop {
  std::int32_t label = 0;
  std::vector<IdfVertex> vertices;
};

struct IdfHole {
  double diameter = 0.0;
  double x = 0.0;
  double y = 0.0;
};

struct IdfPlacement {
  std::string package;
  std::string part_number;
  std::string refdes;
  double x = 0.0;
  double y = 0.0;
  double offset = 0.0;
  double rotation = 0.0;  // degrees, as written
  bool top = true;
  std::string status = "PLACED";  // upper-cased
};

struct IdfBoard {
  std::string name;
  double thickness = 0.0;
  std::vector<IdfLoop> loops;
  std::vector<IdfHole> holes;
  std::vector<IdfPlacement> placements;
  std::vector<std::string> ignored_sections;  // upper-cased, each once, in order of first appearance
};

struct IdfPackage {
  std::string geometry;
  std::string part_number;
  double height = 0.0;
  std::vector<IdfLoop> loops;
};

struct IdfLibrary {
  std::vector<IdfPackage> packages;
  std::vector<std::string> ignored_sections;
};

struct IdfParseFailure {
  Reason reason;
  std::uint64_t line = 0;
};

enum class LoopSegmentKind : std::uint8_t { line = 0, arc = 1, circle = 2 };

// A line uses its two points; a circle its centre and radius, both points being the vertex on it;
// an arc every field. Angles in radians, the sweep signed (positive counter-clockwise).
struct LoopSegment {
  LoopSegmentKind kind = LoopSegmentKind::line;
  Vec2 start{};
  Vec2 end{};
  Vec2 centre{};
  double radius = 0.0;
  double start_angle = 0.0;
  double sweep = 0.0;
};

// The board file's and the library's records, or nothing with `failure` saying why and where.
std::optional<IdfBoard> read_idf_board(std::string_view text, IdfParseFailure& failure);
std::optional<IdfLibrary> read_idf_library(std::string_view text, IdfParseFailure& failure);

// The loop's segments; none, with `reason` set, when the loop is refused.
std::vector<LoopSegment> idf_loop_segments(const IdfLoop& loop, Reason& reason);

// The steps both readers share. `split_idf_lines` stops, with `failure` set, at the first cap it
// passes.
std::vector<IdfLine> split_idf_lines(std::string_view text, IdfParseFailure& failure);
std::vector<std::string> tokenize_idf_line(std::string_view line);
std::optional<double> parse_idf_number(std::string_view token);
std::optional<double> idf_units_scale(std::string_view token);
// Appends the line's vertex to the loop being filled (the last of `loops`, while `filling`), or to
// a new loop when its label differs or nothing is being filled.
bool read_idf_vertex(const IdfLine& line, double scale, bool& filling, std::vector<IdfLoop>& loops,
                     IdfParseFailure& failure);

// The segments as region curves on the XY plane, turned to run counter-clockwise.
std::vector<CurveGeometry> loop_region_curves(const std::vector<LoopSegment>& segments);
// A package's outline as it lies on the board: mirrored in the package's y axis on the bottom
// side, turned by the placement's rotation and moved to its position.
IdfLoop place_package_loop(const IdfLoop& loop, const IdfPlacement& placement);
// The full circle of a drilled hole, as a loop labelled 1.
IdfLoop drilled_hole_loop(const IdfHole& hole);

// Why a placement made no body.
enum class IdfSkip : std::uint8_t { unplaced = 0, no_library = 1, no_library_entry = 2, no_height = 3, bad_outline = 4 };
std::string_view idf_skip_word(IdfSkip reason);

struct IdfSkipped {
  std::size_t placement = 0;
  IdfSkip reason = IdfSkip::unplaced;
};

// The board's solid (its thickness along +Z from z = 0, cut by its cutouts and drilled holes) and
// one solid per buildable placement, in placement order. When the board cannot be made, `board` is
// empty and either `outline_failure` (a loop refused) or `board_failure` (the prism refused) says
// why; nothing else is built then.
struct IdfBodies {
  Solid board;
  std::vector<Solid> parts;
  std::vector<std::size_t> placed;  // the placement of each part
  std::vector<IdfSkipped> skipped;
  Reason outline_failure;
  KernelError board_failure;
};
IdfBodies make_idf_bodies(const IdfBoard& board, const IdfLibrary* library);

}  // namespace kelvo::kernel
