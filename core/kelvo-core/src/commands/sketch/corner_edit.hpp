#pragma once
// What the fillet and the chamfer share: the two curves and their keep points, read and checked in
// one order; the two curves cut back and the new corner curve tied to them; and the reply, whose
// keys differ only in the corner curve's own fields.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "bus/command/arguments.hpp"
#include "bus/command/context.hpp"
#include "bus/command/outcome.hpp"
#include "curve_cut_edit.hpp"
#include "kelvo/json.hpp"
#include "kelvo/message_template.hpp"
#include "sketch/corner_blend.hpp"

namespace kelvo::bus {

// The arguments both take, with the command's own words; the size (`radius` or `distances`) is the
// command's.
struct CornerArguments {
  TextField sketch_id;
  TextListField curves;
  SchemaField at;
  FlagField preview;
  NumberField tolerance;
  SchemaField group;
};
CornerArguments corner_arguments(std::string curves_description, std::string preview_description);

// The refusals whose words are the command's own.
struct CornerWords {
  MessageTemplate tolerance_hint;
  Refusal named_twice;  // {curve}
  MessageTemplate kind_message;
  MessageTemplate circle_hint;
  MessageTemplate other_kind_hint;
  Refusal off_curve;  // {entry, curve}
};

struct CornerEdit {
  CutEdit cut;
  std::array<std::string, 2> texts;
  std::array<std::uint64_t, 2> curves{};
  std::array<Vec2, 2> picks;
};
// The sketch and the preview pair, both curves resolved before either is checked, the same curve
// twice refused, then each curve's link and kind, the first curve before the second.
std::optional<Outcome> begin_corner_edit(Context& context, const CornerArguments& fields, const CornerWords& words,
                                         CornerEdit& corner);

// The refusal a plan that did not come out calls for, none when it was planned: off a curve, the
// operand's own; no corner, or no room in it, the command's refusal with its own arguments, both
// curves named.
std::optional<Outcome> refuse_unplanned(sketch::CornerStatus status, const CornerWords& words,
                                        const CornerEdit& corner, const sketch::CornerOperands& plan,
                                        const Refusal& nothing_to_meet, const json& meet_args,
                                        const Refusal& does_not_fit, const json& fit_args);

// Adds the corner curve to the sketch, construction geometry only when both curves are; its number.
using AddCornerCurve = std::function<std::uint64_t(sketch::Sketch& sketch, bool construction)>;

// Both curves cut back to their new ends and the corner curve added between them; then every
// constraint on the moved ends retired and the new curve tied on (tangent as well for a fillet),
// the reply with the command's own fields and the new curve under `added_key` (null in a preview),
// and a real call stored as one step.
Outcome finish_corner(Context& context, CornerEdit& corner, const sketch::CornerOperands& plan,
                      const AddCornerCurve& add_curve, bool starts_at_first, bool fillet, json own_fields,
                      const char* added_key, std::string label);

}  // namespace kelvo::bus
