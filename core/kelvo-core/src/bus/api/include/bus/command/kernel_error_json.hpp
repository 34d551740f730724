#pragma once
// A kernel failure's message object, as a reply or an embedding sentence carries it. It keeps the
// kernel's namespace, the home of what it writes, while the writing stays with the commands.
#include "kelvo/json.hpp"
#include "kelvo/messages.hpp"
#include "kernel/kernel_error.hpp"

namespace kelvo::kernel {

// "message", plus "messageId" (and "messageArgs" when there are any) while the sentence is still
// the template's rendering.
inline json kernel_error_message(const KernelError& error) { return message_record_json(error.to_message()); }

}  // namespace kelvo::kernel
