#pragma once
// The search behind "find the faces, edges or bodies that are like this": predicates over the facts
// the kernel measures of each entity, every one of which must hold, and one pass over the bodies.
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kelvo/geometry.hpp"
#include "kelvo/tolerance.hpp"
#include "kernel/kernel_error.hpp"

namespace kelvo::doc {
class Document;
}

namespace kelvo::analysis {

enum class SearchKind : std::uint8_t { face, edge, body };

// Both bounds inclusive; a fact the entity lacks never holds.
struct RangePredicate {
  bool active = false;
  std::optional<double> min;
  std::optional<double> max;
};

struct RadiusPredicate {
  bool active = false;
  double value = 0.0;
  double tolerance = tolerance::kLinear;
};

// A unit direction and the least cosine that still matches; a signed one tells up from down.
struct DirectionPredicate {
  bool active = false;
  Vec3 direction{};
  double min_cosine = 1.0;
  bool is_signed = false;
};

bool range_holds(const RangePredicate& range, bool present, double value);
// `radius` 0 for an entity that has none, which never matches.
bool radius_holds(const RadiusPredicate& radius, double value);
// `vector` of unit length when `present`.
bool direction_holds(const DirectionPredicate& direction, bool present, const Vec3& vector);
// An empty `sent` word asks nothing.
bool word_holds(std::string_view sent, std::string_view word);

// To which kinds of search a predicate applies; `applies_to` joins the kinds' words.
struct PredicateScope {
  std::string_view key;
  bool face = false;
  bool edge = false;
  bool body = false;
  std::string_view applies_to;
};
const std::array<PredicateScope, 11>& predicate_scopes();
// The first predicate, in the table's order, among the keys sent that does not apply to the kind.
const PredicateScope* first_out_of_scope(const std::vector<std::string>& sent, SearchKind kind);

// The word of a kernel surface type's name: "plane", "cylinder", "cone", "sphere", "torus",
// "bspline", "revolution", "extrusion", "offset" or "other".
std::string surface_kind_word(std::string_view surface_type_name);

struct EntityQuery {
  SearchKind kind = SearchKind::face;
  RangePredicate area;
  RangePredicate length;
  RangePredicate volume;
  RadiusPredicate radius;
  DirectionPredicate normal;
  DirectionPredicate axis;
  DirectionPredicate direction;
  std::string surface;
  std::string surface_kind;
  std::string curve;
  std::string body_kind;
  // The numbers of the bodies to search; none: every body.
  std::optional<std::set<std::uint64_t>> bodies;
};

// What the search read of each match, so that a list can be shown without a second read.
struct FaceMatch {
  std::string id;
  std::string surface;       // "plane", "cylinder" or "other"
  std::string surface_kind;  // `surface_kind_word`
  double area = 0.0;
  std::optional<double> radius;  // a cylinder's
};

struct EdgeMatch {
  std::string id;
  std::string curve;
  double length = 0.0;
  std::optional<double> radius;    // a circle's
  std::optional<Vec3> direction;  // a line's
};

// Each measure only where the body's kind has it: a solid's volume and area, a sheet's area, a
// wire's length.
struct BodyMatch {
  std::string id;
  std::string body_kind;
  std::optional<double> volume;
  std::optional<double> area;
  std::optional<double> length;
};

using EntityMatch = std::variant<FaceMatch, EdgeMatch, BodyMatch>;

struct EntitySearch {
  std::uint64_t searched = 0;  // entities examined, matched or not (seams and poles are never examined)
  std::vector<EntityMatch> matches;
};

// Exact bodies only, in document order, each entity measured once. A kernel failure stops the
// search with `error` set.
EntitySearch find_entities(const doc::Document& document, const EntityQuery& query, kernel::KernelError& error);

}  // namespace kelvo::analysis
