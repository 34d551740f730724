#pragma once
// The sentences that explain a failed rebuild beyond what refused: that the refused step names
// something the recipe only makes later, and what the failed feature's intent note says it is
// for. Both read the document as it is, which after a failed rebuild is the one before the change.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bus/command/outcome.hpp"
#include "kelvo/json.hpp"
#include "replay/rebuild_document.hpp"

namespace kelvo::bus {

struct DocumentSlot;

// One blank and the rendered sentence, with its message object; an empty text is no clause (its
// payload is then the empty text).
struct RebuildClause {
  std::string text;
  json payload = "";

  bool present() const { return !text.empty(); }
};

RebuildClause make_clause(const MessageTemplate& message, json args);
// The ids the refused record named that this document holds but the replay had not made yet
// when the record ran.
RebuildClause made_later_clause(const DocumentSlot& slot, const RebuildReport& report);
// The failed feature's intent note, quoted (cut at 200 characters), with the ids it names that
// have gone.
RebuildClause intent_clause(const DocumentSlot& slot, const RebuildReport& report);
// Whether the document still holds a body, a sketch curve or a feature of that id; false for
// every other kind, which the made-later sentence never speaks of.
bool entity_still_held(const DocumentSlot& slot, std::string_view id);

// What a command that rebuilds puts around a failed rebuild: its message (whose template ends in
// the failure and the two clauses) and hints, its own arguments, details and subject ids.
struct RebuildRefusal {
  MessageTemplate message;
  MessageTemplate hint;
  // Used in place of `hint` when the made-later clause is present.
  std::optional<MessageTemplate> made_later_hint;
  bool uses_made_later = true;
  json args = json::object();
  json details = json::object();
  std::vector<std::string> entities;
};

// The RESULT_INVALID refusal of a failed rebuild, composed from the report and both clauses.
Outcome refuse_failed_rebuild(const DocumentSlot& slot, const RebuildReport& report, RebuildRefusal refusal);

// The message arguments of a failed rebuild: failure, hasLate, late, hasIntent, intent.
json rebuild_failure_report(const RebuildReport& report, const RebuildClause& made_later,
                            const RebuildClause& intent);

}  // namespace kelvo::bus
