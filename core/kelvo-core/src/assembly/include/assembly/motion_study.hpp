#pragma once
// A motion study: one joint of the document, and up to 8 joints linked to it by ratios, driven
// through a range in equal steps without moving anything. Every pose places a copy of each moving
// body and checks it against the still bodies and the bodies of other motions; contact pairs are
// measured at every step. The document is only read.
#include <functional>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "assembly/assembly_refusal.hpp"
#include "assembly/interference_checks.hpp"
#include "assembly/interference_report.hpp"
#include "assembly/joint_freedoms.hpp"
#include "assembly/joint_frames.hpp"
#include "document/assembly.hpp"
#include "kelvo/geometry.hpp"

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

// A link as sent: `shaped` when it was an object of exactly a joint text and a ratio number.
struct SentLink {
  bool shaped = false;
  std::string joint;
  double ratio = 0.0;
};

// A list as sent: `is_list` false when it was something else.
template <typename Entry>
struct SentList {
  bool is_list = true;
  std::vector<Entry> entries;
};

// The study as asked for.
struct StudyRequest {
  std::optional<std::string> joint;  // none when not sent; empty for a value that is no text
  std::optional<double> steps;       // when sent as a number
  std::optional<std::string> steps_written;  // `steps` as sent, none when not sent
  std::optional<SentSweepEnd> from;
  std::optional<SentSweepEnd> to;
  bool touching = false;
  std::optional<SentList<SentLink>> links;
  // A pair is none unless it was a list of two texts.
  std::optional<SentList<std::optional<std::array<std::string, 2>>>> contacts;
};

struct StudyPose {
  const doc::Body* body = nullptr;
  RigidMotion motion;  // from where the body stands now
  Box box;             // of the body where it stands at the step
};

struct StudyContact {
  enum class State : std::uint8_t { overlapping, touching, apart };
  const doc::Body* left = nullptr;
  const doc::Body* right = nullptr;
  State state = State::apart;
  double gap = 0.0;
  double volume = 0.0;
};

struct LinkValues {
  const doc::Joint* joint = nullptr;
  std::array<double, 3> values{};
};

struct StudyStep {
  std::int64_t index = 0;
  std::array<double, 3> values{};  // of the studied joint
  std::vector<StudyPose> poses;
  std::vector<StudyContact> contacts;  // when contacts were asked for
  std::vector<LinkValues> links;       // when links were sent
  std::vector<InterferingPair> collisions;
};

struct LinkedJoint {
  const doc::Joint* joint = nullptr;
  double ratio = 1.0;
  std::vector<const doc::Body*> moving;
};

struct MotionStudy {
  const doc::Joint* joint = nullptr;
  std::vector<const doc::Body*> moving;
  std::vector<const doc::Body*> checked;
  std::vector<StudyStep> steps;
  std::int64_t clear_steps = 0;
  std::optional<std::int64_t> first_collision;  // the step's index
  bool contacts_sent = false;
  std::int64_t contact_steps = 0;
  std::optional<std::int64_t> first_contact;
  bool links_sent = false;
  std::vector<LinkedJoint> linked;
  std::vector<BodyPair> ignored;
  std::vector<std::string> skipped;  // ids of the bodies passed over, not exact
};

struct StudyAnswer {
  MotionStudy study;                       // when nothing refused
  std::optional<AssemblyRefusal> refusal;  // the first check or kernel step that failed
  bool origin_refused = false;             // the reader refused: its own refusal is the answer
};

// The study the request asks for, its checks made in order before the first pose.
StudyAnswer motion_study(const doc::Document& document, const StudyRequest& request, const OriginFrameReader& origin);

}  // namespace kelvo::assembly
