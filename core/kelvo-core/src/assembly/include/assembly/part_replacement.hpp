#pragma once
// Swapping the part a placement shows. The placement keeps its id, its grounding, its paint and its
// joints; the new part goes where the old one sits relative to its own design, fitted from the old
// part's corners, each paired with where that design has it. Building a part from its recipe and
// rebuilding the document as it stood lie above this library, so the swap runs in stages with
// those builds between them; nothing of the document changes here.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "assembly/assembly_refusal.hpp"
#include "assembly/part_pose.hpp"
#include "assembly/replace_joints.hpp"
#include "document/body.hpp"

namespace kelvo::doc {
class Document;
struct Body;
struct Component;
struct Occurrence;
}  // namespace kelvo::doc

namespace kelvo::assembly {

// An entry of a joint list as sent.
struct ListedJoint {
  std::string text;   // empty when the entry was no text
  std::string shown;  // as a refusal quotes it: a text in quotes, anything else as it was written
};

struct JointList {
  bool is_list = true;  // false when sent as something other than a list
  std::vector<ListedJoint> entries;
};

// An anchor as sent: the corner's id, and the position its part's own design has it at, when all
// three coordinates were numbers.
struct AnchorEntry {
  std::string corner;
  std::optional<Vec3> at;
};

// An anchor as measured and recorded.
struct Anchor {
  std::string corner;
  Vec3 at;
};

struct ReplaceRequest {
  std::optional<std::string> occurrence;  // none when missing or no text
  std::optional<std::string> component;   // as sent; a value that is no text as it was written
  bool from_file = false;                 // a path or a content came
  bool name_given = false;
  JointList drop_joints;
  JointList resolve_joints;
  std::optional<std::vector<AnchorEntry>> anchors;  // a value that is no list comes as an empty list
};

// What the checks settle before anything is built. The pointers are into the document checked.
struct ReplacePlan {
  std::string occurrence;
  const doc::Occurrence* placement = nullptr;
  const doc::Component* old_component = nullptr;
  const doc::Component* new_component = nullptr;  // none for a file's part
  bool unchanged = false;  // the placement shows that component already: nothing else is settled
  std::vector<std::uint64_t> subtree;  // the placement first, then every one nested below it
  std::set<std::uint64_t> in_subtree;
  std::vector<std::uint64_t> drop;     // joint numbers, each once, in the order sent
  std::vector<std::uint64_t> resolve;  // joint numbers, each once, in the order sent
  std::vector<const doc::Body*> old_bodies;
};

// The part going in, as the refusals and the step name it.
struct NewPart {
  bool from_file = false;
  std::string name;
  std::string subject;  // the words naming it in a sentence
  std::vector<std::string> entities;
};

struct FittedPose {
  RigidFit fit;
  PlaneFrame pose;
  double tolerance = 1e-6;
  std::vector<Anchor> measured;  // empty when the anchors were given
  std::map<std::string, std::string> reference_keys;  // of the measured corners that have one
};

// The request's own consistency, before any file is read.
std::optional<AssemblyRefusal> check_replace_request(const ReplaceRequest& request);
// The placement, the component and the joint lists against the document.
std::optional<AssemblyRefusal> plan_replacement(const doc::Document& document, const ReplaceRequest& request,
                                                ReplacePlan& plan);

NewPart component_part(const ReplacePlan& plan, const ReplaceRequest& request);
NewPart file_part(std::string name);

// Whether every old body was placed from its part's recipe, so the recipe alone says where its
// design has the corners; otherwise the document as it stood when the placement was made does.
bool placed_from_recipe(const doc::Document& document, const ReplacePlan& plan);
// A replay carries its anchors: without them, the document as it stood is not at hand.
AssemblyRefusal replayed_without_anchors(const ReplacePlan& plan);

std::optional<AssemblyRefusal> fit_given_anchors(const doc::Document& document, const ReplacePlan& plan,
                                                 const std::vector<AnchorEntry>& anchors, FittedPose& pose);
// Exactly one of the two: the part's bodies as its recipe builds them, one per old body, or the
// document rebuilt through the step that made the placement.
struct PoseReference {
  const std::vector<doc::ResultBody>* own_bodies = nullptr;
  const doc::Document* then = nullptr;
};
std::optional<AssemblyRefusal> measure_pose(const doc::Document& document, const ReplacePlan& plan,
                                            const PoseReference& reference, FittedPose& pose);

// The new part's bodies carried to the fitted pose, then every joint on the placement carried,
// dropped or re-solved; re-solving may move the pose.
std::optional<ReplaceRefusal> fit_new_part(const doc::Document& document, const ReplacePlan& plan,
                                           const NewPart& part, const std::vector<doc::ResultBody>& bodies,
                                           bool holds_grounded, FittedPose& pose, PlacedPart& placed,
                                           JointPasses& joints);

// The undo step's label: "Replace Bracket 2 with Longer bracket".
std::string replacement_label(const doc::Document& document, const ReplacePlan& plan, const NewPart& part);
// The document turned the step down after every check passed.
AssemblyRefusal replacement_not_applied(const ReplacePlan& plan);

}  // namespace kelvo::assembly
