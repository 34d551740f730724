#pragma once
// The JSON forms of a kernel failure: its arguments as the object a template is rendered with, and
// the message object a reply or an embedding sentence carries.
#include "kelvo/json.hpp"
#include "kernel/kernel_error.hpp"

namespace kelvo::kernel {

json message_arguments_json(const MessageArguments& arguments);

// "message", plus "messageId" (and "messageArgs" when there are any) while the sentence is still
// the template's rendering.
json kernel_error_message(const KernelError& error);

}  // namespace kelvo::kernel
