#pragma once
// A motion study: one joint of the document, and up to 8 joints linked to it by ratios, driven
// through a range in equal steps without moving anything. Every pose places a copy of each moving
// body and checks it against the still bodies and the bodies of other motions; contact pairs are
// measured at every step. The document is only read.
#include <functional>
#include <optional>
#include <string>

#include "assembly/assembly_refusal.hpp"
#include "assembly/joint_frames.hpp"
#include "document/assembly.hpp"
#include "kelvo/json.hpp"

namespace kelvo::doc {
class Document;
}

namespace kelvo::assembly {

// The frame of the joint origin on a joint's parent face; false when the face cannot give one, the
// reader then holding the refusal its caller answers with.
using OriginFrameReader = std::function<bool(const doc::Joint& joint, JointFrame& frame)>;

// Ceilings the handler enforces itself, whatever the schema said.
inline constexpr std::int64_t kMostStudySteps = 360;
inline constexpr std::size_t kMostStudyLinks = 8;
inline constexpr std::size_t kMostContactPairs = 64;

struct StudyAnswer {
  json result;                             // the study, when nothing refused
  std::optional<AssemblyRefusal> refusal;  // the first check or kernel step that failed
  bool origin_refused = false;             // the reader refused: its own refusal is the answer
};

// The study the arguments ask for ({"joint", "steps", "from", "to", "touching", "contacts",
// "links"}), its checks made in order before the first pose.
StudyAnswer motion_study(const doc::Document& document, const json& args, const OriginFrameReader& origin);

}  // namespace kelvo::assembly
