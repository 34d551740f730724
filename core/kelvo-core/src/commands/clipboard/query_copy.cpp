// query.copy: bodies as the clipboard's bytes, answered and forgotten.
#include "base/base64.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "document/entity_sentences.hpp"
#include "export_frame/export_frame.hpp"
#include "document/body.hpp"
#include "document/document.hpp"
#include "kernel/exact_exchange.hpp"
#include "bus/command/kernel_error_json.hpp"
#include "modelling/body_list.hpp"

namespace kelvo::bus {
namespace query_copy_detail {

// The reason is the kernel's own message, set in when the copy fails.
constexpr MessageTemplate copy_failed{"clipboard.copy_failed", "Those bodies could not be copied: {reason}."};

struct CopyArguments {
  SchemaField bodies{"bodies", body_list_schema("copy")};
};

// Resolves the bodies, has the kernel write them to bytes, and answers those bytes as text. The
// slot is held const and no step is made, so the document gains nothing from a copy.
Outcome copy(Context& context) {
  const DocumentSlot& slot = context.document_slot();
  if (!slot.document) return refuse_no_document_short();
  // A refusal from resolving, such as for a body argument it can't accept, is passed on unchanged
  // and ends the command before the kernel is called.
  ResolvedBodies resolved = resolve_export_bodies(argument_fields<CopyArguments>().bodies.find(context.args),
                                                  *slot.document, "copy", "", false);
  if (resolved.refusal) return std::move(*resolved.refusal);
  kernel::KernelError error;
  // The kernel reports trouble through error, so bytes is only encoded once that has been tested.
  const std::string bytes = kernel::copy_bodies(exact_export_shapes(resolved.bodies), error);
  if (error.reports_failure()) {
    return Outcome::failure(make_error(ErrorCode::kernel_op_failed, copy_failed, doc::bodies_valid_hint,
                                       {{"reason", kernel::kernel_error_message(error)}}));
  }
  // Ids and names are both drawn from the same resolved list that produced the shapes, so entry i
  // of each speaks of the same body. feature.paste depends on this, as it gives names[i] to the
  // i-th solid it reads back. The content is in the URL-safe base64 alphabet, one of the two that
  // feature.paste's content field says it takes.
  return Outcome::success({{"content", base64url_encode(bytes)},
                           {"bodies", export_body_ids(resolved.bodies)},
                           {"names", export_body_names(resolved.bodies)}});
}

}  // namespace query_copy_detail

// Marked readOnly and classed as other, in keeping with a handler that changes no document. The
// one argument is optional by the summary: without bodies the whole document is copied.
CommandDef query_copy() {
  using namespace query_copy_detail;
  return {
      .name = "query.copy",
      .summary =
          "Copy bodies out of this document as bytes, so they can be pasted into another one with feature.paste. The "
          "reply IS the clipboard: Kelvo stores nothing between the two calls, so hold the content yourself and paste "
          "it whenever you like, into any document, in this core or another. The geometry is exact - it is Kelvo's "
          "own B-Rep rather than a STEP or mesh conversion - so nothing is rounded on the way through. Omit bodies to "
          "copy the whole document. bodies and names come back index-aligned with the blob, so pass names straight "
          "to feature.paste to keep what each body was called. Use export.step to write a file for another "
          "application instead.",
      .schema = object_schema({argument_fields<CopyArguments>().bodies}),
      .readOnly = true,
      .handler = copy,
      .command_class = CommandClass::other,
  };
}

}  // namespace kelvo::bus
