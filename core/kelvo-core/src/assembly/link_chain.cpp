/*
 * Guards nested reads of linked documents against cycles and runaway expansion. Each LinkedRead
 * puts its file on a per-thread chain for as long as it lives, and cycle looks for the same file
 * higher up that chain. A per-thread counter limits how many documents one outermost read may
 * expand to.
 */
#include "assembly/link_chain.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "assembly/component_build.hpp"
#include "assembly/links.hpp"
#include "base/build_info.hpp"

namespace kelvo::assembly {
namespace link_chain_detail {

constexpr MessageTemplate cycle{"link.cycle",
                                "{path} is a document this build is already reading, so it was not read into itself."};
constexpr MessageTemplate cycle_hint{
    "link.cycle.hint",
    "A document that links or derives from a document that reaches back to it would rebuild for ever. Open the file on "
    "its own with doc.open and call query.links to see what it links, and break the loop there."};
constexpr MessageTemplate too_many{
    "link.too_many_documents",
    "Reading {path} would expand to more than {limit} linked documents, counting the documents its parts link, so it "
    "was not read."};
constexpr MessageTemplate too_many_hint{
    "link.too_many_documents.hint",
    "Every placement of a linked part reads its file again, so a part that links another several times at every level "
    "multiplies. Call query.links in the linked files to find the part that repeats, or embed it instead of linking "
    "it."};

// The identities of the files being read on this thread, outermost first, and how many documents
// the outermost read has expanded to so far.
thread_local std::vector<std::string> chain;
thread_local std::size_t reads = 0;
// Reads refused at the limit on this thread, ever: what a watch compares.
thread_local std::size_t limit_refusals = 0;

}  // namespace link_chain_detail

LinkedRead::LinkedRead(const std::filesystem::path& file, const std::filesystem::path& reader) {
  using namespace link_chain_detail;
  note_file_read_by_path();
  // The reader refuses such a path itself; its identity would be another file's.
  if (holds_nul(file)) return;
  // An empty chain marks an outermost read, so the count restarts. The reading document goes on
  // the chain first, which lets a link back to it be found; it is not counted as a read.
  if (chain.empty()) {
    reads = 0;
    if (!reader.empty()) {
      chain.push_back(file_identity(reader));
      ++entered_;
    }
  }
  // The read that reaches max_linked_documents still passes and the next one is refused. A refused
  // file is not put on the chain.
  if (++reads > max_linked_documents) {
    refusal_ = too_many_linked_documents(file);
    ++limit_refusals;
    return;
  }
  path_ = path_to_utf8(file);
  identity_ = file_identity(file);
  // Taken before the push, so that cycle searches the entries above this file and does not find
  // the file itself.
  above_ = chain.size();
  chain.push_back(identity_);
  ++entered_;
}

std::optional<AssemblyRefusal> LinkedRead::cycle() const {
  using namespace link_chain_detail;
  const auto above = chain.begin() + static_cast<std::ptrdiff_t>(above_);
  if (identity_.empty() || std::find(chain.begin(), above, identity_) == above) return std::nullopt;
  return AssemblyRefusal{ErrorCode::invalid_argument, link_chain_detail::cycle, cycle_hint, {{"path", path_}}, {}};
}

std::optional<AssemblyRefusal> LinkedRead::expanded_too_far() const {
  using namespace link_chain_detail;
  // Meant for after the nested reads, which may have pushed the count past the limit since this
  // file was accepted.
  if (refusal_ || path_.empty() || reads <= max_linked_documents) return std::nullopt;
  return too_many_linked_documents(std::filesystem::path(path_));
}

AssemblyRefusal too_many_linked_documents(const std::filesystem::path& file) {
  using namespace link_chain_detail;
  return AssemblyRefusal{ErrorCode::invalid_argument, too_many, too_many_hint,
                         {{"path", path_to_utf8(file)}, {"limit", std::uint64_t{max_linked_documents}}}, {}};
}

LinkLimitWatch::LinkLimitWatch() : refused_before_(link_chain_detail::limit_refusals) {}

// Notices refusals on the current thread since the watch was made, so it has to be asked on that
// same thread.
bool LinkLimitWatch::reached() const { return link_chain_detail::limit_refusals != refused_before_; }

LinkedRead::~LinkedRead() {
  using namespace link_chain_detail;
  // Entries are dropped from the end, so nested reads must be destroyed in reverse order of their
  // creation.
  chain.resize(chain.size() - std::min(entered_, chain.size()));
}

}  // namespace kelvo::assembly
