/*
 * Resolves and checks the files a document links to, and plans how to pack a document together
 * with its linked parts into one folder. plan_pack works breadth first: it points the document's
 * links at copies, then reads each queued part and does the same for that part's links. The result
 * is a list of target paths with their contents plus any problems found; nothing is written to
 * disk here. File identities, not path texts, decide whether two links mean the same file.
 */
#include "assembly/links.hpp"

#include <algorithm>
#include <deque>
#include <fstream>
#include <map>
#include <system_error>
#include <utility>

#include "base/build_info.hpp"
#include "base/journal.hpp"

namespace kelvo::assembly {
namespace links_detail {

namespace fs = std::filesystem;

// The last component of a path text, either separator counting.
std::string_view last_component(std::string_view text) {
  const std::size_t slash = text.find_last_of("/\\");
  return slash == std::string_view::npos ? text : text.substr(slash + 1);
}

// The file name without its last extension; "." and "..", and a name whose only dot leads it, stay
// whole.
std::string_view name_stem(std::string_view name) {
  if (name == "." || name == "..") return name;
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0) return name;
  return name.substr(0, dot);
}

// Whatever name_stem leaves over, dot included: "gear.step" gives ".step", and ".profile" gives an
// empty string.
std::string name_extension(std::string_view name) {
  return std::string(name.substr(name_stem(name).size()));
}

// The walk of one plan: the pack folder, the names taken there, the copies made so far and the
// files still to read.
struct PackWalk {
  fs::path folder;
  // Names are held in ASCII lower case, as unique_pack_name compares them that way.
  std::set<std::string> used;
  std::map<std::string, std::string> copies;  // identity to the copy's name
  std::deque<std::pair<fs::path, fs::path>> queue;  // source, destination
  PackPlan& plan;
};

// Points every available link of `links` at its copy, queueing each file met for the first time;
// false when a link was unavailable, every unavailable one of the recipe being listed.
bool point_links_at_copies(std::vector<std::string>& links, const fs::path& base, PackWalk& walk) {
  bool available = true;
  for (std::string& link : links) {
    const std::string stored = link;
    // An empty entry stays in the list, so the other links keep their positions for recipe.write.
    if (stored.empty()) continue;
    const fs::path resolved = resolve_path_text(base, stored);
    if (resolved.empty()) {
      walk.plan.issues.push_back({stored, "", "UNRESOLVED_PATH"});
      available = false;
      continue;
    }
    if (!names_regular_file(resolved)) {
      walk.plan.issues.push_back({stored, path_to_utf8(resolved), "INVALID_PATH"});
      available = false;
      continue;
    }
    // Two links that spell one file differently share an identity, and so share one copy.
    const std::string identity = file_identity(resolved);
    auto copy = walk.copies.find(identity);
    if (copy == walk.copies.end()) {
      if (walk.copies.size() >= max_pack_parts) {
        // Stops at once, unlike the two issues above, which let the loop go on and list further
        // bad links.
        walk.plan.too_many_parts = true;
        return false;
      }
      std::string name = unique_pack_name(resolved, walk.used);
      // Recorded before the file is read. If two parts link each other, the second meeting finds
      // the copy here and queues nothing, so the walk ends.
      copy = walk.copies.emplace(identity, name).first;
      walk.queue.emplace_back(resolved, walk.folder / name);
      walk.plan.parts.push_back({path_to_utf8(resolved), name});
    }
    // The bare name is enough, because the copies lie in the same folder as the packed document.
    link = copy->second;
  }
  return available;
}

}  // namespace links_detail

// The system cuts a path at its first NUL, so such a path would name another file than it says.
bool holds_nul(const std::filesystem::path& path) {
  return path.native().find('\0') != std::filesystem::path::string_type::npos;
}

// An empty string means the link is usable.
std::string link_issue(const std::filesystem::path& resolved) {
  if (resolved.empty()) return "UNRESOLVED_PATH";
  if (names_regular_file(resolved)) return {};
  return "INVALID_PATH";
}

std::string link_name(const RecipeLink& link) {
  using namespace links_detail;
  if (!link.name.empty()) return link.name;
  return std::string(name_stem(last_component(link.path)));
}

std::vector<LinkRow> link_rows(const std::vector<RecipeLink>& links, const std::filesystem::path& document_file) {
  std::vector<LinkRow> rows;
  for (const RecipeLink& link : links) {
    if (link.path.empty()) continue;
    const std::filesystem::path resolved = resolve_path_text(document_file, link.path);
    rows.push_back({link.path, path_to_utf8(resolved), link_name(link), link.command, link.feature,
                    link_issue(resolved)});
  }
  return rows;
}

