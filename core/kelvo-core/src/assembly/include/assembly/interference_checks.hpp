#pragma once
// The pieces that carry the rules of the interference and motion-study checks: reading the ends of
// a sweep, gathering the exact bodies that move, telling whether a linked joint rides on the
// studied one, checking one pair of posed bodies, and the material two bodies share.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assembly/assembly_refusal.hpp"
#include "assembly/interference_report.hpp"
#include "document/assembly.hpp"
#include "document/body.hpp"
#include "kelvo/geometry.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"

namespace kelvo::doc {
class Document;
}

namespace kelvo::assembly {

// A sweep end as sent: one number, or a list whose entries are none where they are no number;
// neither for anything else.
struct SentSweepEnd {
  std::optional<double> number;
  std::optional<std::vector<std::optional<double>>> list;
};

// The end `key` ("from" or "to") read into one slot per freedom of the joint's kind; a refusal
// naming the joint when it does not fit.
std::optional<AssemblyRefusal> read_sweep_end(const SentSweepEnd& end, std::string_view key, const doc::Joint& joint,
                                              std::array<double, 3>& values);

struct MovingBodies {
  std::vector<const doc::Body*> bodies;  // exact bodies only
  std::vector<std::size_t> joints;       // parallel: 0 the studied joint, then the links in order
  std::vector<std::string> skipped;      // ids of the bodies that are not exact
};
// Appends the exact bodies among `numbers` moved by joint `joint_index`; a number the document no
// longer holds is passed over.
void collect_moving_bodies(const doc::Document& document, const std::vector<std::uint64_t>& numbers,
                           std::size_t joint_index, MovingBodies& moving);

// Whether the linked joint cannot be driven apart from the studied one: they share a moved
// placement, or either one's parent moves with the other.
bool link_rides_on_study(const doc::Joint& studied, const std::vector<std::uint64_t>& studied_moves,
                         const doc::Joint& linked, const std::vector<std::uint64_t>& linked_moves);

// Appends the body unless the list holds it already; whether it did.
bool add_body_once(std::vector<const doc::Body*>& bodies, const doc::Body& body);
// Removes the bodies that are not exact, keeping the order, and lists their ids in `skipped`.
void keep_exact_bodies(std::vector<const doc::Body*>& bodies, std::vector<std::string>& skipped);

// One pose of a study: what each pair check needs of it, and where its collisions go.
struct PoseCheck {
  const doc::Document& document;
  std::uint64_t step = 0;
  doc::JointKind kind = doc::JointKind::rigid;
  std::array<double, 3> values{};
  bool touching = false;
  std::vector<InterferingPair>& collisions;
};
// Checks one moving body against another at the pose: appends at most one collision record and
// refuses only when the kernel fails. Each box is that of its shape where it stands.
std::optional<AssemblyRefusal> check_pose_pair(PoseCheck& pose, const doc::Body& left, const kernel::Solid& left_shape,
                                               const Box& left_box, const doc::Body& right,
                                               const kernel::Solid& right_shape, const Box& right_box);

// The material two exact bodies share. With no volume, whether they touch (at most 1e-6 mm apart;
// a distance that cannot be measured counts as apart). `error` holds the boolean's failure.
struct SharedMaterial {
  kernel::Solid common;
  kernel::KernelError error;
  bool touching = false;
  bool has_volume() const { return !common.empty(); }
};
SharedMaterial shared_material(const kernel::Solid& first, const kernel::Solid& second);

}  // namespace kelvo::assembly
