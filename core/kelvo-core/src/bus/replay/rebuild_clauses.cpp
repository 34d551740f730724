/*
 * Turns a failed rebuild into the error a command answers with, adding up to two sentences to the
 * failure: one on ids the recipe makes only after the step that refused, one quoting the failed
 * feature's note. Both are judged against the document the slot holds, and an empty RebuildClause
 * stands for a sentence that does not apply. refuse_failed_rebuild gathers the two, packs them
 * with the failure through rebuild_failure_report and lays the caller's own arguments over them.
 */
#include "replay/rebuild_clauses.hpp"

#include <algorithm>

#include "bus/command/document_slot.hpp"
#include "document/naming.hpp"
#include "kelvo/entity_id.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::bus {

namespace rebuild_clauses_detail {

// With a `count` of one only `last` is read, so `head` may be empty; `where` is "step" when no
// failed feature is known, as `id` is then empty.
constexpr MessageTemplate made_later{
    "rebuild.clause.made_later",
    "{count, plural, one {{last} is in this document, but the recipe does not make it until after} other {{head} "
    "and {last} are in this document, but the recipe does not make them until after}} {where, select, step {the "
    "step that refused.} other {{id}, so there is nothing by that name where {id} runs.}}"};
// The closing quotation mark sits in both branches of `cut`, so that the ellipsis falls inside the
// quotation.
constexpr MessageTemplate intent_note{
    "rebuild.clause.intent",
    "{id}'s note says what it is for: \"{note}{cut, select, yes {...\" (the whole note is on query.features).} "
    "other {\".}}{gone, plural, =0 {} one { That note names {goneLast}, which this document no longer holds, so the "
    "reason may be out of date.} other { That note names {goneHead} and {goneLast}, which this document no longer "
    "holds, so the reason may be out of date.}}"};

constexpr std::size_t kQuotedNoteCharacters = 200;

// Leaves out the last id, which the templates place after "and": A, B, C gives "A, B", while one
// id or none gives an empty text.
std::string join_clause_head(const std::vector<std::string>& ids) {
  std::string joined;
  for (std::size_t i = 0; i + 1 < ids.size(); ++i) {
    if (i != 0) joined += ", ";
    joined += ids[i];
  }
  return joined;
}

bool clause_list_holds(const std::vector<std::string>& list, const std::string& id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

// The first characters of a UTF-8 text, never cut inside one; `cut` says whether any were left.
std::string note_first_characters(const std::string& text, std::size_t count, bool& cut) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // Bytes of the form 10xxxxxx continue a character and are not counted. With `count` 2, "aéb"
    // is cut at "b", byte 3, keeping "aé" whole; a text of exactly `count` characters never gets
    // here and is returned uncut.
    if ((byte & 0xC0) != 0x80 && characters++ == count) {
      cut = true;
      return text.substr(0, i);
    }
  }
  cut = false;
  return text;
}

}  // namespace rebuild_clauses_detail

// The text starts with a space so that it can follow another sentence directly; the payload holds
// it without.
RebuildClause make_clause(const MessageTemplate& message, json args) {
  const std::string rendered = render_message(message.text, args);
  return RebuildClause{" " + rendered, message_payload(rendered, message.id, args)};
}

// Kinds other than body, sketch curve and feature count as not held, so made_later_clause never
// names them.
bool entity_still_held(const DocumentSlot& slot, std::string_view id) {
  if (!slot.document) return false;
  const std::optional<doc::EntityId> parsed = doc::parse_entity_id(id);
  if (!parsed) return false;
  const doc::Document& document = *slot.document;
  switch (parsed->kind) {
    case doc::EntityKind::body: return document.find(doc::parse_number<doc::BodyNumber>(id)) != nullptr;
    case doc::EntityKind::sketch_curve: {
      const sketch::Sketch* owner = document.find(doc::SketchNumber{*parsed->owner});
      return owner && std::any_of(owner->curves.begin(), owner->curves.end(),
                                  [&](const sketch::SketchCurve& curve) { return curve.number == parsed->index; });
    }
    case doc::EntityKind::feature: return document.find_feature(parsed->index) != nullptr;
    default: return false;
  }
}

// Takes the ids the failure names that the replay lacked but the slot's document holds, each once
// and in the failure's order: from A, B, A, all missing, with only A held, it keeps A and `count`
// is 1.
RebuildClause made_later_clause(const DocumentSlot& slot, const RebuildReport& report) {
  using namespace rebuild_clauses_detail;
  std::vector<std::string> kept;
  for (const std::string& id : report.failure_ids) {
    const bool qualifies = clause_list_holds(report.missing_ids, id) && entity_still_held(slot, id);
    if (qualifies && !clause_list_holds(kept, id)) kept.push_back(id);
  }
  if (kept.empty()) return {};
  const std::string feature = report.failed_feature != 0 ? naming::feature_id_of(report.failed_feature) : "";
  return make_clause(made_later, {{"count", kept.size()},
                                  {"head", join_clause_head(kept)},
                                  {"last", kept.back()},
                                  {"id", feature},
                                  {"where", feature.empty() ? "step" : "feature"}});
}

RebuildClause intent_clause(const DocumentSlot& slot, const RebuildReport& report) {
  using namespace rebuild_clauses_detail;
  if (!slot.document || report.failed_feature == 0) return {};
  const doc::IntentNote* note = slot.document->find_feature_intent(report.failed_feature);
  if (!note || note->note.empty()) return {};
  bool cut = false;
  std::string quoted = note_first_characters(note->note, kQuotedNoteCharacters, cut);
  std::vector<std::string> gone;
  for (const std::string& id : note->entities) {
    if (!slot.document->has_entity(id)) gone.push_back(id);
  }
  return make_clause(intent_note, {{"id", naming::feature_id_of(report.failed_feature)},
                                   {"note", std::move(quoted)},
                                   {"cut", cut ? "yes" : "no"},
                                   {"gone", gone.size()},
                                   {"goneHead", join_clause_head(gone)},
                                   {"goneLast", gone.empty() ? std::string() : gone.back()}});
}

Outcome refuse_failed_rebuild(const DocumentSlot& slot, const RebuildReport& report, RebuildRefusal refusal) {
  // Must run before the return, which moves the details and entities into the error.
  write_rebuild_failure(report, refusal.details, refusal.entities);
  const RebuildClause late = refusal.uses_made_later ? made_later_clause(slot, report) : RebuildClause{};
  const RebuildClause intent = intent_clause(slot, report);
  json args = rebuild_failure_report(report, late, intent);
  // The caller's arguments win where a key is the same as one of the report's.
  for (auto& [key, value] : refusal.args.items()) args[key] = value;
  const MessageTemplate& hint =
      late.present() && refusal.made_later_hint ? *refusal.made_later_hint : refusal.hint;
  return Outcome::failure(with_details(make_error_with_entities(ErrorCode::result_invalid, refusal.message, hint,
                                                                std::move(args), std::move(refusal.entities)),
                                       std::move(refusal.details)));
}

// All five keys are set even without clauses, so a template can select on "yes" or "no"; a report
// without a payload gives its bare message as the failure.
json rebuild_failure_report(const RebuildReport& report, const RebuildClause& made_later,
                            const RebuildClause& intent) {
  json failure = report.payload.is_null() ? json{{"message", report.message}} : report.payload;
  return {{"failure", std::move(failure)},
          {"hasLate", made_later.present() ? "yes" : "no"},
          {"late", made_later.payload},
          {"hasIntent", intent.present() ? "yes" : "no"},
          {"intent", intent.payload}};
}


}  // namespace kelvo::bus
