#pragma once
// Carrying whole bodies rigidly from one joint frame onto another, ready for the document step
// that swaps their geometry: the moved shapes, the naming steps that keep every face, edge and
// vertex id, and the motion applied. Nothing of the document changes here.
#include <cstdint>
#include <string>
#include <vector>

#include "assembly/joint_frames.hpp"
#include "document/body_steps.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/motion.hpp"
#include "kernel/solid.hpp"

namespace kelvo::doc {
class Document;
}

namespace kelvo::assembly {

struct CarriedBody {
  const doc::Body* body = nullptr;
  kernel::Solid moved;
  kernel::MotionHistory history;
};

struct CarriedBodies {
  std::vector<CarriedBody> bodies;  // in the order given
  RigidMotion motion;
  kernel::KernelError error;  // the first failure; no bodies then
};

// Each of the bodies the document still holds, carried so that what sat on `from` sits the same
// way on `to`. A body without an exact shape fails as the kernel fails on one.
CarriedBodies carry_bodies(const doc::Document& document, const std::vector<std::uint64_t>& bodies,
                           const JointFrame& from, const JointFrame& to);
// The carried bodies as replacements, their names carried under `feature`; the shapes move out.
std::vector<doc::BodyReplacement> carried_replacements(CarriedBodies& carried, std::uint64_t feature);

}  // namespace kelvo::assembly
