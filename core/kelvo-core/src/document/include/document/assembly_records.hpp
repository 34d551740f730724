#pragma once
// The assembly's records a document holds: components, their placements, joints, rigid groups,
// the interference pairs left out, explode states and named views, with their undo payloads.
// What reads or changes these includes this header; the document's own header only names them.
#include "document/assembly.hpp"
#include "document/assembly_undo.hpp"
#include "document/record_tables.hpp"

namespace kelvo::doc {

struct AssemblyRecords {
  ComponentTable components;
  OccurrenceTable occurrences;
  JointTable joints;
  RigidGroupTable rigid_groups;
  InterferencePairs ignored_interference_pairs;
  ExplodeStateTable explode_states;
  NamedViewTable named_views;
};

}  // namespace kelvo::doc
