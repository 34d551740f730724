/*
 * Decides whether a document stays open beside the next one, words the reply that says so, and
 * holds the smaller steps the document commands share: the units argument, the journal tail, the
 * recent list and renaming. stays_beside and kept_for look at the same three grounds, unsaved
 * work, a change running beside the command thread and another connection, so kept_for belongs
 * after stays_beside has answered true. The recent-list functions all end in RecentNote::note,
 * which works from copied values and needs no session.
 */
#include "document_commands.hpp"

#include <algorithm>

#include "base/build_info.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_settings.hpp"
#include "bus/session/session_work.hpp"
#include "document/document.hpp"
#include "replay/journal_replay.hpp"
#include "stores/recent_documents.hpp"

namespace kelvo::bus {

TextField units_field(std::string description, std::optional<std::string> fallback, bool required) {
  return TextField("units", std::move(description),
                   {.fallback = std::move(fallback), .choices = {"mm", "cm", "m", "in", "ft"}, .required = required});
}

// Searches from the back, so the latest start wins. For doc.new, A, doc.open, B the result is
// doc.open, B: the start record itself is kept.
std::vector<journal::Record> records_since_last_document_start(const std::vector<journal::Record>& records) {
  const auto last = std::find_if(records.rbegin(), records.rend(), [](const journal::Record& record) {
    return record.command == "doc.new" || record.command == "doc.open";
  });
  // base() of a reverse iterator points one past the element it refers to, so std::prev steps back
  // onto the start record; without it that record would be lost. The rend() case has to be split
  // off first, because there base() is begin() and nothing lies before it.
  return {last == records.rend() ? records.begin() : std::prev(last.base()), records.end()};
}

// An empty slot answers false whatever its author list holds, so a true answer also means
// slot.document may be dereferenced.
bool holds_unsaved_work(const DocumentSlot& slot) { return slot.document && !slot.unsaved_authors.empty(); }

// The slot must hold a document. caller only decides whether the sentence adds that another
// connection made the work.
json kept_beside(const DocumentSlot& slot, std::string_view caller) {
  const doc::Document& document = *slot.document;
  const bool others = holds_unsaved_work_of_others(slot, caller);
  return {{"documentId", document.id()},
          {"name", document.name()},
          {"operations", slot.timeline.size()},
          {"message", document.id() + " (" + document.name() + ") holds unsaved work" +
                          (others ? " another connection made" : "") +
                          ", so it stays open beside this one: core.switch_document goes back to it, and doc.save "
                          "keeps that work."}};
}

namespace {

std::size_t index_of(const Session& session, const DocumentSlot& slot) {
  return static_cast<std::size_t>(&slot - session.documents.data());
}

// Work beside the command thread another connection sent is changing the document.
const OutsideRead* changed_beside(const Session& session, const DocumentSlot& slot) {
  // An empty slot has no id to ask about and counts as unchanged.
  const std::string* id = slot.document_id();
  return id ? session.work().outside_read_into(*id) : nullptr;
}

}  // namespace

// False for an empty slot: the first two tests fail on it, and the third checks the document
// before index_of is used.
bool stays_beside(const Session& session, const DocumentSlot& slot, std::string_view caller) {
  return holds_unsaved_work(slot) || changed_beside(session, slot) ||
         (slot.document && session.other_connection_on(index_of(session, slot), caller));
}

json kept_for(const Session& session, const DocumentSlot& slot, std::string_view caller) {
  // Tested before unsaved work, so when both hold the reply names the command still running rather
  // than the work already there.
  if (const OutsideRead* read = changed_beside(session, slot)) {
    const doc::Document& document = *slot.document;
    return {{"documentId", document.id()},
            {"name", document.name()},
            {"operations", slot.timeline.size()},
            {"message", document.id() + " (" + document.name() + ") is being changed by " + read->command +
                            ", which another connection sent, so it stays open beside this one: "
                            "core.switch_document goes back to it."}};
  }
  // Whatever passes this point is put down to another connection without a further test, which is
  // true only if stays_beside held for the same slot and caller.
  if (holds_unsaved_work(slot)) return kept_beside(slot, caller);
  const doc::Document& document = *slot.document;
  return {{"documentId", document.id()},
          {"name", document.name()},
          {"operations", slot.timeline.size()},
          {"message", document.id() + " (" + document.name() +
                          ") is open on another connection, which stays on it, so it stays open beside this one: "
                          "core.switch_document goes back to it."}};
}

std::int64_t recent_count(const Session& session) {
  const json& count = session.settings().preferences.entry("files.recentCount");
  return count.is_number_integer() ? count.get<std::int64_t>() : 0;
}

// Copies the file and the count, so the note can be written later without touching the session.
RecentNote recent_note(const Session& session) { return {session.settings().recent_file, recent_count(session)}; }

std::string RecentNote::note(const std::filesystem::path& document) const {
  // No list is kept, so nothing is written, and the empty string reads as no problem to report.
  if (file.empty()) return {};
  return record_recent_document(file, document, utc_timestamp_now(), count);
}

std::string note_recent_document(const Session& session, const std::filesystem::path& document) {
  return recent_note(session).note(document);
}

bool rename_document_if_changed(doc::Document& document, const std::string& name) {
  if (name.empty() || name == document.name()) return false;
  document.keep_name(name);
  return true;
}

}  // namespace kelvo::bus
