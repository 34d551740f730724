/*
 * Turns the profile ids and curve lists sent with a command into sketch regions, or into the
 * refusal to send back. Each resolver returns an empty optional on success and a filled one when
 * the argument is refused, so output parameters are meant to be read only after an empty return. A
 * profile id is parsed, its owner number leads to the sketch, the sketch's current profiles are
 * computed, and the region number is then matched to a position in that set. Positions index that
 * one ProfileSet, so the two have to stay together.
 */
#include "modelling/profile_arguments.hpp"

#include <utility>

#include "modelling/curve_chains.hpp"
#include "modelling/entity_lookups.hpp"
#include "sketch/region_geometry.hpp"

namespace kelvo::bus {
namespace profile_arguments_detail {

constexpr MessageTemplate profile_not_id_hint{
    "sketch.profile_id.hint",
    "A profile ID looks like \"pr:1.0\" — region 0 of sketch 1. query.profiles returns them."};
constexpr Refusal profile_not_id = Refusal::of(ErrorCode::invalid_argument, not_profile_id, profile_not_id_hint);
constexpr Refusal profile_other_sketch{
    ErrorCode::invalid_argument, "sketch.profile_belongs_different_sketch",
    "Profile {text} belongs to a different sketch than {id}.",
    "Every profile in one extrude must come from one sketch: the sketch supplies the plane, and the"
    " plane supplies the direction. Extrude the other sketch separately."};
constexpr MessageTemplate profile_never_held{"sketch.profile_never_held",
    "Profile {profile} names no region {sketch} has ever held."};
constexpr MessageTemplate profile_never_held_hint{"sketch.profile_never_held.hint",
    "{sketch} has {count, plural, one {# profile} other {# profiles}} now ({held}) - query.profiles"
    " lists them."};
constexpr MessageTemplate profile_never_held_hint_none{"sketch.profile_never_held.hint_none",
    "{sketch} has no closed region now. query.profiles lists what it has, and openChains names"
    " where the gaps are."};
// Differs from the never-held refusal: the region number was issued at some time, but no current
// profile carries it now.
constexpr Refusal profile_lapsed{
    ErrorCode::profile_open, "sketch.profile_closed_region_more",
    "Profile {text} is not a closed region of {drawing} any more.",
    "Close the gap in the sketch, or call query.profiles and pick a profile it still reports."
    " openChains names where the gaps are."};
constexpr Refusal profiles_empty{
    ErrorCode::invalid_argument, "sketch.profiles_names_profile",
    "`profiles` names no profile.",
    "Name at least one profile from query.profiles."};
// Used for the first list entry alone, the one that picks the sketch. A later entry that does not
// parse is refused with profile_not_id instead.
constexpr Refusal profiles_first_not_id{
    ErrorCode::invalid_argument, "sketch.profile_id_2",
    "\"{first}\" is not a profile ID.",
    "A profile ID looks like \"pr:1.0\" — region 0 of sketch 1. query.profiles returns them."};
constexpr Refusal profile_named_twice{
    ErrorCode::invalid_argument, "sketch.profile_named_twice",
    "Profile {text} is named twice.",
    "Name each profile at most once."};
// The {reason} argument is shown only when the command is none of the four named in the select. A
// new command therefore has to pass a reason that reads well in front of ", and a run of body
// edges has no sketch plane".
constexpr Refusal surface_run_body_edge{
    ErrorCode::invalid_argument, "sketch.surface_run_body_edge",
    "{command, select, extrude {A surface extrude's} revolve {A surface revolve's} patch {A surface"
    " patch's} projection {A surface projection's} other {A surface {command}'s}} `curves` are"
    " sketch curves in this build, and \"{edge}\" is a body edge.",
    "{command, select, extrude {An extrude sweeps along its sketch's plane normal} revolve {A"
    " revolve turns its run about an axis in the run's own sketch plane} patch {A patch fills a"
    " closed ring in its sketch's own plane} projection {A projection travels along its sketch"
    " plane's normal} other {{reason}}}, and a run of body edges has no sketch plane. Draw the run"
    " on a sketch and name its curves — sketch.project can bring a body's edges onto a sketch plane"
    " as curves."};

// Caps the ids spelled out in the hint. With 7 profiles the hint lists six and then ", ...", while
// its count still says 7.
constexpr std::size_t kHeldProfilesShown = 6;

// A profile id has its sketch's number: "pr:5" is of the kind and still names no region.
std::optional<doc::EntityId> parse_profile_id(std::string_view text) {
  // The owner test also guards the callers, which dereference id->owner without checking it again.
  std::optional<doc::EntityId> id = doc::parse_entity_id(text);
  if (!id || id->kind != doc::EntityKind::profile || !id->owner) return std::nullopt;
  return id;
}

// Callers use this text twice: to look the sketch up and to name it in a refusal or result.
std::string sketch_id_of(std::uint64_t number) {
  return doc::format_entity_id(doc::make_entity_id(doc::EntityKind::sketch, number));
}

Outcome profile_not_id_refusal(std::string_view text) {
  const std::string sent(text);
  return Outcome::failure(profile_not_id, {{"profile", sent}}, {sent});
}

}  // namespace profile_arguments_detail

// Returns empty when the number has been issued before, which leaves the caller to decide what
// that means. With next_profile_number at 4, region 3 gives no refusal here and region 4 gives
// unknown_entity.
std::optional<Outcome> profile_never_held_refusal(const sketch::Sketch& sketch, const sketch::ProfileSet& current,
                                                  std::string_view text, std::uint64_t region) {
  using namespace profile_arguments_detail;
  if (region < sketch.next_profile_number) return std::nullopt;
  std::string held;
  for (std::size_t i = 0; i < current.profiles.size() && i < kHeldProfilesShown; ++i) {
    if (i > 0) held += ", ";
    held += sketch::profile_id_text(sketch, current.profiles[i].number);
  }
  if (current.profiles.size() > kHeldProfilesShown) held += ", ...";
  const std::string sent(text);
  // With no profiles the counting hint would show an empty pair of brackets, so a separate text is
  // used.
  const MessageTemplate& hint = current.profiles.empty() ? profile_never_held_hint_none : profile_never_held_hint;
  return Outcome::failure(make_error_with_entities(
      ErrorCode::unknown_entity, profile_never_held, hint,
      {{"profile", sent}, {"sketch", sketch::sketch_id_text(sketch)}, {"count", current.profiles.size()}, {"held", held}},
      {sent}));
}

// Finds where the named profile sits in current.profiles. The position is written only on success,
// and current must have been computed from this same sketch.
std::optional<Outcome> resolve_profile_argument(const sketch::Sketch& sketch, const sketch::ProfileSet& current,
                                                std::string_view text, std::size_t& position) {
  using namespace profile_arguments_detail;
  const std::optional<doc::EntityId> id = parse_profile_id(text);
  if (!id) return profile_not_id_refusal(text);
  const std::string sent(text);
  const std::string sketch_id = sketch::sketch_id_text(sketch);
  // This has to come before the number search, which looks at the region number alone. Without it,
  // "pr:1.0" checked against sketch 2 would match region 0 of sketch 2.
  if (*id->owner != sketch.number) {
    return Outcome::failure(profile_other_sketch, {{"text", sent}, {"id", sketch_id}}, {sent, sketch_id});
  }
  // The id carries the profile's number, not its index. If the sketch now holds profiles numbered
  // 0 and 2, in that order, "pr:1.2" gives position 1.
  for (std::size_t i = 0; i < current.profiles.size(); ++i) {
    if (current.profiles[i].number == id->index) {
      position = i;
      return std::nullopt;
    }
  }
  // Nothing matched, so the number was either never issued or belongs to a region that has gone.
  // The two get different error codes, and the never-issued case must be ruled out first.
  if (std::optional<Outcome> never = profile_never_held_refusal(sketch, current, text, id->index)) return never;
  return Outcome::failure(profile_lapsed, {{"text", sent}, {"drawing", sketch_id}}, {sent, sketch_id});
}

// Resolves a whole list against a single sketch, stopping at the first entry refused. The result
// is filled in as the list is read, so after a refusal it may hold a sketch and some of the
// positions.
std::optional<Outcome> resolve_profile_list(const doc::Document& document, const json& profiles,
                                            ResolvedProfiles& resolved) {
  using namespace profile_arguments_detail;
  if (!profiles.is_array() || profiles.empty()) {
    return Outcome::failure(profiles_empty);
  }
  // A number, null or object in the list becomes empty text, because get<std::string>() would
  // throw on it. The entry then goes through the same id parsing as the others.
  const auto entry_text = [](const json& entry) { return entry.is_string() ? entry.get<std::string>() : std::string(); };
  const std::string first = entry_text(profiles.front());
  const std::optional<doc::EntityId> first_id = parse_profile_id(first);
  if (!first_id) {
    return Outcome::failure(profiles_first_not_id, {{"first", first}}, {first});
  }
  // The first entry chooses the sketch. The loop below checks every entry against it, the first
  // included, so a list mixing sketches is refused at the first id from another one.
  const std::string sketch_id = sketch_id_of(*first_id->owner);
  resolved.sketch = document.find(doc::parse_number<doc::SketchNumber>(sketch_id));
  if (!resolved.sketch) return lookup_sketch(sketch_id);
  // Computed once for the whole list, so that all the positions index the same set.
  resolved.current = sketch::sketch_profiles(*resolved.sketch);
  // Drops positions left from an earlier use of the same object, which the duplicate test would
  // otherwise compare against.
  resolved.positions.clear();
  resolved.positions.reserve(profiles.size());
  for (const json& entry : profiles) {
    const std::string text = entry_text(entry);
    std::size_t position = 0;
    if (std::optional<Outcome> refusal = resolve_profile_argument(*resolved.sketch, resolved.current, text, position)) {
      return refusal;
    }
    // Duplicates are found by position, so what counts is the region and not how its id was
    // written. Positions 0, 1, 0 are refused at the third entry.
    for (const std::size_t earlier : resolved.positions) {
      if (earlier == position) {
        return Outcome::failure(profile_named_twice, {{"text", text}}, {text});
      }
    }
    resolved.positions.push_back(position);
  }
  return std::nullopt;
}

// Lists the outer boundary's curves first and then those of each hole, in the order of
// profile.holes. Names are not made unique: a curve that appears in two boundary steps is listed
// twice.
std::vector<std::string> profile_curve_names(const sketch::Sketch& sketch, const sketch::ProfileSet& current,
                                             const sketch::Profile& profile) {
  std::vector<std::string> names;
  const auto add_boundary = [&](const sketch::Profile& loop) {
    for (const sketch::BoundaryStep& step : loop.boundary) names.push_back(sketch::curve_id(sketch, step.curve));
  };
  add_boundary(profile);
  // Holes are stored as profile numbers, not positions, so each one is searched for. A number that
  // matches no current profile adds no names.
  for (const std::uint64_t hole : profile.holes) {
    for (const sketch::Profile& candidate : current.profiles) {
      if (candidate.number == hole) {
        add_boundary(candidate);
        break;
      }
    }
  }
  return names;
}

// Area, centroid and id are set here whatever the status says, so the caller has to check status
// before using the loops.
SketchRegion listed_profile_region(const sketch::Sketch& sketch, const sketch::ProfileSet& current,
                                   const sketch::Profile& profile, std::string text, int& status) {
  SketchRegion region = sketch::profile_region_loops(sketch, current, profile, status);
  region.area = profile.area;
  region.centroid = profile.centroid;
  region.profile_id = std::move(text);
  return region;
}

// An empty return means that the id was resolved, not that a region was made. The caller must also
// check resolved.status, since area, centroid and sketch id are filled in either way.
std::optional<Outcome> resolve_profile_region(const doc::Document& document, std::string_view text,
                                              ResolvedRegion& resolved) {
  using namespace profile_arguments_detail;
  const std::optional<doc::EntityId> id = parse_profile_id(text);
  if (!id) return profile_not_id_refusal(text);
  const std::string sketch_id = sketch_id_of(*id->owner);
  const sketch::Sketch* sketch = document.find(doc::parse_number<doc::SketchNumber>(sketch_id));
  if (!sketch) return lookup_sketch(sketch_id);
  const sketch::ProfileSet current = sketch::sketch_profiles(*sketch);
  std::size_t position = 0;
  if (std::optional<Outcome> refusal = resolve_profile_argument(*sketch, current, text, position)) return refusal;
  // Refers into the local set, which ends with this call, so the values the caller needs are
  // copied out below.
  const sketch::Profile& profile = current.profiles[position];
  resolved.region = sketch::profile_region_loops(*sketch, current, profile, resolved.status);
  resolved.area = profile.area;
  resolved.centroid_x = profile.centroid.x;
  resolved.centroid_y = profile.centroid.y;
  resolved.sketch_id = sketch_id;
  // The region gets its own area, centroid and id only if its loops were made.
  if (resolved.status == sketch::kRegionMade) {
    resolved.region.area = profile.area;
    resolved.region.centroid = profile.centroid;
    resolved.region.profile_id = sketch::profile_id_text(*sketch, profile.number);
  }
  return std::nullopt;
}

// Resolves a run of sketch curves for a surface command. The sketch pointer and member_ids are
// written only once every check has passed; member_ids may be null when the caller does not need
// the names.
std::optional<Outcome> resolve_surface_run(const doc::Document& document, const json& curves, std::string_view command,
                                           std::string_view reason, const sketch::Sketch*& sketch,
                                           std::vector<CurveGeometry>& geometries,
                                           std::vector<std::string>* member_ids) {
  using namespace profile_arguments_detail;
  const ChainRole role{"Run", "run", std::string(command)};
  feature::CurveChain chain;
  if (std::optional<Outcome> refusal = resolve_curve_chain(document, curves, role, chain)) return refusal;
  // Tested before the sketch is handed out, because the surface commands need a sketch plane.
  // Reading members.front() relies on a resolved chain having at least one member.
  if (chain.along_model) {
    return Outcome::failure(surface_run_body_edge,
                            {{"command", command}, {"reason", reason}, {"edge", chain.members.front().text}},
                            chain_member_ids(chain));
  }
  if (std::optional<Outcome> refusal = check_chain_travellable(chain, role, geometries)) return refusal;
  if (member_ids) {
    // The order holds indices into members, so the ids may come out in a different sequence from
    // the one sent. For members a, b, c and order 2, 0, 1 the result is c, a, b.
    member_ids->clear();
    member_ids->reserve(chain.order.size());
    for (const std::size_t index : chain.order) member_ids->push_back(chain.members[index].text);
  }
  sketch = chain.sketch;
  return std::nullopt;
}

}  // namespace kelvo::bus
