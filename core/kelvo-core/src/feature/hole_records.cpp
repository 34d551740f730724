/*
 * Turns the hole and thread features of a document into records read from their recorded JSON
 * arguments, found again by feature number. The constructor walks the features once, and later
 * lookups use only what it stored. An argument that is absent or of the wrong type reads as zero,
 * false, no head or an empty list, so a zero may mean "not recorded". Suppressed features are kept
 * with their flag set, which leaves it to callers to pass over them.
 */
#include "feature/hole_records.hpp"

#include <algorithm>
#include <cmath>

#include "document/document.hpp"
#include "document/recipe_json.hpp"

namespace kelvo::feature {
namespace hole_records_detail {

constexpr double radians_per_degree = 0.017453292519943295;

// The pointer leads into `arguments` and lasts no longer than that JSON does. A key holding JSON
// null still gives a pointer, so each reader checks the type before taking the value.
const json* member(const json& arguments, const char* key) {
  if (!arguments.is_object()) return nullptr;
  const auto found = arguments.find(key);
  return found == arguments.end() ? nullptr : &*found;
}

double number_of(const json& arguments, const char* key) {
  const json* value = member(arguments, key);
  return value && value->is_number() ? value->get<double>() : 0.0;
}

bool flag_of(const json& arguments, const char* key) {
  const json* value = member(arguments, key);
  return value && value->is_boolean() && value->get<bool>();
}

bool text_is(const json& arguments, const char* key, std::string_view text) {
  const json* value = member(arguments, key);
  return value && value->is_string() && value->get_ref<const std::string&>() == text;
}

// Angles are recorded in degrees and kept in radians: 90 becomes about 1.571. Depth loses its
// sign, so -12 and 12 both read as 12.
HoleRecord read_hole(const doc::Feature& feature) {
  const json& arguments = doc::recorded_json(feature.arguments);
  HoleRecord record;
  record.feature = feature.number;
  record.suppressed = feature.suppressed;
  HoleForm& form = record.form;
  form.diameter = number_of(arguments, "diameter");
  form.depth = std::abs(number_of(arguments, "depth"));
  form.tip_angle = number_of(arguments, "tipAngle") * radians_per_degree;
  form.head = text_is(arguments, "head", "counterbore")   ? HoleHead::counterbore
              : text_is(arguments, "head", "countersink") ? HoleHead::countersink
                                                          : HoleHead::none;
  form.head_diameter = number_of(arguments, "headDiameter");
  form.head_depth = number_of(arguments, "headDepth");
  form.head_angle = number_of(arguments, "headAngle") * radians_per_degree;
  if (const json* points = member(arguments, "points"); points && points->is_array()) record.points = points->size();
  return record;
}

ThreadRecord read_thread(const doc::Feature& feature) {
  const json& arguments = doc::recorded_json(feature.arguments);
  ThreadRecord record;
  record.feature = feature.number;
  record.suppressed = feature.suppressed;
  if (const json* faces = member(arguments, "faces"); faces && faces->is_array()) {
    // Set for an empty array too, which tells a thread that lists no faces from one without a
    // list.
    record.lists_faces = true;
    // An entry that is no string still takes its place, as empty text: `threaded_walls` keeps a
    // face's position in this list as `named`.
    for (const json& face : *faces) record.faces.push_back(face.is_string() ? face.get<std::string>() : std::string());
  }
  record.pitch = number_of(arguments, "pitch");
  record.left_handed = text_is(arguments, "handedness", "left");
  record.modeled = flag_of(arguments, "modeled");
  return record;
}

}  // namespace hole_records_detail

HoleFeatureKind hole_feature_kind(const doc::Feature& feature) {
  if (feature.command == "feature.hole") return HoleFeatureKind::hole;
  if (feature.command == "feature.thread") return HoleFeatureKind::thread;
  return HoleFeatureKind::none;
}

HoleFeatureRecords::HoleFeatureRecords(const doc::Document& document) {
  for (const doc::Feature& feature : document.features()) {
    switch (hole_feature_kind(feature)) {
      case HoleFeatureKind::hole: holes_.emplace(feature.number, hole_records_detail::read_hole(feature)); break;
      case HoleFeatureKind::thread:
        // The size is taken before the push, so it is the index the new record gets. Threads stay
        // in feature order because `thread_of` takes the first that matches.
        thread_at_.emplace(feature.number, threads_.size());
        threads_.push_back(hole_records_detail::read_thread(feature));
        break;
      case HoleFeatureKind::none: break;
    }
  }
}

const HoleRecord* HoleFeatureRecords::hole(std::uint64_t feature) const {
  const auto found = holes_.find(feature);
  return found == holes_.end() ? nullptr : &found->second;
}

const ThreadRecord* HoleFeatureRecords::thread(std::uint64_t feature) const {
  const auto found = thread_at_.find(feature);
  return found == thread_at_.end() ? nullptr : &threads_[found->second];
}

bool HoleFeatureRecords::any_modeled() const {
  return std::any_of(threads_.begin(), threads_.end(),
                     [](const ThreadRecord& thread) { return thread.modeled && !thread.suppressed; });
}

// Compares the id exactly as recorded, without tracing earlier names as `thread_of` does. The
// first unsuppressed match wins and is returned by value.
std::optional<ThreadRecord> thread_naming_face(const doc::Document& document, const std::string& face) {
  for (const doc::Feature& feature : document.features()) {
    if (feature.suppressed || hole_feature_kind(feature) != HoleFeatureKind::thread) continue;
    ThreadRecord read = hole_records_detail::read_thread(feature);
    if (std::find(read.faces.begin(), read.faces.end(), face) != read.faces.end()) return read;
  }
  return std::nullopt;
}

}  // namespace kelvo::feature
