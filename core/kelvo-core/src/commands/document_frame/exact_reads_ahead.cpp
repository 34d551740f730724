/*
 * Collects the file imports that a list of commands would make, reads them in batches through the
 * kernel, and lets the commands find the finished results by format, bytes and heal options. A
 * finder walks the records and follows nested documents; begin_batch, wait_batch and take_batch
 * must then run in that order for each window of reads. One path chains the batches through
 * deferred answers on the command thread, the other loops in place under a stop token. Both end by
 * running the rest of the command inside a scope on a thread-local stack, which is where
 * read_ahead looks.
 */
#include "document_frame/exact_reads_ahead.hpp"

#include <algorithm>
#include <mutex>
#include <stop_token>

#include "base/base64.hpp"
#include "base/platform.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/schema/registry.hpp"
#include "bus/session/outside_read.hpp"
#include "bus/session/pending_work.hpp"
#include "document_frame/document_file.hpp"

namespace kelvo::bus {

namespace exact_reads_ahead_detail {

namespace fs = std::filesystem;

thread_local std::vector<const ExactReadsAhead*> scopes;

// The tolerance counts only while healing is on: two requests with heal off match even at
// tolerances 0.1 and 0.5, so they share one read.
bool same_options(const kernel::HealOptions& a, const kernel::HealOptions& b) {
  return a.heal == b.heal && (!a.heal || a.tolerance == b.tolerance);
}

// Points into the given json, so the result lives no longer than that value. A missing member and
// one that is not a string both give null.
const std::string* text_of(const json* value) {
  return value != nullptr && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

}  // namespace exact_reads_ahead_detail

struct ExactReadsAhead::Finder {
  ExactReadsAhead& into;
  const Registry& registry;

