#pragma once
// What the commands that cut one curve at a point share (trim, break, extend): the `preview` and
// `tolerance` pair of their dry runs, the refusals about the point and the curve's kind, and for
// trim and break the swap of the cut curve for new curves made of its pieces.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bus/command/arguments.hpp"
#include "bus/command/context.hpp"
#include "bus/command/outcome.hpp"
#include "sketch_edit_support.hpp"
#include "kelvo/json.hpp"
#include "kelvo/message_template.hpp"
#include "sketch/break_trim.hpp"
#include "sketch/sketch.hpp"

namespace kelvo::bus {

// A preview flattens at this when no tolerance is sent: query.polyline's default.
inline constexpr double kCutPreviewTolerance = 0.01;

// `preview`, off unless sent, and `tolerance`, bounded; neither has a default, since the bus fills
// defaults in and a real call refuses a tolerance.
FlagField cut_preview_field(std::string description);
NumberField cut_tolerance_field(std::string description);

// One cutting edit under way: the sketch's copy, whether it is a dry run, and the curve named.
struct CutEdit {
  SketchEdit edit;
  bool preview = false;
  std::optional<double> tolerance;  // a preview's, as sent
  std::string text;                 // the curve argument as sent
  std::uint64_t curve = 0;
};
// The opening every edit with a dry run shares: the sketch, then a tolerance refused without
// `preview` (with the command's own hint). A refusal, or nothing with `cut.edit`, `cut.preview`
// and `cut.tolerance` filled.
std::optional<Outcome> begin_previewed_edit(Context& context, const FlagField& preview, const NumberField& tolerance,
                                            const MessageTemplate& tolerance_hint, CutEdit& cut);
// The opening of a cutting edit: begin_previewed_edit, then the curve argument resolved. A
// refusal, or nothing with `cut` filled.
std::optional<Outcome> begin_cut_edit(Context& context, const FlagField& preview, const NumberField& tolerance,
                                      const TextField& curve, const MessageTemplate& tolerance_hint, CutEdit& cut);
// The tolerance a preview flattens at.
double preview_tolerance(const CutEdit& cut);
// A real call's ending: the copy stored as one step labelled `verb` + the sketch's name, and the
// result with one sketch.changed.
Outcome finish_cut_edit(Context& context, CutEdit& cut, json result, const std::string& verb);

inline constexpr MessageTemplate lie_alongside_message{"sketch.lie_alongside", "`at` does not lie alongside {curve}."};
// INVALID_ARGUMENT "sketch.lie_alongside" naming the curve argument, with the command's own hint.
Outcome lie_alongside_refusal(const std::string& curve, const MessageTemplate& hint);
// The kind refusal of a command that takes only some kinds: {id, kind} and the curve argument.
Outcome wrong_kind_refusal(const MessageTemplate& message, const MessageTemplate& hint, const std::string& curve,
                           sketch::CurveKind kind);

// {x, y} of a point on a curve, a negative zero written as zero.
json cut_point_json(Vec2 point);
// The ids of these curves of the sketch, in the order given.
json curve_id_list(const sketch::Sketch& sketch, const std::vector<std::uint64_t>& curves);

// What swapping a curve for its pieces did: the constraints that went with it (their ids, in
// constraint order) and the new curves' numbers, in piece order.
struct CutPieces {
  json constraint_ids = json::array();
  std::vector<std::uint64_t> added;
};
// Deletes `curve` with every constraint on it and adds the pieces in order, each with the deleted
// curve's construction and centreline flags and no projection link.
CutPieces replace_with_pieces(sketch::Sketch& sketch, std::uint64_t curve, const std::vector<sketch::CurvePiece>& pieces);
// The curve records of a preview, each with `curveId` null: the new curves have no id yet.
json unnamed_curve_records(const sketch::Sketch& sketch, const std::vector<std::uint64_t>& curves, double tolerance);

// The same lists through a writer of either kind (bus/command/reply_text.hpp), for replies whose
// lists run to hundreds: the curve ids, the unnamed curve records, the points as cut_point_json.
template <class Out>
void write_curve_ids(Out& out, const sketch::Sketch& sketch, const std::vector<std::uint64_t>& curves);
template <class Out>
void write_unnamed_curve_records(Out& out, const sketch::Sketch& sketch, const std::vector<std::uint64_t>& curves,
                                 double tolerance);
template <class Out>
void write_cut_points(Out& out, const std::vector<Vec2>& points);

}  // namespace kelvo::bus
