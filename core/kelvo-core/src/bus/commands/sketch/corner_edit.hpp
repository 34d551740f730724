#pragma once
// What the fillet and the chamfer share: the two curves and their keep points, read and checked in
// one order; the two curves cut back and the new corner curve tied to them; and the reply, whose
// keys differ only in the corner curve's own fields.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "bus/context.hpp"
#include "bus/outcome.hpp"
#include "commands/sketch/curve_cut_edit.hpp"
#include "kelvo/json.hpp"
#include "kelvo/message_template.hpp"
#include "pipeline/arguments.hpp"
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

// The off-curve refusal for the operand a plan names.
Outcome corner_off_curve_refusal(const CornerWords& words, const CornerEdit& corner,
                                 const sketch::CornerOperands& plan);

// Both curves cut back to their new ends; false when either is gone or refuses its parameters.
bool cut_back_operands(sketch::Sketch& sketch, const CornerEdit& corner, const sketch::CornerOperands& plan);
// The corner curve is construction geometry only when both curves are.
bool both_construction(const sketch::Sketch& sketch, const CornerEdit& corner);

// After the corner curve `added` was added: every constraint on the moved ends retired and the new
// curve tied on (tangent as well for a fillet), then the reply with the command's own fields and
// the new curve under `added_key` (null in a preview), and a real call stored as one step.
Outcome finish_corner(Context& context, CornerEdit& corner, const sketch::CornerOperands& plan, std::uint64_t added,
                      bool starts_at_first, bool fillet, json own_fields, const char* added_key, std::string label);

}  // namespace kelvo::bus
