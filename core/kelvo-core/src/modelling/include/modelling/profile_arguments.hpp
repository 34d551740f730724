#pragma once
// Profile ids ("pr:<sketch>.<region>") resolved against a sketch's current closed regions, one at
// a time or as a feature's whole `profiles` list, and a surface feature's run of sketch curves.
// A region number names a current region, one that was closed once and is not any more, or one
// the sketch never held; each gets its own refusal. None of these changes the document.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bus/command/outcome.hpp"
#include "document/document.hpp"
#include "kelvo/curve_geometry.hpp"
#include "sketch/profiles.hpp"

namespace kelvo::bus {

// A text that is no profile id, wherever a profile is named.
inline constexpr MessageTemplate not_profile_id{"sketch.profile_id", "\"{profile}\" is not a profile ID."};

// The refusal for a region number the sketch has never handed out; nothing when it has.
std::optional<Outcome> profile_never_held_refusal(const sketch::Sketch& sketch, const sketch::ProfileSet& current,
                                                  std::string_view text, std::uint64_t region);

// One id against one sketch: its position in `current.profiles`.
std::optional<Outcome> resolve_profile_argument(const sketch::Sketch& sketch, const sketch::ProfileSet& current,
                                                std::string_view text, std::size_t& position);

struct ResolvedProfiles {
  const sketch::Sketch* sketch = nullptr;  // valid while the command runs
  sketch::ProfileSet current;
  std::vector<std::size_t> positions;  // in the list's order
};

// A feature's `profiles` list: every entry a current region of the sketch the first one names,
// none named twice.
std::optional<Outcome> resolve_profile_list(const doc::Document& document, const json& profiles,
                                            ResolvedProfiles& resolved);

// The curve id of every step of the outer boundary in order, then those of each hole's outer
// boundary, hole by hole: the names a build's generation record indexes into.
std::vector<std::string> profile_curve_names(const sketch::Sketch& sketch, const sketch::ProfileSet& current,
                                             const sketch::Profile& profile);

// A listed profile's loops with the area, centroid and id (`text`, as sent) that a build's naming
// reads off the region, so no feature can leave one of them out. A status other than made is the
// caller's to refuse.
SketchRegion listed_profile_region(const sketch::Sketch& sketch, const sketch::ProfileSet& current,
                                   const sketch::Profile& profile, std::string text, int& status);

struct ResolvedRegion {
  SketchRegion region;  // empty unless `status` is sketch::kRegionMade
  int status = 0;       // as profile_region_loops answers
  double area = 0.0;
  double centroid_x = 0.0;
  double centroid_y = 0.0;
  std::string sketch_id;
};

// One id on its own, the sketch found from the id. A status other than made is the caller's to
// refuse.
std::optional<Outcome> resolve_profile_region(const doc::Document& document, std::string_view text,
                                              ResolvedRegion& resolved);

// A surface feature's `curves`: a run of one sketch's curves, travelled in order. `command` is the
// feature's word ("extrude") and `reason` the sentence that says why body edges will not do.
// `member_ids`, when given, receives the members' ids in travel order.
std::optional<Outcome> resolve_surface_run(const doc::Document& document, const json& curves, std::string_view command,
                                           std::string_view reason, const sketch::Sketch*& sketch,
                                           std::vector<CurveGeometry>& geometries,
                                           std::vector<std::string>* member_ids = nullptr);

}  // namespace kelvo::bus
