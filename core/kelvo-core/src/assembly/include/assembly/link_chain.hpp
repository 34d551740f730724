#pragma once
// The documents a build reads by path, nested reads included. Every linked document is replayed
// again for each placement that links it, so a few small files that each link the one below
// several times multiply into more instances than any machine holds; and a document that reaches
// itself would replay until the nesting limit. Both are refused at the read that shows them.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "assembly/assembly_refusal.hpp"

namespace kelvo::assembly {

// The documents one read by path may expand to, itself and every document read inside it counted:
// ten times the linked placements of a large assembly.
inline constexpr std::size_t max_linked_documents = 1000;

// One read of a document file by its path, for as long as its build lasts on this thread. The read
// is noted as a file read by path (`note_file_read_by_path`).
class LinkedRead {
public:
  // `file` is the document about to be read; `reader` the file of the document that reads it, when
  // it has one.
  LinkedRead(const std::filesystem::path& file, const std::filesystem::path& reader);
  ~LinkedRead();
  LinkedRead(const LinkedRead&) = delete;
  LinkedRead& operator=(const LinkedRead&) = delete;

  // The outermost read has reached `max_linked_documents`: asked before the file is read.
  const std::optional<AssemblyRefusal>& refusal() const { return refusal_; }
  // The file is already being read further up the chain: asked once it has read as a document, so
  // that what is wrong with the file itself is told first.
  std::optional<AssemblyRefusal> cycle() const;
  // A read inside this one reached `max_linked_documents`: this read is refused for its own file
  // with the limit's words, not with the nested failures of every level between.
  std::optional<AssemblyRefusal> expanded_too_far() const;

private:
  std::optional<AssemblyRefusal> refusal_;
  std::string path_;
  std::string identity_;
  std::size_t above_ = 0;    // the chain's length before this read's file joined it
  std::size_t entered_ = 0;  // the identities this read put on the chain
};

// Whether a read on this thread reached `max_linked_documents` since the watch was made: a
// document whose replay met the limit anywhere is past it as a whole.
class LinkLimitWatch {
public:
  LinkLimitWatch();
  bool reached() const;

private:
  std::size_t refused_before_ = 0;
};

// The limit's refusal, naming `file` as the read that would expand past it.
AssemblyRefusal too_many_linked_documents(const std::filesystem::path& file);

}  // namespace kelvo::assembly
