#pragma once
// The send's result object, written here because the export that sends a sliced file answers it
// as it stands: the printer's report and the one sentence that tells the outcome.
#include "kelvo/json.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::print {

// Writes a sentence into a result as `detail`, with `detailId` only while the id's template
// rendered with the arguments gives exactly that sentence, and `detailArgs` only when there are any.
void detail_payload(json& result, const IdentifiedSentences& sentence);
// Writes the template rendered with the arguments as `detail`, with its id as `detailId` and the
// arguments as `detailArgs` (the last only when there are any).
void add_detail(json& result, const MessageTemplate& message, json args);

}  // namespace kelvo::print