std::size_t count_links_to(const std::vector<RecipeLink>& links, std::string_view stored) {
  std::size_t count = 0;
  for (const RecipeLink& link : links) {
    if (link.path == stored) ++count;
  }
  // An empty path stands for no link, so asking for it gives 0 even if the loop matched some
  // entries.
  return stored.empty() ? 0 : count;
}

bool names_regular_file(const std::filesystem::path& path) {
  std::error_code error;
  // The error_code overload does not throw for a file system error; a path that cannot be examined
  // counts as not being a regular file.
  return !path.empty() && !holds_nul(path) && std::filesystem::is_regular_file(path, error) && !error;
}

std::string file_identity(const std::filesystem::path& path) {
  std::error_code error;
  // weakly_canonical also accepts a path whose last parts do not exist yet, which
  // destination_over_source needs for targets still to be written. If it fails, the path is tidied
  // as text alone.
  std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
  if (error || canonical.empty()) canonical = path.lexically_normal();
  return path_to_utf8(canonical);
}

std::string unique_pack_name(const std::filesystem::path& source, std::set<std::string>& used) {
  using namespace links_detail;
  const std::string file = path_to_utf8(source.filename());
  const std::string_view stem = name_stem(file);
  const std::string extension = name_extension(file);
  std::string candidate = file;
  // Letter case is ignored so that copies do not collide on file systems that ignore it. With
  // "gear.step" taken, "Gear.step" becomes "Gear-2.step", then "Gear-3.step".
  for (std::uint64_t n = 2; used.contains(journal::ascii_lower(candidate)); ++n) {
    candidate = std::string(stem) + "-" + std::to_string(n) + extension;
  }
  used.insert(journal::ascii_lower(candidate));
  return candidate;
}

PackPlan plan_pack(const PackDocument& document, const std::filesystem::path& target, const PackCodec& codec) {
  using namespace links_detail;
  PackPlan plan;
  // The target's own name is reserved first, so no part can be given it.
  PackWalk walk{target.parent_path(), {journal::ascii_lower(path_to_utf8(target.filename()))}, {}, {}, plan};
  if (!document.file.empty()) plan.sources.insert(file_identity(document.file));

  std::vector<std::string> links = document.recipe.links;
  if (!point_links_at_copies(links, document.file, walk)) return plan;
  plan.files.push_back({target, document.recipe.write(links)});

  while (!walk.queue.empty()) {
    // The pair is moved into a local before pop_front destroys the queue's element.
    auto [source, destination] = std::move(walk.queue.front());
    walk.queue.pop_front();
    plan.sources.insert(file_identity(source));
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(source, error);
    // A failed size query is not reported here; the read below then decides whether the file is
    // usable.
    if (!error && size > max_pack_part_bytes) {
      plan.failed_part_path = path_to_utf8(source);
      plan.failed_part_too_large = true;
      return plan;
    }
    std::string bytes;
    if (!read_whole_file(source, bytes)) {
      const std::string text = path_to_utf8(source);
      plan.issues.push_back({text, text, "INVALID_PATH"});
      return plan;
    }
    ReadPart part = codec.parse(bytes);
    if (!part.document) {
      plan.failed_part_path = path_to_utf8(source);
      return plan;
    }
    std::vector<std::string>& part_links = part.recipe.links;
    // A part without links is packed with its bytes unchanged and is not rewritten. all_of is also
    // true for an empty list.
    if (std::all_of(part_links.begin(), part_links.end(), [](const std::string& link) { return link.empty(); })) {
      plan.files.push_back({std::move(destination), std::move(bytes)});
      continue;
    }
    // Relative links are resolved against the part that holds them, not against the top document.
    if (!point_links_at_copies(part_links, source, walk)) return plan;
    plan.files.push_back({std::move(destination), part.recipe.write(part_links)});
  }
  return plan;
}

// Finds the first planned file that would overwrite one of the files read for the plan. An empty
// path means there is none.
std::filesystem::path destination_over_source(const PackPlan& plan) {
  for (const PackFile& file : plan.files) {
    if (plan.sources.contains(file_identity(file.target))) return file.target;
  }
  return {};
}

bool read_whole_file(const std::filesystem::path& path, std::string& bytes, std::size_t cap) {
  if (holds_nul(path)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.clear();
  char buffer[1 << 16];
  // The last short block makes read fail while gcount is still above 0. A 70000 byte file gives
  // 65536 bytes, then 4464 with the stream at its end, then 0, which ends the loop.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    // Tested before appending, so bytes does not grow past the cap; on this return it still holds
    // the part read so far.
    if (bytes.size() + static_cast<std::size_t>(in.gcount()) > cap) return false;
    bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
  }
  return !in.bad();
}

}  // namespace kelvo::assembly
