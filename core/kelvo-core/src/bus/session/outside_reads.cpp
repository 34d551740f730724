/*
 * Keeps the list of documents held still for work beside the command thread, and refuses the
 * commands that would cut across it. A hold enters its read in the session's list when it is made
 * and takes it out again by number when it is released. Before a command runs, the guard looks
 * through that list, first for a read of the same connection, then for one that changes the
 * document the connection is on. The refusal's words come from the entry and from a file name the
 * work may supply while it runs, passed through a scope set on its thread.
 */
#include <algorithm>
#include <utility>

#include "bus/command/ai_control.hpp"
#include "bus/command/command_def.hpp"
#include "bus/session/outside_read.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_work.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::bus {

namespace outside_reads_detail {

constexpr Refusal own_read{
    ErrorCode::document_busy, "outside_read.own_read_pending",
    "{command} was not run: this connection's {reading} is still reading {named, select, yes {{file}} other {its "
    "file}}, and until that has answered the connection changes no document and moves to no other.",
    "Send it again once {reading} has answered; queries are answered meanwhile."};
constexpr Refusal document_taking{
    ErrorCode::document_busy, "outside_read.document_taking_read",
    "{command} was not run: {document} is taking in {named, select, yes {{file}} other {a file}} for {reading}, "
    "which another connection sent, and takes no other change until that has answered.",
    "Send it again once that has answered; queries of {document} are answered meanwhile, from the document as it "
    "stood before."};

constexpr Refusal own_computation{
    ErrorCode::document_busy, "outside_read.own_computation_pending",
    "{command} was not run: this connection's {reading} is still working on {document}, and until it has answered "
    "the connection changes no document and moves to no other.",
    "Send it again once {reading} has answered; queries are answered meanwhile."};
constexpr Refusal document_computing{
    ErrorCode::document_busy, "outside_read.document_computing",
    "{command} was not run: {document} is being changed by {reading}, which another connection sent, and takes no "
    "other change until that has answered.",
    "Send it again once that has answered; queries of {document} are answered meanwhile, from the document as it "
    "stood before."};

// `named` picks the wording in the refusal texts: with an empty file it is "no", so own_read says
// "its file" instead of leaving a gap.
json read_arguments(const OutsideRead& read, std::string_view command) {
  return {{"command", std::string(command)},
          {"reading", read.command},
          {"named", read.file.empty() ? "no" : "yes"},
          {"file", read.file},
          {"document", read.document}};
}

// Null on a thread that is inside no TakingInFileScope, where naming a file has no effect.
thread_local std::shared_ptr<TakenFile> taking_here;

// The hold as its refusals name it now: a computation that has come to take in a file is that read.
OutsideRead as_it_stands(const OutsideRead& read) {
  // Works on a copy, so the listed entry keeps what it was begun with and only the refusal's
  // wording follows the file named since.
  OutsideRead now = read;
  if (!read.taking) return now;
  if (std::optional<std::string> file = read.taking->named()) {
    now.computing = false;
    now.file = std::move(*file);
  }
  return now;
}

Error busy(const Refusal& refusal, const OutsideRead& read, std::string_view command) {
  json details = {{"pending", read.command}, {"file", read.file.empty() ? json(nullptr) : json(read.file)},
                  {"documentId", read.document.empty() ? json(nullptr) : json(read.document)}};
  return with_details(make_error(refusal, read_arguments(read, command)), std::move(details));
}

}  // namespace outside_reads_detail

// Numbered on from every read before, never again: a hold names only its own.
std::uint64_t SessionWork::begin_outside_read(OutsideRead read) {
  // Counts from 1, so 0 is no read's number and can stand in a hold that was moved from.
  read.number = ++last_outside_read_;
  outside_reads.push_back(std::move(read));
  return outside_reads.back().number;
}

void SessionWork::end_outside_read(std::uint64_t number) {
  // Goes by number because positions shift as other reads end: of 1, 2 and 3, ending 2 leaves 1
  // and 3 in their order.
  std::erase_if(outside_reads, [&](const OutsideRead& read) { return read.number == number; });
}

DocumentHold::DocumentHold(Session& session, OutsideRead read)
    : work_(&session.work()), number_(session.work().begin_outside_read(std::move(read))) {}

