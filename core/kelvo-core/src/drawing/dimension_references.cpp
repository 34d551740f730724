/*
 * Checks the entity list sent for a dimension and turns it into the IDs to store, or into a
 * refusal with a message and hint. read_dimension_entities first handles the edge shorthands, then
 * the count, then each operand, and asks a ReferenceResolver whether an ID stands for real
 * geometry. The resolver goes from ID text to body to position, then reads measures handed to it
 * through adopt or asks the kernel and caches the answer. IDs listed in replay_unresolved skip the
 * geometry lookup and come back marked unresolved.
 */
#include "drawing/dimension_references.hpp"

#include <algorithm>
#include <cmath>

#include "drawing/dimension_kinds.hpp"
#include "drawing/vocabulary.hpp"
#include "kelvo/entity_id.hpp"
#include "shared_sentences.hpp"

namespace kelvo::drawing {
namespace dimension_references_detail {

using Template = MessageTemplate;

constexpr Template ordinate_takes_two{"drawing_dimension.ordinate_dimension_takes_two",
                                      "An ordinate dimension takes two corners - the origin first - and not an edge."};
constexpr Template ordinate_takes_two_hint{
    "drawing_dimension.ordinate_dimension_takes_two.hint",
    R"(Send ["vx:<origin>", "vx:<corner>"], e.g. ["vx:1.0", "vx:1.4"]; the origin's own 0 is ["vx:1.0", "vx:1.0"]. A straight edge alone names the two ends of a horizontal, vertical or aligned dimension, where neither end is the origin.)"};
constexpr Template along_not_straight{
    "drawing_dimension.along_edge_not_straight",
    "{id} is {curve, select, circular {a circular} elliptical {an elliptical} other {a {curve}}} edge; a dimension "
    "along one edge needs a straight one."};
// The quoted braces print as literal braces, since bare ones mark arguments in these templates.
constexpr Template along_not_straight_hint{
    "drawing_dimension.along_edge_not_straight.hint",
    R"(Name a straight edge and the dimension measures between its two ends. A circular edge is measured by a radial or diameter dimension, e.g. '{'kind: "radial", entities: ["{id}"]'}'.)"};
constexpr Template unknown_straight_edge{"entity.unknown_straight_edge",
                                         "No straight edge {id} exists in this document."};
constexpr Template unknown_straight_edge_hint{
    "entity.unknown_straight_edge.hint",
    "Name a straight edge of a body this document holds and the dimension measures between its two ends; "
    "query.view_geometry's edges list names every straight edge a view draws. A circular edge has no two ends - a "
    "radial or diameter dimension is what takes one. A dimension whose corners are removed LATER is kept and marked "
    "dangling; an edge that never existed is a typo."};
// Shares its message with the linear case but explains the two-edge form, so an angular refusal
// does not advise naming a single edge.
constexpr Template unknown_straight_edge_hint_2{
    "entity.unknown_straight_edge.hint_2",
    "Name two straight edges of a body this document holds that meet at a corner, and the dimension states the angle "
    "between them at that corner; query.view_geometry's edges list names every straight edge a view draws. A "
    "circular edge has no direction to state an angle from. A dimension whose edges are removed LATER is kept and "
    "marked dangling; an edge that never existed is a typo."};
constexpr Template edge_named_twice{"drawing_dimension.angle_edge_named_twice",
                                    R"("{first}" is named twice - an angle needs two different edges.)"};
constexpr Template edge_named_twice_hint{
    "drawing_dimension.angle_edge_named_twice.hint",
    R"(Send two straight edges that meet at a corner, e.g. ["eg:1.0", "eg:1.3"], or three corners with the apex first, e.g. {example}.)"};
// The shared argument is "none" or "both"; "both" takes the other branch. The hint below selects
// on the same argument, so the two must change together.
constexpr Template edges_no_corner{
    "drawing_dimension.angle_edges_no_corner",
    "{shared, select, none {{first} and {second} do not meet at a corner, so which of the two angles between them to "
    "state is not decided.} other {{first} and {second} run between the same two corners, so there is no angle "
    "between them.}}"};
constexpr Template edges_no_corner_hint{
    "drawing_dimension.angle_edges_no_corner.hint",
    R"({shared, select, none {Name three corners instead - the apex first, then one along each side, e.g. {example} - which says exactly which angle is meant. Two edges name an angle only where they share one corner.} other {Send two straight edges that meet at ONE corner, e.g. ["eg:1.0", "eg:1.3"], or three corners with the apex first.}})"};
// The wanted argument must be a word that wanted_word returns, because the select branches match
// on words and not on digits.
constexpr Template count_wrong{
    "drawing_dimension.entities_count_wrong",
    "`entities` names {count, plural, one {# thing} other {# things}}, not {wanted, select, one {one} two {two} three "
    "{three} other {{wanted}}}."};
constexpr Template count_wrong_hint{
    "drawing_dimension.entities_count_wrong.hint",
    R"({family, select, circular {{kind, select, radial {A radial} diameter {A diameter} other {A {kind}}} dimension measures ONE circular edge, e.g. {example}. A linear kind (aligned, horizontal, vertical) is the one that takes two corners, and angular takes three.} angular {An angular dimension measures THREE corners - the apex first, then one along each side - e.g. {example} - or TWO straight edges that meet at a corner, e.g. ["eg:1.0", "eg:1.3"]. A linear kind (aligned, horizontal, vertical) takes two corners, and a radial or diameter kind one circular edge.} other {A linear dimension measures between exactly two corners, e.g. {example} - or along ONE straight edge named alone, e.g. ["eg:1.3"], which means its two ends. A radial or diameter dimension takes one circular edge instead, and an angular one takes three corners; query.measure is what asks a free-form question about a list of any length.}})"};
constexpr Template corner_named_twice{"drawing_dimension.angle_corner_named_twice",
                                      R"("{id}" is named twice - an angle needs three different corners.)"};
constexpr Template corner_named_twice_hint{"drawing_dimension.angle_corner_named_twice.hint",
                                           "The apex first, then one corner along each side, e.g. {example}."};
// Used whenever parses_as fails, so it covers plain text and IDs without an owner as well as IDs
// of the wrong kind.
constexpr Template wrong_prefix{
    "drawing_dimension.operand_wrong_prefix",
    R"({family, select, circular {"{id}" is not an edge ID.} other {"{id}" is not a corner ID.}})"};
constexpr Template wrong_prefix_hint{
    "drawing_dimension.operand_wrong_prefix.hint",
    R"({family, select, circular {A radial or diameter dimension measures a circular edge - "eg:<body>.<n>", e.g. "eg:1.3". query.view_geometry's circles list names every circular edge a view draws; query.tree names a body's edges.} angular {An angular dimension measures corners - "vx:<body>.<n>", e.g. "vx:1.0". query.tree, query.measure and query.view_geometry's vertices list name the corners of a body. A linear kind also takes ONE straight edge named ALONE, e.g. ["eg:1.3"], meaning its two ends, and an angular kind TWO straight edges that meet at a corner - never an edge beside a corner; a radial or diameter dimension is what takes a circular edge.} other {A linear dimension measures corners - "vx:<body>.<n>", e.g. "vx:1.0". query.tree, query.measure and query.view_geometry's vertices list name the corners of a body. A linear kind also takes ONE straight edge named ALONE, e.g. ["eg:1.3"], meaning its two ends, and an angular kind TWO straight edges that meet at a corner - never an edge beside a corner; a radial or diameter dimension is what takes a circular edge.}})"};
// The curve argument comes from edge_curve_class, whose words are "straight", "circular",
// "elliptical" and "curved". The first and last take the other branch and read "a straight edge"
// or "a curved edge".
constexpr Template radius_not_circular{
    "drawing_dimension.radius_edge_not_circular",
    "{id} is {curve, select, circular {a circular} elliptical {an elliptical} other {a {curve}}} edge; {kind, select, "
    "radial {a radial} diameter {a diameter} other {a {kind}}} dimension needs a circular one."};
constexpr Template radius_not_circular_hint{
    "drawing_dimension.radius_edge_not_circular.hint",
    R"(Name a circular edge - a hole's rim, a cylinder's end, a fillet's arc. query.view_geometry's circles list names every one a view draws. A straight edge is measured by a linear kind (aligned, horizontal, vertical) named alone, e.g. ["{id}"], which means its two ends.)"};
constexpr Template unknown_circular_edge_hint{
    "entity.unknown_circular_edge.hint",
    "Name a circular edge of a body this document holds - a hole's rim, a cylinder's end, a fillet's arc. A straight "
    "edge has no radius. query.view_geometry's circles list names every one a view draws. A dimension whose edge is "
    "removed LATER is kept and marked dangling; one that never existed is a typo."};
constexpr Template unknown_corner_hint_2{
    "entity.unknown_corner.hint_2",
    "Name a corner of a body this document holds. A dimension whose corner is removed LATER is kept and marked "
    "dangling; one that never existed is a typo."};

// Starts from a fresh result, so entities already collected by the caller are dropped and a
// refusal does not come with a half-read list. The last argument holds the IDs the refusal is
// about and is empty unless passed.
DimensionEntities refused(ErrorCode code, const Template& message, const Template& hint, MessageArguments args,
                          std::vector<std::string> entities = {}) {
  DimensionEntities read;
  read.refusal = DrawingRefusal{code, message, hint, std::move(args), std::move(entities)};
  return read;
}

// Tests the form of the text alone: right kind, with an owning body. Whether that body or entity
// exists is left to the resolver.
bool parses_as(std::string_view text, doc::EntityKind kind) {
  const std::optional<doc::EntityId> id = doc::parse_entity_id(text);
  return id && id->kind == kind && id->owner;
}

bool is_entity_id(std::string_view text) { return doc::parse_entity_id(text).has_value(); }

// Keeps free text out of a refusal's entity list; text that does not parse as an ID appears in the
// message alone.
std::vector<std::string> named_if_id(const std::string& text) {
  return is_entity_id(text) ? std::vector<std::string>{text} : std::vector<std::string>{};
}

const char* wanted_word(std::size_t count) {
  switch (count) {
    case 1: return "one";
    case 3: return "three";
    default: return "two";
  }
}

}  // namespace dimension_references_detail

using namespace dimension_references_detail;

// Lets lookups use measures that are already at hand instead of calling the kernel. The entries
// keep pointers into the given vector, so it must outlive the resolver's use and must not be
// resized meanwhile. Items with no body or an unparsable body ID are skipped, and if a body occurs
// twice the later item wins.
void ReferenceResolver::adopt(const std::vector<BodyMeasures>& measured) {
  for (const BodyMeasures& given : measured) {
    if (given.body == nullptr) continue;
    const std::optional<doc::EntityId> id = doc::parse_entity_id(given.body->id);
    if (!id) continue;
    // Entries are keyed by the body's own number, the same number that vertex and edge IDs carry
    // as their owner, which is how body_entry finds an adopted body.
    BodyEntry& entry = bodies_[id->index];
    entry.body = given.body;
    entry.measured = &given;
  }
}

ReferenceResolver::BodyEntry* ReferenceResolver::body_entry(std::uint64_t owner) {
  auto found = bodies_.find(owner);
  if (found == bodies_.end()) {
    // An unknown body is stored too, with a null pointer, so asking for it again does not search
    // the document a second time. It also means a resolver does not notice a body added after the
    // first lookup.
    BodyEntry entry;
    entry.body = document_.find(doc::BodyNumber{owner});
    found = bodies_.emplace(owner, std::move(entry)).first;
  }
  return found->second.body ? &found->second : nullptr;
}

const std::vector<kernel::VertexInfo>& ReferenceResolver::vertices_of(BodyEntry& entry) {
  if (entry.measured) return entry.measured->vertices;
  if (!entry.vertices_read) {
    // Set before the read is tried, so a body without a solid, or one whose read fails, keeps an
    // empty list and is not read again. An empty list makes corner report that nothing was found.
    entry.vertices_read = true;
    const kernel::Solid* solid = entry.body->find_brep_solid();
    if (solid && solid->shape) {
      // Counts actual kernel reads; adopted and cached vertices do not raise it.
      ++vertex_reads_;
      kernel::KernelError error;
      entry.vertices = kernel::kept_vertices(solid->shape, error);
      if (error.reports_failure()) entry.vertices.clear();
    }
  }
  return entry.vertices;
}

// The number in an ID is not a position in the shape. The body translates it, and gives no index
// when it has no such vertex or edge, which ends the lookup here. Callers still compare the index
// with the size of the list they read.
std::optional<ReferenceResolver::Located> ReferenceResolver::locate(std::string_view text, doc::EntityKind kind) {
  const std::optional<doc::EntityId> id = doc::parse_entity_id(text);
  if (!id || id->kind != kind || !id->owner) return std::nullopt;
  BodyEntry* entry = body_entry(*id->owner);
  if (entry == nullptr) return std::nullopt;
  const std::optional<std::uint64_t> index = kind == doc::EntityKind::vertex ? entry->body->vertex_index_of(id->index)
                                                                              : entry->body->edge_index_of(id->index);
  if (!index) return std::nullopt;
  return Located{entry, *index};
}

// Returns null when the edge cannot be measured. The pointer refers to the adopted measures or to
// the cache entry, so it is borrowed and must not outlive them.
const kernel::EdgeMeasure* ReferenceResolver::edge_of(const Located& at) {
  if (const BodyMeasures* measured = at.entry->measured) {
    // For an adopted body the adopted data is final: an edge flagged as unmeasured gives null
    // without falling back to the kernel.
    if (at.index >= measured->edges.size() || !measured->edge_measured[at.index]) return nullptr;
    return &measured->edges[at.index];
  }
  auto found = at.entry->edges.find(at.index);
  if (found == at.entry->edges.end()) {
    std::optional<kernel::EdgeMeasure> measured;
    const kernel::Solid* solid = at.entry->body->find_brep_solid();
    if (solid && solid->shape && at.index < solid->shape.edge_count()) {
      kernel::KernelError error;
      kernel::EdgeMeasure edge = kernel::measure_edge(solid->shape, at.index, error);
      if (!error.reports_failure()) measured = std::move(edge);
    }
    // A failed measurement is stored as an empty optional, so each edge costs at most one kernel
    // call per resolver.
    found = at.entry->edges.emplace(at.index, std::move(measured)).first;
  }
  return found->second ? &*found->second : nullptr;
}

std::optional<Vec3> ReferenceResolver::corner(std::string_view text) {
  const std::optional<Located> at = locate(text, doc::EntityKind::vertex);
  if (!at) return std::nullopt;
  const std::vector<kernel::VertexInfo>& vertices = vertices_of(*at->entry);
  if (at->index >= vertices.size()) return std::nullopt;
  return vertices[at->index].position;
}

// The returned circle has found set only after all checks pass, so callers must test it before
// using the centre, axis or radius.
CircularEdge ReferenceResolver::circular_edge(std::string_view text) {
  CircularEdge circle;
  const std::optional<Located> at = locate(text, doc::EntityKind::edge);
  if (!at) return circle;
  const kernel::EdgeMeasure* edge = edge_of(*at);
  if (!edge || edge->curve != "circle" || !edge->has_centre) return circle;
  // Written as a negated comparison so that a NaN radius is refused along with zero and negative
  // ones; the second test refuses infinity.
  if (!(edge->radius > 0.0) || !std::isfinite(edge->radius)) return circle;
  circle.centre = edge->centre;
  circle.axis = edge->axis;
  circle.radius = edge->radius;
  circle.found = true;
  return circle;
}

// Gives the corner IDs at the two ends of a line, first end first. Curves, unmeasurable edges and
// edges whose ends cannot be read all give nothing, so a caller who needs the cause asks
// edge_curve_class afterwards.
std::optional<std::array<std::string, 2>> ReferenceResolver::straight_edge_corners(std::string_view text) {
  const std::optional<Located> at = locate(text, doc::EntityKind::edge);
  if (!at) return std::nullopt;
  const kernel::EdgeMeasure* edge = edge_of(*at);
  if (!edge || edge->curve != "line") return std::nullopt;
  // edge_of has checked the index against the edges list, so line_ends must run parallel to that
  // list. Where the adopted ends were not found, the code goes on to the kernel read below.
  if (const BodyMeasures* measured = at->entry->measured; measured && measured->line_ends[at->index].found) {
    const kernel::EdgeEnds& ends = measured->line_ends[at->index];
    const doc::Body& body = *at->entry->body;
    return std::array<std::string, 2>{body.vertex_id(ends.first), body.vertex_id(ends.last)};
  }
  auto found = at->entry->ends.find(at->index);
  if (found == at->entry->ends.end()) {
    std::optional<kernel::EdgeEnds> ends;
    kernel::KernelError error;
    const kernel::EdgeEnds read = kernel::edge_end_vertices(at->entry->body->brep_solid().shape, at->index, error);
    if (!error.reports_failure() && read.found) ends = read;
    // Stores a miss as well, so an edge with no readable ends is not read again.
    found = at->entry->ends.emplace(at->index, ends).first;
  }
  if (!found->second) return std::nullopt;
  const doc::Body& body = *at->entry->body;
  return std::array<std::string, 2>{body.vertex_id(found->second->first), body.vertex_id(found->second->last)};
}

// Nothing means the edge could not be located or measured, which callers treat as unknown; a curve
// other than line, circle or ellipse is still an answer, "curved".
std::optional<std::string> ReferenceResolver::edge_curve_class(std::string_view text) {
  const std::optional<Located> at = locate(text, doc::EntityKind::edge);
  if (!at) return std::nullopt;
  const kernel::EdgeMeasure* edge = edge_of(*at);
  if (!edge) return std::nullopt;
  if (edge->curve == "line") return "straight";
  if (edge->curve == "circle") return "circular";
  if (edge->curve == "ellipse") return "elliptical";
  return "curved";
}

// This and the three functions below build a resolver for one call, so nothing is cached between
// calls. Code that looks up many IDs should share one ReferenceResolver.
std::optional<Vec3> resolve_corner(const doc::Document& document, std::string_view text) {
  ReferenceResolver resolver(document);
  return resolver.corner(text);
}

CircularEdge resolve_circular_edge(const doc::Document& document, std::string_view text) {
  ReferenceResolver resolver(document);
  return resolver.circular_edge(text);
}

std::optional<std::array<std::string, 2>> straight_edge_corners(const doc::Document& document, std::string_view text) {
  ReferenceResolver resolver(document);
  return resolver.straight_edge_corners(text);
}

std::optional<std::string> edge_curve_class(const doc::Document& document, std::string_view text) {
  ReferenceResolver resolver(document);
  return resolver.edge_curve_class(text);
}

bool list_has_entity_id(const std::vector<std::string>& list, std::string_view id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

DimensionEntities read_dimension_entities(const doc::Document& document,
                                          const std::optional<std::vector<std::string>>& sent,
                                          doc::DimensionKind kind, const std::vector<std::string>& replay_unresolved) {
  ReferenceResolver resolver(document);
  return read_dimension_entities(resolver, sent, kind, replay_unresolved);
}

// The order of the checks decides which refusal is given when several apply. Each refusal returns
// at once, so just the first problem is reported.
DimensionEntities read_dimension_entities(ReferenceResolver& resolver,
                                          const std::optional<std::vector<std::string>>& sent,
                                          doc::DimensionKind kind, const std::vector<std::string>& replay_unresolved) {
  const DimensionFamily family = dimension_family(kind);
  const std::string family_name(dimension_family_name(kind));
  const std::string example(dimension_entities_example(kind));
  const std::string kind_name(dimension_kind_name(kind));
  const std::size_t wanted = dimension_entity_count(kind);

  // An absent list is not an error and returns a default result. An empty list is different: it
  // counts as given and is refused below for its count.
  if (!sent) return {};
  const std::vector<std::string>& list = *sent;
  const auto edge_text = [](const std::string& text) -> std::optional<std::string> {
    if (!parses_as(text, doc::EntityKind::edge)) return std::nullopt;
    return text;
  };

  DimensionEntities read;
  read.given = true;

  // One straight edge stands for its two ends.
  if (family == DimensionFamily::linear && list.size() == 1) {
    // A single text that is not an edge ID falls through to the count check and is refused there
    // as one thing instead of two.
    if (const std::optional<std::string> edge = edge_text(list[0])) {
      // An ordinate dimension needs to know which corner is the origin, and an edge does not say
      // which of its ends that is. This comes before the replay test, so a replayed edge is
      // refused as well.
      if (is_ordinate_dimension(kind)) {
        return refused(ErrorCode::invalid_argument, ordinate_takes_two, ordinate_takes_two_hint, {},
                       {*edge});
      }
      // The edge cannot be expanded into corners while it is unresolved, so its own ID is stored.
      // The entities then hold one edge ID where a resolved linear dimension holds two corner IDs.
      if (list_has_entity_id(replay_unresolved, *edge)) {
        read.entities = {*edge};
        read.unresolved = {*edge};
        return read;
      }
      if (const auto ends = resolver.straight_edge_corners(*edge)) {
        read.entities = {(*ends)[0], (*ends)[1]};
        return read;
      }
      // Asked only once the ends could not be found, to choose the message: a measurable curve is
      // the wrong sort of edge, while anything else, including a straight edge without readable
      // ends, is reported as unknown.
      const std::optional<std::string> curve = resolver.edge_curve_class(*edge);
      if (curve && *curve != "straight") {
        return refused(ErrorCode::invalid_argument, along_not_straight, along_not_straight_hint,
                       {{"id", *edge}, {"curve", *curve}}, {*edge});
      }
      return refused(ErrorCode::unknown_entity, unknown_straight_edge, unknown_straight_edge_hint, {{"id", *edge}},
                     {*edge});
    }
  }

  // Two straight edges meeting at one corner stand for the apex and one corner along each.
  if (family == DimensionFamily::angular && list.size() == 2) {
    const std::optional<std::string> first = edge_text(list[0]);
    const std::optional<std::string> second = edge_text(list[1]);
    // An edge beside a corner does not qualify and falls through to the count check, since two
    // entries are not the three an angle wants.
    if (first && second) {
      if (*first == *second) {
        return refused(ErrorCode::invalid_argument, edge_named_twice, edge_named_twice_hint,
                       {{"first", *first}, {"example", example}}, {*first});
      }
      const bool first_kept = list_has_entity_id(replay_unresolved, *first);
      const bool second_kept = list_has_entity_id(replay_unresolved, *second);
      // One unresolved edge is enough to keep both as edges, because the apex can be found only
      // from the ends of both. Just the edges named in replay_unresolved are marked; the other is
      // stored without being looked up.
      if (first_kept || second_kept) {
        read.entities = {*first, *second};
        if (first_kept) read.unresolved.push_back(*first);
        if (second_kept) read.unresolved.push_back(*second);
        return read;
      }
      const auto a = resolver.straight_edge_corners(*first);
      if (!a) {
        return refused(ErrorCode::unknown_entity, unknown_straight_edge, unknown_straight_edge_hint_2,
                       {{"id", *first}}, {*first});
      }
      const auto b = resolver.straight_edge_corners(*second);
      if (!b) {
        return refused(ErrorCode::unknown_entity, unknown_straight_edge, unknown_straight_edge_hint_2,
                       {{"id", *second}}, {*second});
      }
      // Compares the four pairs of ends and remembers where they match. With ends vx:1.0, vx:1.1
      // and vx:1.1, vx:1.4 there is one match, at_a = 1 and at_b = 0.
      int shared = 0;
      std::size_t at_a = 0, at_b = 0;
      for (std::size_t i = 0; i < 2; ++i) {
        for (std::size_t j = 0; j < 2; ++j) {
          if ((*a)[i] == (*b)[j]) {
            ++shared;
            at_a = i;
            at_b = j;
          }
        }
      }
      // No shared corner leaves the choice between two angles open, and two shared corners leave
      // no angle, so exactly one is required. The positions found above are meaningful only in
      // that case.
      if (shared != 1) {
        return refused(ErrorCode::invalid_argument, edges_no_corner, edges_no_corner_hint,
                       {{"shared", shared == 0 ? "none" : "both"},
                        {"first", *first},
                        {"second", *second},
                        {"example", example}},
                       {*first, *second});
      }
      // The apex goes first, then the far end of each edge; 1 - at picks the other of two ends.
      // The example above gives vx:1.1, vx:1.0, vx:1.4.
      read.entities = {(*a)[at_a], (*a)[1 - at_a], (*b)[1 - at_b]};
      return read;
    }
  }

  // The shorthands have returned by now, so the list must have the family's full count. Later code
  // relies on that and does not check the length again.
  if (list.size() != wanted) {
    return refused(ErrorCode::invalid_argument, count_wrong, count_wrong_hint,
                   {{"count", list.size()},
                    {"wanted", wanted_word(wanted)},
                    {"family", family_name},
                    {"kind", kind_name},
                    {"example", example}});
  }
  // Only angles need distinct entries. A linear list may repeat a corner, as the ordinate origin's
  // own 0 does with the same ID twice. Texts are compared before they are parsed, so a repeated
  // text that is no ID is reported as a repeat.
  if (family == DimensionFamily::angular) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      for (std::size_t j = i + 1; j < list.size(); ++j) {
        if (list[i] != list[j]) continue;
        const std::string& text = list[i];
        return refused(ErrorCode::invalid_argument, corner_named_twice, corner_named_twice_hint,
                       {{"id", text}, {"example", example}}, named_if_id(text));
      }
    }
  }

