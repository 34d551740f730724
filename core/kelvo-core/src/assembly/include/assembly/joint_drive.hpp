#pragma once
// Driving a joint: the values a call asks for, checked against the joint's kind and limits, and
// the rigid motion of everything its child carries from the pose at the old values to the pose at
// the new ones. Values are absolute, measured from the pose the joint was made in, so the same
// values always give the same pose. Nothing of the document changes here.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "assembly/assembly_refusal.hpp"
#include "assembly/body_carry.hpp"
#include "assembly/joint_frames.hpp"
#include "document/assembly.hpp"

namespace kelvo::doc {
class Document;
}

namespace kelvo::assembly {

// What a drive call sent: `values`, when sent, as a list whose entries are numbers or not (none when
// it is no list), and `value`, when sent, a number or not.
struct DriveRequest {
  bool values_sent = false;
  std::optional<std::vector<std::optional<double>>> values;
  bool value_sent = false;
  std::optional<double> value;
};

// The new value slots from the request (`value` or `values` sent), starting from the stored ones:
// refused for a rigid joint, a list of the wrong length or with a non-number, both sent, a bare
// number on a joint of several freedoms, a value that is not finite, and a value outside its
// freedom's limits (a bound itself is inside). Refusals name `joint_text`.
std::optional<AssemblyRefusal> read_drive_values(const DriveRequest& request, const doc::Joint& joint,
                                                 const std::string& joint_text, std::array<double, 3>& values);

struct JointDrive {
  std::vector<std::uint64_t> bodies;  // every body the child carries, ascending
  CarriedBodies carried;              // those the document holds, moved; empty on a kernel failure
};

// Carries the child's bodies from the joint frame at the stored values to the one at `values`,
// both posed from `parent`, the parent origin as it is now.
JointDrive drive_joint_bodies(const doc::Document& document, const doc::Joint& joint, const JointFrame& parent,
                              const std::array<double, 3>& values);

}  // namespace kelvo::assembly
