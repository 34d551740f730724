#pragma once
// The undo payloads of the organisation's records: folders and timeline groups. Their kinds are
// set up, with their restores, in organisation_steps.cpp.
#include <cstdint>
#include <string>
#include <vector>

#include "document/organisation.hpp"
#include "document/shared_list.hpp"
#include "document/undo_record.hpp"

namespace kelvo::doc {

// The folder an entity (a body, a sketch or a placement) is filed in; 0 = none.
struct FolderLink {
  std::string entity_id;
  std::uint64_t folder = 0;

  bool operator==(const FolderLink&) const = default;
};

// The timeline group a feature belongs to; 0 = none.
struct GroupLink {
  std::uint64_t feature = 0;
  std::uint64_t group = 0;

  bool operator==(const GroupLink&) const = default;
};

namespace undo {

// The whole folder list on each side (shared, so keeping it costs the folders the step changed).
struct Folders {
  static const UndoKindInfo undo_kind;

  SharedList<Folder> folders_before;
  SharedList<Folder> folders_after;
  std::vector<FolderLink> folder_links_before;
  std::vector<FolderLink> folder_links_after;
};

struct TimelineGroups {
  static const UndoKindInfo undo_kind;

  SharedList<TimelineGroup> timeline_groups_before;
  SharedList<TimelineGroup> timeline_groups_after;
  std::vector<GroupLink> group_links_before;
  std::vector<GroupLink> group_links_after;
};

}  // namespace undo

}  // namespace kelvo::doc
