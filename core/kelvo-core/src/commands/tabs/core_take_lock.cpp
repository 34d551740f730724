// core.take_lock: takes back the write lock of the file a read-only document was opened from.
#include "base/build_info.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "tabs_commands.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::bus {
namespace core_take_lock_detail {

// Given when the slot's lock knows no file path.
constexpr Refusal lock_unsaved{
    ErrorCode::invalid_argument, "tab.lock_unsaved",
    "This document has never been saved, so there is no file to lock.",
    "Save it first - a document with no file cannot be open in another Kelvo."};
// Concerns a second tab of the same session, a case the force argument does not override.
constexpr Refusal already_open{
    ErrorCode::invalid_argument, "tab_open.already_open",
    "{path} is already open in another tab of this Kelvo.",
    "Switch to that tab to edit it, or close it - taking the lock here would leave two tabs of one window both saving "
    "over each other."};

// The default has to stay false, so that a caller who leaves the argument out cannot displace a
// live holder.
struct TakeLockArguments {
  BoolField force{"force",
                  "Take the lock even though another Kelvo still holds it. False - the default - takes it only when "
                  "the file is free or was left locked by a process that has gone, and otherwise reports who has it "
                  "and changes nothing.",
                  false};
};

// The tests run from cheapest to most decisive: no file, lock already held, file open in another
// tab, and last the attempt itself. Nothing is changed until acquire is called.
Outcome take_lock(Context& context) {
  DocumentSlot& slot = context.document_slot();
  // The lock object keeps the path even while it does not hold the lock, which is how a read-only
  // document still knows its file.
  const std::filesystem::path path = slot.lock.document_path();
  if (path.empty()) return Outcome::failure(lock_unsaved);
  if (slot.lock.held()) {
    // Holding the lock already counts as success with taken false, because this call obtained
    // nothing. No event is sent, and repeating the command is harmless.
    return Outcome::success({{"taken", false}, {"readOnly", false}, {"lockedBy", nullptr}, {"displaced", nullptr}});
  }
  // This has to come before acquire. Force is read only there, so it cannot be used to take the
  // file from a neighbouring tab.
  if (slot_holding(*context.session, slot, path)) {
    return Outcome::failure(already_open, {{"path", path_to_utf8(path)}});
  }
  // The attempt reports through its status instead of a refusal: a lock someone else keeps still
  // gives a successful outcome, and the caller has to look at taken.
  const LockStatus status = slot.lock.acquire(path, argument_fields<TakeLockArguments>().force.read(context.args));
  const LockOwner& owner = slot.lock.owner();
  // lockedBy and displaced exclude each other. When the lock was not obtained, lockedBy is built
  // from the lock's owner and displaced is null; when it was, lockedBy is null and displaced is
  // built from the status. readOnly is asked of the lock again after the attempt, not derived from
  // taken.
  json result = {{"taken", status.taken},
                 {"readOnly", !slot.lock.held()},
                 {"lockedBy", status.taken ? json(nullptr) : lock_holder_json(owner.host, owner.user, owner.openedAt)},
                 {"displaced", status.taken ? lock_holder_json(status.info.host, status.info.user, status.info.openedAt)
                                            : json(nullptr)}};
  // The key is left out when there is nothing to say, so clients must treat it as optional.
  if (!status.message.empty()) result["message"] = status.message;
  std::vector<Event> events;
  // Sent on success alone, because the document's read-only state has then changed for everyone
  // who lists it. A failed attempt leaves that state as it was.
  if (status.taken) events.push_back(Event{"document.list_changed", json::object()});
  return Outcome::success(std::move(result), std::move(events));
}

}  // namespace core_take_lock_detail

// needs_document is set because the handler works on the slot's lock straight away, without
// testing for a document itself.
CommandDef core_take_lock() {
  using namespace core_take_lock_detail;
  return {
      .name = "core.take_lock",
      .summary = "Take the write lock on the file this document was opened from, for a person who has checked that "
                 "nobody else has it. A document opened while another Kelvo held its file is read-only: it draws, "
                 "measures, sections and exports as usual, and saving it writes beside the original rather than over "
                 "it - so this is the way back, and the alternative to deleting a .lock file by hand. A lock nobody "
                 "holds, or one a Kelvo on this machine left behind when it crashed, is taken without force; force is "
                 "what takes one a live Kelvo still holds, which is a judgement only somebody who has confirmed the "
                 "holder is gone can make. Answers readOnly and lockedBy as doc.open does, plus taken - whether this "
                 "call got it - and displaced, naming whoever had it when force took it from them. A document open in "
                 "another tab of this Kelvo is refused rather than taken over, because the remedy is to close that "
                 "tab; a document that has never been saved has no file to lock.",
      .schema = object_schema({argument_fields<TakeLockArguments>().force}),
      .readOnly = false,
      .handler = take_lock,
      .command_class = CommandClass::other,
      .needs_document = true,
      .road = Road::tabs,
  };
}

}  // namespace kelvo::bus
