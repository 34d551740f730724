#pragma once
// The commands that edit an existing body in place (delete face, press-pull, fillet, chamfer), and
// what their handlers share.
#include <string>

#include "bus/command/outcome.hpp"
#include "kelvo/message_template.hpp"

namespace kelvo::kernel {
struct KernelError;
}

namespace kelvo::bus {

class Registry;

void register_direct_edit_commands(Registry& registry);

// A solid face edit's kernel failure: neighbours that cannot close the body (`cannot_stretch`,
// naming the body), nothing left (the kernel's sentence), or the kernel's own refusal.
Outcome refuse_face_edit_failure(const kernel::KernelError& failure, const Refusal& cannot_stretch,
                                 const std::string& name, const std::string& body_id);

}  // namespace kelvo::bus
