#pragma once
// How far a sweep of a sketch profile goes along the sketch normal: the schema of the `extent`
// argument and the resolution of each of its two ends against the document, to a position (with a
// taper for a distance end) or, for a conformal end, to what the cap follows.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bus/command/arguments.hpp"
#include "bus/command/outcome.hpp"
#include "feature/extent_stops.hpp"
#include "kelvo/curve_geometry.hpp"
#include "kelvo/geometry.hpp"
#include "kelvo/json.hpp"

namespace kelvo::doc {
class Document;
struct Body;
}  // namespace kelvo::doc

namespace kelvo::bus {

using feature::ConformalEnd;
using feature::ExtentEnd;

// What the ends are resolved against: the sketch plane, the profile swept, and the bodies the
// feature is about (its targets, or every body).
struct ExtentScene {
  const doc::Document* document = nullptr;
  std::vector<const doc::Body*> candidates;
  PlaneFrame frame;
  const kelvo::SketchRegion* profile = nullptr;
};

json extent_end_schema(const char* description);
json extent_schema();

// One end of the extent as sent, read once where the arguments come in: what its members say,
// each left out as sent.
struct ExtentEndArguments {
  std::string type;  // empty when the end gives none
  std::optional<double> distance;
  std::optional<std::string> target;
  std::optional<double> offset;
  std::optional<bool> conformal;
  std::optional<double> taper;
};

// One end read from what was sent for it.
ExtentEndArguments read_extent_end(const json& given);

// The two ends as sent; an end left out is none (a start left out is the sketch plane).
struct ExtentArguments {
  std::optional<ExtentEndArguments> start;
  std::optional<ExtentEndArguments> end;

  const std::optional<ExtentEndArguments>& at(const feature::ExtentSlot& slot) const;
};

// The required `extent` argument: its schema, and its two ends read.
class ExtentField : public ArgumentField {
public:
  ExtentField();

  ExtentArguments read(const json& args) const;
};

// The end in `slot` resolved into `out`, which a left-out end leaves as it was: nothing on success,
// else the refusal.
std::optional<Outcome> resolve_extent(const ExtentScene& scene, const ExtentArguments& extent,
                                      const feature::ExtentSlot& slot, ExtentEnd& out);

// Nothing on success, with `out` written; else the refusal.
std::optional<Outcome> resolve_extent_end(const ExtentScene& scene, const ExtentEndArguments& end,
                                          const feature::ExtentSlot& slot, ExtentEnd& out);

// A conformal to_object end on a plane or face; `conformal.offset` is set by the caller.
std::optional<Outcome> resolve_conformal_target(const ExtentScene& scene, const feature::ExtentSlot& slot,
                                                const std::string& target, ConformalEnd& conformal);

// The stop of a sweep, or a kernel failure's refusal.
std::optional<Outcome> find_first_stop_or_refusal(const std::vector<const doc::Body*>& bodies, const ExtentScene& scene,
                                                  const feature::ExtentSlot& slot, feature::FirstStop& stop);

Outcome refuse_extent_extra_field(const feature::ExtentSlot& slot, const std::string& type, const char* field,
                                  const char* belongs);
Outcome refuse_stop_not_flat(const feature::ExtentSlot& slot, const std::string& target,
                             std::vector<std::string> entities);

}  // namespace kelvo::bus
