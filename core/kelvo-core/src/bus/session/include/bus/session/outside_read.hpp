#pragma once
// Work going into a document beside the command thread: a file from outside being read (an
// import, an insert, replacement or derive from another document, a document opened), or a
// computation of seconds over a copy of what it reads (a texture, a lattice, a scan made solid).
// Until its result is put in on the command thread, no one else changes or closes the document, and
// what the connection that sent it sends next waits its turn (CommandRunner::handle_frame), so that
// its undo steps and journal lines keep the order the commands were sent in.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "bus/command/outcome.hpp"

namespace kelvo::bus {

class Session;
class SessionWork;
struct CommandDef;

// The file a computation beside the command thread came to take in, once its work has read its
// arguments (taking_in_file): named by its worker, read by the command thread's refusals.
class TakenFile {
public:
  void name(std::string file);
  std::optional<std::string> named() const;

private:
  mutable std::mutex mutex_;
  std::optional<std::string> file_;
};

struct OutsideRead {
  std::uint64_t number = 0;
  std::string client;    // who asked
  std::string document;  // the document it goes into; empty when the slot held none
  std::string command;   // "import.step"
  std::string file;      // as the refusals name it: the path sent, else the name given, else empty
  bool computing = false;  // a computation, which reads no file
  // The work changes the document: others' changes of it wait for it (DOCUMENT_BUSY). A read keeps
  // only its own connection's commands in their order.
  bool changes = true;
  // A computation's: once it takes in a file, it is refused as a read of that file is.
  std::shared_ptr<TakenFile> taking;
};

// While one stands on a worker, the computation it runs may name what it takes in (taking_in_file).
class TakingInFileScope {
public:
  explicit TakingInFileScope(std::shared_ptr<TakenFile> taking);
  ~TakingInFileScope();
  TakingInFileScope(const TakingInFileScope&) = delete;
  TakingInFileScope& operator=(const TakingInFileScope&) = delete;

private:
  std::shared_ptr<TakenFile> outer_;
};

// Inside a computation beside the command thread (a command on its document's road): from now on
// it takes in an outside file, named as a read's refusals name it (the path sent, else the name
// given, else empty), and others' changes of its document are refused as that read's are.
// Anywhere else, nothing.
void taking_in_file(std::string file);

// A document kept still for work beside the command thread, as an OutsideRead of the session: a
// value owned by the work that took it (its pending job), which lets it go on every way that work
// ends. Made, moved on and let go only by the holder of the right to run commands; the session's
// work (session_work.hpp) outlives every hold of its own.
class DocumentHold {
public:
  DocumentHold() = default;
  DocumentHold(Session& session, OutsideRead read);
  DocumentHold(DocumentHold&& other) noexcept;
  DocumentHold& operator=(DocumentHold&& other) noexcept;
  DocumentHold(const DocumentHold&) = delete;
  DocumentHold& operator=(const DocumentHold&) = delete;
  ~DocumentHold() { release(); }

  // Lets the document go now; a hold let go already, or never taken, does nothing.
  void release() noexcept;
  explicit operator bool() const { return work_ != nullptr; }

private:
  SessionWork* work_ = nullptr;
  std::uint64_t number_ = 0;
};

// DOCUMENT_BUSY for a command that would change a document a read is going into, and for one run
// for the reading connection before its read has answered that would change a document or move its
// caller (its frames wait their turn instead; a command it had held by a pause still meets this);
// none otherwise. What only reads, selects, looks or draws is never refused, nor is a new document,
// a file opened or a recording recovered (CommandDef::keeps_held_documents), whatever the document
// its caller stands on is taking.
std::optional<Error> outside_read_guard(const Session& session, std::string_view client_id, const CommandDef& command);
// DOCUMENT_BUSY for `command`, which would change or close the document `read` goes into.
Error document_taking_read(const OutsideRead& read, std::string_view command);
// DOCUMENT_BUSY for `command`, which would move the reading connection off the document its read
// goes into (a command that moves its caller asks this itself).
Error own_read_pending(const OutsideRead& read, std::string_view command);

}  // namespace kelvo::bus