  // Adds at most one read itself, or recurses into a nested document's operations. Whatever cannot
  // be decoded, opened or parsed is passed over without an error, because this is only a search:
  // the command itself still runs later and answers for its own arguments.
  void look(const std::string& command, const json& args, const std::filesystem::path& base, std::size_t depth) {
    using namespace exact_reads_ahead_detail;
    // Checked on entry to each call, and a call appends at most one read, so the list never grows
    // past most_reads.
    if (into.reads_.size() >= most_reads) return;
    const CommandDef* definition = registry.find(command);
    if (!definition || !definition->reads_ahead) return;
    const std::optional<FileReadAhead> outside = definition->reads_ahead(args);
    if (!outside) return;
    const std::string* content = text_of(outside->content);
    // Any other format is a leaf, and it is collected only when its bytes came inline as content;
    // one that names just a path is left out here.
    if (outside->format != "document") {
      if (!content) return;
      std::optional<std::string> bytes = base64_decode(*content);
      if (!bytes) return;
      const kernel::HealOptions options{outside->heal_tolerance, outside->heal};
      const std::string format(outside->format);
      // The same bytes under the same format and options are read once. taken_read matches on
      // these three values too, so one entry serves each command that asks for them.
      for (const ExactReadAhead& read : into.reads_) {
        if (read.format == format && same_options(read.options, options) && read.bytes == *bytes) return;
      }
      ExactReadAhead read;
      read.format = format;
      read.bytes = std::move(*bytes);
      read.options = options;
      into.reads_.push_back(std::move(read));
      return;
    }
    // Bounds the recursion, which also ends a document that includes itself by path. Imports at
    // this depth are still collected above; only going further down stops.
    if (depth >= most_depth) return;
    std::string text;
    fs::path nested_base = base;
    if (content) {
      std::optional<std::string> bytes = base64_decode(*content);
      if (!bytes) return;
      text = std::move(*bytes);
    } else if (const std::string* path = text_of(outside->path)) {
      fs::path file(*path);
      // base is a document file, not a folder, so its parent is what a relative path joins: base
      // /work/a/main with path sub/part gives /work/a/sub/part. Without a base there is nothing to
      // resolve against.
      if (file.is_relative()) {
        if (base.empty()) return;
        file = base.parent_path() / file;
      }
      platform::RegularFileRead read = platform::read_regular_file(file, kMaxDocumentFileBytes);
      if (read.status != platform::RegularFileRead::read) return;
      text = std::move(read.contents);
      // Relative paths inside the nested file resolve against that file. A document given as
      // content has no place of its own and keeps its caller's base.
      nested_base = file;
    } else {
      return;
    }
    const DocumentFileContents file = parse_document_file(text);
    if (file.failed()) return;
    for (const journal::Record& record : file.operations) look(record.command, record.args, nested_base, depth + 1);
  }
};

std::shared_ptr<ExactReadsAhead> ExactReadsAhead::find(const std::vector<journal::Record>& operations,
                                                       const std::filesystem::path& base, const Registry& registry) {
  auto reads = std::make_shared<ExactReadsAhead>();
  Finder finder{*reads, registry};
  for (const journal::Record& record : operations) finder.look(record.command, record.args, base, 0);
  return reads;
}

std::shared_ptr<ExactReadsAhead> ExactReadsAhead::find_in_steps(const json& steps, const std::filesystem::path& base,
                                                                const Registry& registry) {
  auto reads = std::make_shared<ExactReadsAhead>();
  Finder finder{*reads, registry};
  // Anything but an array gives an empty set, which after_reads_ahead treats as nothing to wait
  // for.
  if (!steps.is_array()) return reads;
  // A recipe's steps are the recipe's own format, {command, args}, read here as a journal is.
  for (const json& step : steps) {
    if (!step.is_object()) continue;
    // contains comes first because operator[] on a const json object requires the key to exist.
    const std::string* command = exact_reads_ahead_detail::text_of(step.contains("command") ? &step["command"] : nullptr);
    if (command && step.contains("args")) finder.look(*command, step["args"], base, 0);
  }
  return reads;
}

// Builds a set of one read for a caller that already holds the decoded bytes, with no search.
std::shared_ptr<ExactReadsAhead> ExactReadsAhead::of(std::string format, std::string bytes, kernel::HealOptions options) {
  auto reads = std::make_shared<ExactReadsAhead>();
  ExactReadAhead read;
  read.format = std::move(format);
  read.bytes = std::move(bytes);
  read.options = options;
  reads->reads_.push_back(std::move(read));
  return reads;
}

// Moves the window [first_of_batch_, end_of_batch_) forward and begins its reads, returning how
// many are running. A window whose reads are all refused at once is skipped, so 0 means that
// nothing is left to begin and nothing needs waiting for. For example, with a batch of 4 and 10
// reads, the windows hold indexes 0 to 3, 4 to 7 and 8 to 9.
std::size_t ExactReadsAhead::begin_batch() {
  std::size_t forked = 0;
  while (forked == 0 && !all_begun()) {
    first_of_batch_ = end_of_batch_;
    end_of_batch_ = std::min(reads_.size(), first_of_batch_ + batch);
    for (std::size_t i = first_of_batch_; i < end_of_batch_; ++i) {
      ExactReadAhead& read = reads_[i];
      read.read = read.format == "IGES" ? kernel::begin_read_iges(read.bytes, read.options, read.error)
                                        : kernel::begin_read_step(read.bytes, read.options, read.error);
      // Refused by the checks before reading: the import is refused alike, at once.
      if (read.read) {
        ++forked;
      } else {
        // Marked back without a read, so taken_read still finds it and solids hands out the stored
        // error.
        read.back = true;
      }
    }
  }
  return forked;
}

// Only waits and leaves the back marks alone; take_batch sets those afterwards, once the caller is
// where it may change the entries.
void ExactReadsAhead::wait_batch() {
  for (std::size_t i = first_of_batch_; i < end_of_batch_; ++i) {
    if (reads_[i].read) reads_[i].read->wait();
  }
}

void ExactReadsAhead::stop() {
  for (std::size_t i = first_of_batch_; i < end_of_batch_; ++i) {
    if (reads_[i].read) reads_[i].read->stop();
  }
}

void ExactReadsAhead::take_batch() {
  for (std::size_t i = first_of_batch_; i < end_of_batch_; ++i) reads_[i].back = true;
}

// Taken from an entry that taken_read returned, so its read has been waited for or was refused at
// the start.
kernel::ImportedSolids ExactReadAhead::solids(kernel::KernelError& refused) const {
  if (!read) {
    refused = error;
    return {};
  }
  return read->take(refused);
}

// Skips entries not yet back, so a caller never gets a read still running. The bytes, the longest
// comparison, are checked last. The pointer refers into reads_ and lasts as long as this object.
const ExactReadAhead* ExactReadsAhead::taken_read(std::string_view format, std::string_view bytes,
                                                  const kernel::HealOptions& options) const {
  using namespace exact_reads_ahead_detail;
  for (const ExactReadAhead& read : reads_) {
    if (read.back && read.format == format && same_options(read.options, options) && read.bytes == bytes) return &read;
  }
  return nullptr;
}

// Keeps the address, not a copy: the reads must outlive the scope, and scopes must end on the
// thread that made them, in reverse order, since the destructor pops whatever is last.
ReadsAheadScope::ReadsAheadScope(const ExactReadsAhead& reads) { exact_reads_ahead_detail::scopes.push_back(&reads); }
ReadsAheadScope::~ReadsAheadScope() { exact_reads_ahead_detail::scopes.pop_back(); }

const ExactReadAhead* read_ahead(std::string_view format, std::string_view bytes, const kernel::HealOptions& options) {
  const auto& scopes = exact_reads_ahead_detail::scopes;
  // Innermost scope first, so a nested command's own reads win over those of the command around
  // it.
  for (auto scope = scopes.rbegin(); scope != scopes.rend(); ++scope) {
    if (const ExactReadAhead* found = (*scope)->taken_read(format, bytes, options)) return found;
  }
  return nullptr;
}

namespace exact_reads_ahead_detail {

// What a command waiting for its reads carries from one batch to the next.
struct ReadsChain {
  Context context;
  std::shared_ptr<ExactReadsAhead> reads;
  std::function<Outcome(Context&)> rest;
  // What each batch's hold names: every batch's job keeps the document still until it is back.
  OutsideRead read;
};

// Each pass begins one batch and answers later; when that batch is back, it calls itself for the
// next. At 0 the rest of the command runs with the reads in scope.
Outcome next_batch(const std::shared_ptr<ReadsChain>& chain) {
  Session& session = *chain->context.session;
  if (chain->reads->begin_batch() == 0) {
    const ReadsAheadScope scope(*chain->reads);
    return chain->rest(chain->context);
  }
  return answer_later(
      chain->context, PendingWork::Kind::wait,
      [chain]() -> LaterAnswer {
        chain->reads->wait_batch();
        // The wait happens in the outer function; marking the batch and beginning the next are
        // left to this returned one, which keeps changes to the entries off the waiting worker.
        return [chain] {
          chain->reads->take_batch();
          return next_batch(chain);
        };
      },
      [chain] { chain->reads->stop(); }, DocumentHold(session, chain->read));
}

}  // namespace exact_reads_ahead_detail

Outcome after_reads_ahead(Context& context, std::shared_ptr<ExactReadsAhead> reads, std::string file,
                          std::function<Outcome(Context&)> rest) {
  using namespace exact_reads_ahead_detail;
  // The copies are forked on the command thread alone: a road hands the command back there.
  if (!reads->empty() && context.road) return again_on_command_thread(context);
  // With nothing to read, or no way to answer later, the rest runs at once and no scope is opened
  // for these reads.
  if (reads->empty() || !context.finish || !context.session) return rest(context);
  Session& session = *context.session;
  OutsideRead read;
  read.client = context.caller_id();
  if (const std::string* document = context.document_slot().document_id()) read.document = *document;
  read.command = context.running_command_name();
  read.file = std::move(file);
  // An open reads its file's imports into the document it makes, no one's yet.
  if (context.command && context.command->builds_document) {
    read.changes = false;
    read.document.clear();
  }
  auto chain = std::make_shared<ReadsChain>(ReadsChain{context, std::move(reads), std::move(rest), std::move(read)});
  // The copies are forked where every later batch is: on the command thread, which finishes what
  // the workers hand back. A handler run on a lent thread (see ClientRoster) hands its first batch
  // there.
  return answer_on_command_thread(context, [chain] { return next_batch(chain); }, DocumentHold(session, chain->read));
}

// Runs the batches in place and blocks until they are back. context.road must be set, as its stop
// token is used unchecked.
Outcome after_reads_on_road(Context& context, ExactReadsAhead& reads, std::string file,
                            const std::function<Outcome(Context&)>& rest) {
  taking_in_file(std::move(file));
  {
    // The road's stop may come while a batch is being begun: a read begun after it is stopped at
    // once, and answers as a stopped read does.
    std::mutex guard;
    bool stopped = false;
    // Declared after guard and stopped, so it is destroyed first; its destructor waits for a
    // callback running on another thread, which therefore never touches a dead mutex. The block
    // ends before rest runs, so a later stop no longer reaches these reads through it.
    const std::stop_callback stopping(context.road->stop, [&] {
      const std::lock_guard lock(guard);
      stopped = true;
      reads.stop();
    });
    for (;;) {
      {
        const std::lock_guard lock(guard);
        if (reads.begin_batch() == 0) break;
        if (stopped) reads.stop();
      }
      // Waits without the lock, or the stop callback could not get in to end a long read.
      reads.wait_batch();
      const std::lock_guard lock(guard);
      reads.take_batch();
    }
  }
  const ReadsAheadScope scope(reads);
  return rest(context);
}

}  // namespace kelvo::bus
