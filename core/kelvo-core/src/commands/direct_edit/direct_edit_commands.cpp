#include "direct_edit_commands.hpp"

#include "bus/command/command_def.hpp"
#include "bus/command/refusals.hpp"
#include "bus/command/registry.hpp"
#include "kernel/kernel_error.hpp"

// The family's commands; each entry is a function `CommandDef <entry>()` defined in a file beside
// this one.
#define KELVO_DIRECT_EDIT_COMMANDS(command) \
  command(feature_delete_face)              \
  command(feature_press_pull)               \
  command(feature_fillet)                   \
  command(feature_chamfer)                  \
  command(feature_combine)                  \
  command(feature_hollow)                   \
  command(feature_shell)                    \
  command(feature_flip_normal)              \
  command(feature_untrim)                   \
  command(feature_extend)                   \
  command(feature_stitch)                   \
  command(feature_unstitch)                 \
  command(feature_offset)                   \
  command(feature_thicken)                  \
  command(feature_boundary_fill)            \
  command(feature_split)                    \
  command(feature_split_face)               \
  command(feature_trim)                     \
  command(feature_patch)                    \
  command(feature_project_curve)

namespace kelvo::bus {

namespace direct_edit_commands_detail {

constexpr MessageTemplate reduced_to_nothing_hint{
    "modify.reduced_to_nothing.hint",
    "A body reduced to nothing is refused rather than deleted \u2014 deletion is a decision, not an arithmetic "
    "outcome (ADR 0122)."};

}  // namespace direct_edit_commands_detail

KELVO_DIRECT_EDIT_COMMANDS(KELVO_DECLARE_COMMAND)

void register_direct_edit_commands(Registry& registry) {
  for (CommandDef (*define)() : {KELVO_DIRECT_EDIT_COMMANDS(KELVO_LIST_COMMAND)}) registry.add(define());
}

Outcome refuse_face_edit_failure(const kernel::KernelError& failure, const Refusal& cannot_stretch,
                                 const std::string& name, const std::string& body_id) {
  using namespace direct_edit_commands_detail;
  using Kind = kernel::KernelError::Kind;
  if (failure.kind == Kind::faces_cannot_stretch) {
    return Outcome::failure(cannot_stretch, {{"name", name}, {"body", body_id}}, {body_id});
  }
  if (failure.kind == Kind::result_invalid) {
    return refuse_kernel_error_with(failure, ErrorCode::result_invalid, reduced_to_nothing_hint, {body_id});
  }
  return refuse_kernel_error(failure);
}

}  // namespace kelvo::bus

#undef KELVO_DIRECT_EDIT_COMMANDS
