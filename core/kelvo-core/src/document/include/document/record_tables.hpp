#pragma once
// The table of each numbered top-level kind a document holds. The records of the assembly and
// organisation tables are only named here: their domains' record headers (assembly_records.hpp,
// organisation_records.hpp) hold them.
#include <cstdint>
#include <utility>
#include <vector>

#include "document/body.hpp"
#include "document/construction.hpp"
#include "document/record_table.hpp"
#include "kelvo/entity_id.hpp"
#include "sketch/sketch.hpp"

namespace kelvo::doc {

struct Component;
struct Occurrence;
struct Joint;
struct RigidGroup;
struct ExplodeState;
struct NamedView;
struct SectionState;
struct Folder;
struct TimelineGroup;
struct Drawing;
class DrawingTable;
struct AssemblyRecords;
struct OrganisationRecords;

using BodyTable = RecordTable<Body, EntityKind::body>;
using SketchTable = RecordTable<sketch::Sketch, EntityKind::sketch>;
using PlaneTable = RecordTable<ConstructionPlane, EntityKind::construction_plane>;
using AxisTable = RecordTable<ConstructionAxis, EntityKind::construction_axis>;
using PointTable = RecordTable<ConstructionPoint, EntityKind::construction_point>;
using CoordinateSystemTable = RecordTable<CoordinateSystem, EntityKind::coordinate_system>;
using ReferenceMeshTable = RecordTable<ReferenceMesh, EntityKind::reference_mesh>;
using CanvasTable = RecordTable<Canvas, EntityKind::canvas>;
using ComponentTable = RecordTable<Component, EntityKind::component>;
using OccurrenceTable = RecordTable<Occurrence, EntityKind::occurrence>;
using JointTable = RecordTable<Joint, EntityKind::joint>;
using RigidGroupTable = RecordTable<RigidGroup, EntityKind::rigid_group>;
using ExplodeStateTable = RecordTable<ExplodeState, EntityKind::explode_state>;
using SectionStateTable = RecordTable<SectionState, EntityKind::section_state>;
using NamedViewTable = RecordTable<NamedView, EntityKind::named_view>;
using FolderTable = RecordTable<Folder, EntityKind::folder>;
using TimelineGroupTable = RecordTable<TimelineGroup, EntityKind::timeline_group>;

// Body-number pairs left out of interference checks, smaller number first.
using InterferencePairs = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

}  // namespace kelvo::doc
