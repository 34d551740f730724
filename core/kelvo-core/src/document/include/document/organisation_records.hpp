#pragma once
// The organisation's records a document holds: folders, timeline groups and section states, with
// their undo payloads. What reads or changes these includes this header; the document's own
// header only names them.
#include "document/organisation.hpp"
#include "document/organisation_undo.hpp"
#include "document/record_tables.hpp"

namespace kelvo::doc {

struct OrganisationRecords {
  FolderTable folders;
  TimelineGroupTable timeline_groups;
  SectionStateTable section_states;
};

}  // namespace kelvo::doc
