#pragma once
// What the hole and thread features of a document recorded, read from their recorded arguments
// here and nowhere else: the hole tracing, the callouts, the hole charts and the views all read
// these records. Arguments no schema checked (a replayed file's) may hold anything: a number that
// is not one reads as 0, a list that is not one as none.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "feature/hole.hpp"

namespace kelvo::doc {
class Document;
struct Feature;
}  // namespace kelvo::doc

namespace kelvo::feature {

enum class HoleFeatureKind : std::uint8_t { none, hole, thread };
// Which of the two a timeline feature is, by the command that made it.
HoleFeatureKind hole_feature_kind(const doc::Feature& feature);

// A hole feature's own numbers, as its callout states them.
struct HoleRecord {
  std::uint64_t feature = 0;  // the ft:<n>
  bool suppressed = false;
  HoleForm form;  // depth its magnitude, angles in radians
  // How many sketch points it was drilled at; none recorded reads as one hole.
  std::uint64_t points = 1;

  bool operator==(const HoleRecord&) const = default;
};

struct ThreadRecord {
  std::uint64_t feature = 0;  // the ft:<n>
  bool suppressed = false;
  std::vector<std::string> faces;  // the face ids as recorded, in order; "" for one that is no text
  bool lists_faces = false;        // whether it recorded a list of faces at all
  double pitch = 0.0;  // mm
  bool left_handed = false;
  bool modeled = false;  // its grooves are cut into the body, not only recorded

  bool operator==(const ThreadRecord&) const = default;
};

// Every hole and thread feature of one document, each read once; copies, which a later change of
// the document leaves as they were read.
class HoleFeatureRecords {
public:
  explicit HoleFeatureRecords(const doc::Document& document);

  // None when the document holds no such feature.
  const HoleRecord* hole(std::uint64_t feature) const;
  const ThreadRecord* thread(std::uint64_t feature) const;
  // In timeline order, suppressed ones too.
  const std::vector<ThreadRecord>& threads() const { return threads_; }
  // Whether an unsuppressed thread of the document cut its grooves into a body.
  bool any_modeled() const;

private:
  std::map<std::uint64_t, HoleRecord> holes_;
  std::vector<ThreadRecord> threads_;
  std::map<std::uint64_t, std::size_t> thread_at_;  // feature number to its place in `threads_`
};

// The first unsuppressed thread feature in the timeline whose recorded faces name `face` in exactly
// these words; none when no thread does.
std::optional<ThreadRecord> thread_naming_face(const doc::Document& document, const std::string& face);

}  // namespace kelvo::feature
