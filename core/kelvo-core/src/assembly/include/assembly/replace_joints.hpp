#pragma once
// What becomes of every joint that touches a placement whose part is replaced: carried to a face
// of the new part standing where the old one stood, dropped because the caller listed it, or
// re-solved by moving the new part without turning onto its nearest face of the same kind.
// Anything else refuses the swap, naming the joints and the exact lists that would let it through.
// Nothing of the document changes here; the document step applies what these passes decide.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "assembly/assembly_refusal.hpp"
#include "assembly/part_pose.hpp"
#include "document/component_steps.hpp"

namespace kelvo::doc {
class Document;
}

namespace kelvo::assembly {

// The joint lists that would let a refused swap through.
struct SwapLists {
  std::vector<std::string> drop_joints;
  std::vector<std::string> resolve_joints;  // empty when no joint can be re-solved
};

struct ReplaceRefusal {
  AssemblyRefusal refusal;
  std::optional<SwapLists> lists;
};

// The swap as the passes see it.
struct ReplacedPlacement {
  std::string occurrence;  // its id as sent
  std::uint64_t placement = 0;
  std::vector<std::uint64_t> subtree;  // the placement first, then every one nested below it
  std::set<std::uint64_t> in_subtree;
  std::string subject;                   // the words naming the new part
  bool unnamed_file_part = false;        // a file's part without a name
  std::vector<std::string> new_entities;  // the new part's own entities
  bool new_part_holds_grounded = false;
  std::vector<std::uint64_t> drop;     // joint numbers, each once
  std::vector<std::uint64_t> resolve;  // joint numbers, each once
  double tolerance = 1e-6;
};

// A joint of the swap and the face it stood on before it.
struct SwappedJoint {
  std::uint64_t number = 0;
  std::string joint;
  std::string was;
};

struct JointPasses {
  std::vector<doc::JointResolution> repoints;
  std::vector<SwappedJoint> carried;
  std::vector<SwappedJoint> dropped;
  std::vector<std::string> resolved;  // joint ids of the resolve list
  Vec3 move;                          // zero unless re-solving moved the new part
};

// The joint face a face id names on the document's bodies; none for any other surface or id.
std::optional<JointFace> joint_face_of(const doc::Document& document, std::string_view face_id);

// Re-solves the resolve list against the new part's faces at the fitted pose, setting `move`; the
// caller places the part again when the move is not zero.
std::optional<ReplaceRefusal> resolve_replaced_joints(const doc::Document& document, const ReplacedPlacement& swap,
                                                      const FaceIndex& faces, JointPasses& passes);
// Carries, drops or refuses every joint touching the subtree, then tests a sub-assembly for a
// placement with two parent joints and for loops once its inner parts are gone.
std::optional<ReplaceRefusal> carry_replaced_joints(const doc::Document& document, const ReplacedPlacement& swap,
                                                    const FaceIndex& faces, JointPasses& passes);

}  // namespace kelvo::assembly
