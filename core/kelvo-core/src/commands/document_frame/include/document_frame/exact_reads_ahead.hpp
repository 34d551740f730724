#pragma once
// The STEP and IGES files a replay will read (the recipe's imports, and those of the documents its
// records carry or link, as far down as they go), read before it runs: begun on the command thread
// a few at a time, each in its forked copy, and waited for beside it, so that opening, inserting or
// deriving from a document with large imports in it holds no other client. The replay, run on the
// command thread once they are back, takes each import's solids from here; an import not found
// here reads its file as it always did.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/journal.hpp"
#include "bus/command/outcome.hpp"
#include "kelvo/json.hpp"
#include "kernel/exact_exchange.hpp"

namespace kelvo::bus {

class Registry;
struct Context;

struct ExactReadAhead {
  std::string format;  // "STEP" or "IGES"
  std::string bytes;
  kernel::HealOptions options;
  // Begun; none when the checks before reading refused the file (`error` says why).
  std::unique_ptr<kernel::ExactRead> read;
  kernel::KernelError error;
  bool back = false;  // its copy has answered, or it was refused at once

  // The solids for one import, made anew from the copy's answer every time (two imports of the
  // same file share no shape), or the refusal; on the command thread, once it is back.
  kernel::ImportedSolids solids(kernel::KernelError& refused) const;
};

class ExactReadsAhead {
public:
  // The reads one batch begins at once; the rest wait for the batch before them.
  static constexpr std::size_t batch = 4;
  // The reads found past which the rest are left to the replay, and the depth of documents inside
  // documents looked into.
  static constexpr std::size_t most_reads = 64;
  static constexpr std::size_t most_depth = 8;

  // Finds the reads of the recorded operations of a document whose file is `base` (relative link
  // paths resolve against it; empty for none), by what each command's definition says a recorded
  // call of it reads; begins none.
  static std::shared_ptr<ExactReadsAhead> find(const std::vector<journal::Record>& operations,
                                               const std::filesystem::path& base, const Registry& registry);
  // The same for a component recipe: an array of {"command", "args"}.
  static std::shared_ptr<ExactReadsAhead> find_in_steps(const json& steps, const std::filesystem::path& base,
                                                        const Registry& registry);

  // One read, of bytes an import was sent.
  static std::shared_ptr<ExactReadsAhead> of(std::string format, std::string bytes, kernel::HealOptions options);

  // On the command thread: begins the next batch; how many copies it forked (the checks may refuse
  // every read of a batch at once). 0 when every read has been begun.
  std::size_t begin_batch();
  bool all_begun() const { return end_of_batch_ == reads_.size(); }
  // On any one thread: waits for the batch begun last.
  void wait_batch();
  // From any thread: stops every read under way.
  void stop();
  // On the command thread, after wait_batch: the batch is back.
  void take_batch();

  // The read of these bytes with these options, back; null when there is none.
  const ExactReadAhead* taken_read(std::string_view format, std::string_view bytes,
                                   const kernel::HealOptions& options) const;
  bool empty() const { return reads_.empty(); }
  const ExactReadAhead& first() const { return reads_.front(); }

  struct Finder;

private:
  std::vector<ExactReadAhead> reads_;
  std::size_t first_of_batch_ = 0;
  std::size_t end_of_batch_ = 0;
};

// While one stands on this thread, an exact import takes its solids from `reads` when they hold
// its file (read_ahead); scopes nest, the innermost looked at first.
class ReadsAheadScope {
public:
  explicit ReadsAheadScope(const ExactReadsAhead& reads);
  ~ReadsAheadScope();
  ReadsAheadScope(const ReadsAheadScope&) = delete;
  ReadsAheadScope& operator=(const ReadsAheadScope&) = delete;
};

const ExactReadAhead* read_ahead(std::string_view format, std::string_view bytes, const kernel::HealOptions& options);

// Runs `rest` on the command thread once `reads` are all back, inside a ReadsAheadScope of them,
// and answers with what it gives. Meanwhile the caller changes nothing else and its document takes
// no change (an OutsideRead naming `file`), while every other command is answered. At once, the
// reads left to `rest`, when there is nothing to read or the caller cannot be answered later (a
// replay, a command run inside another).
Outcome after_reads_ahead(Context& context, std::shared_ptr<ExactReadsAhead> reads, std::string file,
                          std::function<Outcome(Context&)> rest);

// On the caller's document's road (Context::road), whose worker may wait: begins the reads there,
// each copy forked and collected on this worker and stopped with the road, then runs `rest` here
// inside their scope, so that nothing of the file's size comes to the command thread. Meanwhile
// others' changes of the document are refused naming `file`, as after_reads_ahead's are.
Outcome after_reads_on_road(Context& context, ExactReadsAhead& reads, std::string file,
                            const std::function<Outcome(Context&)>& rest);

}  // namespace kelvo::bus
