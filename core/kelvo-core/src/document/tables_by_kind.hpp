#pragma once
// The document's one table of each numbered top-level kind, reached by the kind, so that what is
// done alike for every kind (counters, presence, names) is written once.
#include "document/document.hpp"
#include "domain_record_sets.hpp"

namespace kelvo::doc {

// Calls `visit(table)` with the table that holds records of the kind; false, calling nothing, for
// a kind no table holds (drawings have a table of their own with nested kinds).
template <typename Doc, typename Visit>
bool visit_kind_table(Doc& document, EntityKind kind, Visit&& visit) {
  switch (kind) {
    case EntityKind::body: visit(document.bodies()); return true;
    case EntityKind::sketch: visit(document.sketches()); return true;
    case EntityKind::construction_plane: visit(document.planes()); return true;
    case EntityKind::construction_axis: visit(document.axes()); return true;
    case EntityKind::construction_point: visit(document.points()); return true;
    case EntityKind::coordinate_system: visit(document.coordinate_systems()); return true;
    case EntityKind::reference_mesh: visit(document.reference_meshes()); return true;
    case EntityKind::canvas: visit(document.canvases()); return true;
    case EntityKind::component: visit(document.components()); return true;
    case EntityKind::occurrence: visit(document.occurrences()); return true;
    case EntityKind::joint: visit(document.joints()); return true;
    case EntityKind::rigid_group: visit(document.rigid_groups()); return true;
    case EntityKind::explode_state: visit(document.explode_states()); return true;
    case EntityKind::section_state: visit(document.section_states()); return true;
    case EntityKind::named_view: visit(document.named_views()); return true;
    case EntityKind::folder: visit(document.folders()); return true;
    case EntityKind::timeline_group: visit(document.timeline_groups()); return true;
    default: return false;
  }
}

}  // namespace kelvo::doc
