#pragma once
// Records that organise a document without touching its geometry: browser folders, timeline
// groups and saved cutting planes.
#include <cstdint>
#include <string>

#include "document/record_numbers.hpp"
#include "kelvo/values.hpp"

namespace kelvo::doc {

// Membership lives on the members (a body's, sketch's or occurrence's `folder`).
struct Folder {
  static constexpr EntityKind kind = EntityKind::folder;
  std::uint64_t number = 0;
  std::string name;
  FolderNumber parent;  // the folder it is filed in; none at the root

  bool operator==(const Folder&) const = default;
};

// Membership lives on the features (`group_index`).
struct TimelineGroup {
  static constexpr EntityKind kind = EntityKind::timeline_group;
  std::uint64_t number = 0;
  std::string name;

  bool operator==(const TimelineGroup&) const = default;
};

// A cutting plane composed at draw time; it never cuts geometry.
struct SectionState {
  static constexpr EntityKind kind = EntityKind::section_state;
  std::uint64_t number = 0;
  std::string name;
  Vec3 origin;
  Vec3 normal;  // points at the material cut away; unit length unless it was zero

  bool operator==(const SectionState&) const = default;
};

}  // namespace kelvo::doc
