#pragma once
// Linked files: the records of a recipe that name another document by path, where such a path
// points from the document, what is wrong with it, and the plan of a pack that copies a document
// with every file it links, to any depth, into one folder with each copied recipe pointed at the
// copies. Nothing here is stored: every answer is computed from the recipe and the file system.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::assembly {

// Empty when the resolved path names a regular file (links followed); "UNRESOLVED_PATH" when it is
// empty; "INVALID_PATH" for anything else, a status that fails included.
std::string link_issue(const std::filesystem::path& resolved);

// A step of a recipe that links a file, as `recipe_links` (assembly/recipe.hpp) reads it.
struct RecipeLink {
  std::string path;  // stored text, never empty
  std::string name;  // the step's "name" when it is a text; empty when it has none
  std::string command;
  std::uint64_t feature = 0;  // none when 0
};

// The link's name when it is not empty, else the stem of the stored path text (split at "/" and
// "\", a leading dot alone being no extension).
std::string link_name(const RecipeLink& link);

// One of the document's own links.
struct LinkRow {
  std::string path;      // stored text
  std::string resolved;  // UTF-8, empty when it resolves to nothing
  std::string name;
  std::string command;
  std::uint64_t feature = 0;  // none when 0
  std::string issue;          // as `link_issue` words it
};
// The document's own links, in recipe order.
std::vector<LinkRow> link_rows(const std::vector<RecipeLink>& links, const std::filesystem::path& document_file);
// The links whose stored path is exactly `stored`, byte for byte.
std::size_t count_links_to(const std::vector<RecipeLink>& links, std::string_view stored);

// A path whose text holds a NUL: it names no file, whatever the system would open in its place.
bool holds_nul(const std::filesystem::path& path);
// A regular file, links followed; a status that fails, or a path holding a NUL, counts as no file.
bool names_regular_file(const std::filesystem::path& path);
// What two paths to one file share: the canonical path, else the lexically normalised one. A path
// that does not exist yet keeps its existing part canonical, so a pack folder reached through a
// link is still known for the folder it is.
std::string file_identity(const std::filesystem::path& path);

// An unavailable link as a pack meets it.
struct LinkIssue {
  std::string path;      // stored text
  std::string resolved;  // UTF-8, empty when it resolved to nothing
  std::string code;      // "UNRESOLVED_PATH" or "INVALID_PATH"
};

// The copy's file name: the source's own, or its stem with "-2", "-3", ... before the extension
// while the name is taken; names are compared lower-cased in ASCII, and the chosen one is taken.
std::string unique_pack_name(const std::filesystem::path& source, std::set<std::string>& used);

struct PackFile {
  std::filesystem::path target;
  std::string bytes;
};

// A recipe as a pack sees it: each step's stored link path, empty for a step that links no file,
// and the file text of the recipe with each step's link path replaced by the one in its place.
struct PackRecipe {
  std::vector<std::string> links;
  std::function<std::string(const std::vector<std::string>& links)> write;
};

// A linked part as the document file reader gives it: its recipe, or that it is no document, the
// reader keeping why.
struct ReadPart {
  PackRecipe recipe;
  bool document = true;
};

// What a plan needs of the document file format, which lives above this library.
struct PackCodec {
  std::function<ReadPart(std::string_view bytes)> parse;
};

// Every distinct file a pack reads is at most this many, so a crafted chain of links cannot hold
// the command thread or memory without end.
inline constexpr std::size_t max_pack_parts = 10'000;
// A linked part is read whole; one larger than this is no document anyway.
inline constexpr std::size_t max_pack_part_bytes = std::size_t(256) << 20;

struct PackedPart {
  std::string from;  // UTF-8
  std::string copied_as;
};

struct PackPlan {
  std::vector<PackFile> files;  // the packed document first, then the parts as first reached
  std::vector<LinkIssue> issues;
  std::string failed_part_path;  // UTF-8 of a linked file that is no document
  bool failed_part_too_large = false;  // larger than max_pack_part_bytes, else the reader said why
  std::vector<PackedPart> parts;       // per distinct file copied
  // The identities of every file the plan read, the document's own file among them: a pack writes
  // over none of them.
  std::set<std::string> sources;
  bool too_many_parts = false;
};

// The document's side of a plan: its active recipe, written with the generator and digest its packed
// copy records, and its file (empty when never saved).
struct PackDocument {
  PackRecipe recipe;
  std::filesystem::path file;
};

// Reads everything a pack would write and writes nothing: it stops at the first recipe with an
// unavailable link (all of that recipe's being listed), the first linked file that cannot be
// opened, and the first that is no document.
PackPlan plan_pack(const PackDocument& document, const std::filesystem::path& target, const PackCodec& codec);

// The first planned destination that is a file the plan read, or the document's own file; empty
// when none is.
std::filesystem::path destination_over_source(const PackPlan& plan);

// All of a file's bytes; false when it cannot be opened or is larger than `cap`.
bool read_whole_file(const std::filesystem::path& path, std::string& bytes, std::size_t cap = max_pack_part_bytes);

}  // namespace kelvo::assembly