  const doc::EntityKind wanted_kind =
      family == DimensionFamily::circular ? doc::EntityKind::edge : doc::EntityKind::vertex;
  for (const std::string& text : list) {
    if (!parses_as(text, wanted_kind)) {
      return refused(ErrorCode::invalid_argument, wrong_prefix, wrong_prefix_hint,
                     {{"id", text}, {"family", family_name}}, named_if_id(text));
    }
    // Tested after the form but before the geometry: a replayed ID must still be well formed and
    // of the right kind, but it may name something that no longer resolves.
    if (list_has_entity_id(replay_unresolved, text)) {
      read.entities.push_back(text);
      read.unresolved.push_back(text);
      continue;
    }
    if (family == DimensionFamily::circular) {
      if (!resolver.circular_edge(text).found) {
        // A class means the edge exists but does not serve as a circle, so the message names its
        // curve; no class means the edge is unknown.
        if (const std::optional<std::string> curve = resolver.edge_curve_class(text)) {
          return refused(ErrorCode::invalid_argument, radius_not_circular, radius_not_circular_hint,
                         {{"id", text}, {"curve", *curve}, {"kind", kind_name}}, {text});
        }
        return refused(ErrorCode::unknown_entity, kUnknownCircularEdge, unknown_circular_edge_hint, {{"id", text}},
                       {text});
      }
    } else if (!resolver.corner(text)) {
      return refused(ErrorCode::unknown_entity, kUnknownCorner, unknown_corner_hint_2, {{"id", text}}, {text});
    }
    // Entries keep the order in which they were sent, which matters because the first corner is
    // the apex of an angle or the origin of an ordinate dimension.
    read.entities.push_back(text);
  }
  return read;
}

}  // namespace kelvo::drawing