DocumentHold::DocumentHold(DocumentHold&& other) noexcept
    : work_(std::exchange(other.work_, nullptr)), number_(std::exchange(other.number_, 0)) {}

DocumentHold& DocumentHold::operator=(DocumentHold&& other) noexcept {
  if (this != &other) {
    // Ends the read held so far before taking over the other; otherwise its entry would stay
    // listed and go on refusing commands.
    release();
    work_ = std::exchange(other.work_, nullptr);
    number_ = std::exchange(other.number_, 0);
  }
  return *this;
}

void DocumentHold::release() noexcept {
  // The pointer is cleared before the read is ended, so a second release, or one on a moved-from
  // hold, does nothing.
  if (SessionWork* work = std::exchange(work_, nullptr)) work->end_outside_read(number_);
}

const OutsideRead* SessionWork::outside_read_by(std::string_view client_id) const {
  // Finds the earliest read of this client, whether or not it changes its document. The pointer
  // leads into the vector, so it holds only until a read is begun or ended.
  const auto found = std::find_if(outside_reads.begin(), outside_reads.end(),
                                  [&](const OutsideRead& read) { return read.client == client_id; });
  return found == outside_reads.end() ? nullptr : &*found;
}

const OutsideRead* SessionWork::outside_read_into(std::string_view document_id) const {
  // A read may name no document, and an empty id would match it.
  if (document_id.empty()) return nullptr;
  const auto found = std::find_if(outside_reads.begin(), outside_reads.end(),
                                  [&](const OutsideRead& read) { return read.changes && read.document == document_id; });
  return found == outside_reads.end() ? nullptr : &*found;
}

Error document_taking_read(const OutsideRead& held, std::string_view command) {
  using namespace outside_reads_detail;
  // Taken once, so the choice of refusal and its text agree even if the work names its file in
  // between.
  const OutsideRead read = as_it_stands(held);
  return busy(read.computing ? document_computing : document_taking, read, command);
}

Error own_read_pending(const OutsideRead& held, std::string_view command) {
  using namespace outside_reads_detail;
  const OutsideRead read = as_it_stands(held);
  return busy(read.computing ? own_computation : own_read, read, command);
}

void TakenFile::name(std::string file) {
  // The work may name its file on one thread while a refusal is worded on another; a later name
  // replaces an earlier one.
  const std::lock_guard lock(mutex_);
  file_ = std::move(file);
}

std::optional<std::string> TakenFile::named() const {
  const std::lock_guard lock(mutex_);
  return file_;
}

TakingInFileScope::TakingInFileScope(std::shared_ptr<TakenFile> taking)
    : outer_(std::exchange(outside_reads_detail::taking_here, std::move(taking))) {}
// Puts back the outer scope's file, so nested scopes must end in reverse order and on the thread
// that began them.
TakingInFileScope::~TakingInFileScope() { outside_reads_detail::taking_here = std::move(outer_); }

void taking_in_file(std::string file) {
  if (outside_reads_detail::taking_here) outside_reads_detail::taking_here->name(std::move(file));
}

std::optional<Error> outside_read_guard(const Session& session, std::string_view client_id, const CommandDef& command) {
  using namespace outside_reads_detail;
  // A save is read-only to the model, yet it names the document after its file and moves its lock:
  // it waits for the read as every other change does.
  const bool changes = is_journaled_command(command);
  if ((command.readOnly && !changes) || session.work().outside_reads.empty()) return std::nullopt;
  // Comes before the exemption for commands that keep held documents, so a connection's own read
  // stops those too if they are journaled.
  if (const OutsideRead* own = session.work().outside_read_by(client_id); own && (changes || command.copies_document)) {
    return own_read_pending(*own, command.name);
  }
  if (!changes || command.keeps_held_documents) return std::nullopt;
  const std::string* document = session.documents[session.slot_index_for(client_id)].document_id();
  if (!document) return std::nullopt;
  // A read found here belongs to another connection, since one of this client's own was already
  // refused above; that is what the refusal's text relies on.
  if (const OutsideRead* read = session.work().outside_read_into(*document)) return document_taking_read(*read, command.name);
  return std::nullopt;
}

}  // namespace kelvo::bus
