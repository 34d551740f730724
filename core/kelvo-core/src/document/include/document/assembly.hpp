#pragma once
// Assembly records: component definitions, their placements (occurrences), joints, rigid groups,
// explode states and the saved named views that can show one. Numbers are the n of the record's
// id text; lengths millimetres, angles degrees, in the document's own axes.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/record_numbers.hpp"
#include "document/timeline.hpp"
#include "document/view_camera.hpp"
#include "document/recorded.hpp"
#include "kelvo/entity_id.hpp"
#include "kelvo/values.hpp"

namespace kelvo::doc {

struct Component {
  static constexpr EntityKind kind = EntityKind::component;
  std::uint64_t number = 0;
  std::string name;  // every placement of the component shows it
  Recorded source;       // the recipe its maker stored; not interpreted by the document
  PartMetadata metadata;

  bool operator==(const Component&) const = default;
};

// One placement of a component. A body names the occurrence that owns it; an occurrence names
// the one that contains it; the two links form the assembly tree.
struct Occurrence {
  static constexpr EntityKind kind = EntityKind::occurrence;
  std::uint64_t number = 0;
  ComponentNumber component;
  PlacementNumber parent;  // none at the top level
  FeatureNumber feature;
  bool grounded = false;
  RigidGroupNumber rigid_group;  // at most one group
  FolderNumber folder;
  std::optional<Colour> appearance;

  bool operator==(const Occurrence&) const = default;
};

// A closed set: any other value is shown and written as rigid.
enum class JointKind : std::uint8_t {
  rigid = 0,
  revolute = 1,
  slider = 2,
  cylindrical = 3,
  pin_slot = 4,
  planar = 5,
  ball = 6,
};

// "Revolute", "PinSlot", ...; "Rigid" for every value outside 1 to 6.
std::string_view joint_kind_display_name(JointKind kind);
// "revolute", "pin_slot", ...; "rigid" for every value outside 1 to 6.
std::string_view joint_kind_wire_name(JointKind kind);
// Exactly one of the seven wire names, case included.
std::optional<JointKind> parse_joint_kind(std::string_view text);

// A bound whose flag is false is absent; either bound may stand alone.
struct JointLimit {
  double minimum = 0.0;
  bool has_minimum = false;
  double maximum = 0.0;
  bool has_maximum = false;

  bool operator==(const JointLimit&) const = default;
};

// Positions a child placement on a parent placement. The joint's axes are those of the parent's
// origin face: Z is a cylindrical face's hole axis or a flat face's outward normal.
struct Joint {
  static constexpr EntityKind kind = EntityKind::joint;
  std::uint64_t number = 0;
  JointKind type = JointKind::rigid;
  std::string name;
  PlacementNumber parent;  // the placement that stays put
  PlacementNumber child;   // the placement carried onto the parent; child of one joint at most
  std::string parent_origin;  // fc: id on one of the parent's bodies
  std::string child_origin;
  Vec3 offset;         // in the parent origin's own axes
  double angle = 0.0;  // the turn about the joint axis when it was made
  bool flip = false;
  // The drive value of each freedom, from the pose the joint was made in; only the first as
  // many as the kind has freedoms mean anything.
  std::array<double, 3> values{};
  std::array<JointLimit, 3> limits{};
  FeatureNumber feature;

  bool operator==(const Joint&) const = default;
};

// Its members are the occurrences that name it in their `rigid_group`.
struct RigidGroup {
  static constexpr EntityKind kind = EntityKind::rigid_group;
  std::uint64_t number = 0;
  std::string name;
  FeatureNumber feature;

  bool operator==(const RigidGroup&) const = default;
};

struct ExplodeOffset {
  BodyNumber body;
  Vec3 offset;  // document axes

  bool operator==(const ExplodeOffset&) const = default;
};

// A way of drawing the assembly pulled apart; it never moves geometry.
struct ExplodeState {
  static constexpr EntityKind kind = EntityKind::explode_state;
  std::uint64_t number = 0;
  std::string name;
  std::vector<ExplodeOffset> offsets;  // at most one per body, in the order first set

  bool operator==(const ExplodeState&) const = default;
};

struct NamedView {
  static constexpr EntityKind kind = EntityKind::named_view;
  std::uint64_t number = 0;
  std::string name;
  ViewCamera camera;
  std::string display_style;
  SectionStateNumber section;  // it shows through; none for uncut
  ExplodeStateNumber explode;  // it shows; none for assembled
  std::vector<std::string> hidden_ids;

  bool operator==(const NamedView&) const = default;
};

}  // namespace kelvo::doc
