// query.profiles: the closed regions of one sketch, with the runs of curves that close none.
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "sketch_description.hpp"
#include "sketch/profiles.hpp"

namespace kelvo::bus {
namespace query_profiles_detail {

// One start and one limit serve two lists of different lengths. With 25 profiles, 3 open chains,
// start 0 and limit 10, the profiles need further pages while the chains are finished after the
// first.
struct QueryProfilesArguments {
  TextField sketch_id = sketch_id_field();
  IntegerField limit = page_limit_field("Maximum entries from EACH list.");
  IntegerField start =
      page_start_field("Index into each list to start at. Resume from nextProfileIndex and nextOpenChainIndex.");
};

// Writes the steps in the order they are stored, so a reader can walk the run from curve to curve.
// An empty run gives an empty array, not null, because out starts as an array.
json curve_uses_to_json(const sketch::Sketch& sketch, const std::vector<sketch::BoundaryStep>& uses) {
  json out = json::array();
  for (const sketch::BoundaryStep& use : uses) {
    // A curve may be walked against the way it was drawn, so the direction has to travel with the
    // ID. Without it the walk could not be rebuilt from the curve IDs alone.
    out.push_back({{"curveId", sketch::curve_id(sketch, use.curve)}, {"direction", use.forward ? "forward" : "reverse"}});
  }
  return out;
}

// Describes one region. Nesting is told through IDs in both directions, holes and containedBy, and
// never by embedding one profile in another, so a named hole or container may sit on a different
// page.
json profile_to_json(const sketch::Sketch& sketch, const sketch::Profile& profile) {
  json holes = json::array();
  // Holes are stored as profile numbers. They go through the same ID function as the profile's own
  // number, so a hole's text matches the id of that profile's own entry.
  for (const std::uint64_t hole : profile.holes) holes.push_back(sketch::profile_id_text(sketch, hole));
  json out = {{"id", sketch::profile_id_text(sketch, profile.number)},
              {"boundary", curve_uses_to_json(sketch, profile.boundary)},
              {"holes", std::move(holes)},
              {"depth", profile.depth},
              {"area", profile.area},
              {"grossArea", profile.gross_area},
              {"centroid", point2_to_json(profile.centroid.x, profile.centroid.y)}};
  // The key is left out, not set to null, when the profile has no parent. Readers must test for
  // its presence.
  if (profile.parent) out["containedBy"] = sketch::profile_id_text(sketch, *profile.parent);
  return out;
}

// A chain closes no region, so it has no ID, area or centroid. Its two end points are given
// instead, which shows where the gap lies.
json open_chain_to_json(const sketch::Sketch& sketch, const sketch::OpenChain& chain) {
  return {{"curves", curve_uses_to_json(sketch, chain.steps)},
          {"start", point2_to_json(chain.start.x, chain.start.y)},
          {"end", point2_to_json(chain.end.x, chain.end.y)}};
}

// Computes the regions of the sketch, then pages profiles and open chains separately and reports
// both in one reply.
Outcome list_profiles(Context& context) {
  const QueryProfilesArguments& fields = argument_fields<QueryProfilesArguments>();
  QueriedSketch found;
  if (std::optional<Outcome> refusal = find_queried_sketch(context, fields.sketch_id, found)) return std::move(*refusal);
  const sketch::Sketch& sketch = *found.sketch;
  // Both pages and all three counts come from this one set, so they agree with each other within a
  // reply. It must stay alive until the result is built.
  const sketch::ProfileSet regions = sketch::sketch_profiles(sketch);
  const PageRequest page = read_page_request(context.args, fields.start, fields.limit);

  // Each list needs its own resume index, since one may run out before the other.
  std::optional<std::uint64_t> next_profile;
  std::optional<std::uint64_t> next_chain;
  json profiles = fill_page(
      regions.profiles, page, [&](const sketch::Profile& profile) { return profile_to_json(sketch, profile); },
      next_profile);
  json chains = fill_page(
      regions.open_chains, page, [&](const sketch::OpenChain& chain) { return open_chain_to_json(sketch, chain); },
      next_chain);
  // The totals are taken from the full set and not from the pages, so they stay the same whatever
  // start and limit were sent.
  json result = {{"sketchId", sketch::sketch_id_text(sketch)},
                 {"units", "mm"},
                 {"areaUnits", "mm2"},
                 {"profiles", std::move(profiles)},
                 {"profileTotal", regions.profiles.size()},
                 {"openChains", std::move(chains)},
                 {"openChainTotal", regions.open_chains.size()},
                 {"curvesConsidered", regions.curves_considered}};
  // Each index is written only when its list has more to give. A missing key is what tells the
  // caller to stop paging that list.
  if (next_profile) result["nextProfileIndex"] = *next_profile;
  if (next_chain) result["nextOpenChainIndex"] = *next_chain;
  return Outcome::success(std::move(result));
}

}  // namespace query_profiles_detail

CommandDef query_profiles() {
  using namespace query_profiles_detail;
  const QueryProfilesArguments& fields = argument_fields<QueryProfilesArguments>();
  return {
      .name = "query.profiles",
      .summary = "The closed regions in a sketch — what feature.extrude takes. Every closed loop is one profile, "
                 "including a loop nested inside another, and openChains names the gaps when nothing closes. A profile "
                 "ID names a region, not a position in this list: it survives edits elsewhere in the sketch, and the "
                 "list order is not the ID order. Curves that cross without sharing an endpoint are NOT split at the "
                 "crossing.",
      .schema = object_schema({fields.sketch_id, fields.limit, fields.start}),
      .readOnly = true,
      .handler = list_profiles,
      .command_class = CommandClass::other,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
