#pragma once
// The argument readers the view-making edits share: each writes its value or gives the refusal,
// and reads a value that no schema checked (a replay's) the same way as one that was.
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/document.hpp"
#include "drawing/drawing_refusal.hpp"
#include "kelvo/json.hpp"

namespace kelvo::drawing {

// A JSON number (integer or floating) whose value is finite.
inline bool finite_number(const json& value) { return value.is_number() && std::isfinite(value.get<double>()); }

// `sheet` of a command that puts a view on it.
struct SheetRead {
  const doc::Sheet* sheet = nullptr;
  std::optional<DrawingRefusal> refusal;
};
SheetRead resolve_view_sheet_argument(const doc::Document& document, const json& args);

struct ViewBodies {
  bool given = false;  // sent as a list, even an empty one
  std::vector<doc::BodyNumber> ids;
  std::optional<DrawingRefusal> refusal;
};
// `bodies`; `read_view_body_list` checks a list the command built itself (a flat pattern's one body).
ViewBodies read_view_bodies(const doc::Document& document, const json& args);
ViewBodies read_view_body_list(const doc::Document& document, const json& list);

// A view placed at a point of the sheet reads `x` and `y`; `hint` says which kind of view it is.
enum class PositionHint { base, detail };
std::optional<DrawingRefusal> read_view_position(const json& args, PositionHint hint, double& x, double& y);

// `scale`: absent or null leaves it empty. Who the view follows differs by kind, and so does the
// hint: "base" the sheet, "projected" and "auxiliary" the parent, "detail" twice the parent.
std::optional<DrawingRefusal> read_view_scale(const json& args, std::string_view from, std::optional<double>& scale);

// `hiddenLines` then `tangentEdges`, each replacing its preset only when sent.
std::optional<DrawingRefusal> read_view_line_flags(const json& args, std::string_view from, bool& hidden_lines,
                                                   bool& tangent_edges);

// `offset`: a finite number above zero, else the refusal worded for a projected or an auxiliary view.
std::optional<DrawingRefusal> read_view_offset(const json& value, bool auxiliary, double& offset);

}  // namespace kelvo::drawing
