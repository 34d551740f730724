// Restoring the organisation's undo records: folders and timeline groups.
#include <vector>

#include "document/document.hpp"
#include "document/organisation_records.hpp"
#include "restore_support.hpp"

namespace kelvo::doc {
namespace {

// A body, then a sketch, then a placement with the link's id text takes the folder.
void apply_folder_links(Document& document, const std::vector<FolderLink>& links) {
  for (const FolderLink& link : links) {
    // Bodies and sketches keep the bare number, placements the typed one.
    const auto file = [&link](auto& record) { record.folder = decltype(record.folder){link.folder}; };
    if (document.bodies().edit(link.entity_id, file)) continue;
    if (document.sketches().edit(link.entity_id, file)) continue;
    document.occurrences().edit(link.entity_id, file);
  }
}

struct OrganisationRestore {
  Document& document;
  bool undo;

  void operator()(const undo::Folders& r) const {
    document.folders().restore_records(undo ? r.folders_before : r.folders_after);
    apply_folder_links(document, undo ? r.folder_links_before : r.folder_links_after);
  }
  void operator()(const undo::TimelineGroups& r) const {
    document.timeline_groups().restore_records(undo ? r.timeline_groups_before : r.timeline_groups_after);
    for (const GroupLink& link : undo ? r.group_links_before : r.group_links_after) {
      document.features().edit(link.feature, [&link](Feature& feature) { feature.group_index = link.group; });
    }
  }
};

}  // namespace

const UndoKindInfo undo::Folders::undo_kind{"folders", &restore_by<OrganisationRestore, undo::Folders>};
const UndoKindInfo undo::TimelineGroups::undo_kind{
    "timeline_groups", &restore_by<OrganisationRestore, undo::TimelineGroups>};

}  // namespace kelvo::doc
