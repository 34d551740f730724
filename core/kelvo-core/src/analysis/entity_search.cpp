/*
 * Searches a document's exact bodies for faces, edges or whole bodies that meet every active
 * condition of a query. Each body goes to one search path by the query's kind, which measures the
 * candidates, counts them and keeps those that pass. The condition tests are small shared
 * functions that hold when their condition is not set. A separate table says which conditions suit
 * which kind, so that a misplaced one can be named. A kernel error, shared by reference
 * throughout, ends the search with an empty result.
 */
#include "analysis/entity_search.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "document/body.hpp"
#include "document/document.hpp"
#include "kernel/mass_properties.hpp"
#include "kernel/plane_sections.hpp"
#include "kernel/solid.hpp"

namespace kelvo::analysis {

namespace {

// For each key: whether it applies to faces, edges and bodies, then a word for that scope. Row
// order matters, as the first misplaced key in this order is the one reported.
constexpr std::array<PredicateScope, 11> kScopes{{
    {"surface", true, false, false, "face"},
    {"surfaceKind", true, false, false, "face"},
    {"curve", false, true, false, "edge"},
    {"radius", true, true, false, "face_edge"},
    {"area", true, false, true, "face_body"},
    {"length", false, true, true, "edge_body"},
    {"volume", false, false, true, "body"},
    {"normal", true, false, false, "face"},
    {"axis", true, true, false, "face_edge"},
    {"direction", false, true, false, "edge"},
    {"bodyKind", false, false, true, "body"},
}};

// Carries the query, the error and the growing result across bodies. It keeps references, so query
// and error must outlive it.
class Search {
public:
  Search(const EntityQuery& query, kernel::KernelError& error) : query_(query), error_(error) {}

  void body(const doc::Body& body) {
    const kernel::Shape& shape = body.brep_solid().shape;
    switch (query_.kind) {
      case SearchKind::face: return faces(body, shape);
      case SearchKind::edge: return edges(body, shape);
      case SearchKind::body: return whole(body, shape);
    }
  }

  EntitySearch result;

private:
  void faces(const doc::Body& body, const kernel::Shape& shape) {
    // A null shape counts as having no faces, so nothing is read from it.
    const std::size_t count = shape ? shape.face_count() : 0;
    for (std::size_t i = 0; i < count; ++i) {
      const kernel::Face face = kernel::face_at(shape, i, error_);
      if (error_.reports_failure()) return;
      // Counted before the conditions are tested, so the number covers faces that do not match.
      ++result.searched;
      const std::string kind_word = surface_kind_word(face.surface_kind);
      const bool cylinder = face.surface == "cylinder";
      // Zero stands for no radius: a set radius condition rejects any face that is not a cylinder,
      // and the match leaves the radius out.
      const double radius = cylinder ? face.radius : 0.0;
      // A normal condition can only be met by a plane, and an axis condition only by a cylinder,
      // even if the kernel gives other faces one.
      const bool holds = word_holds(query_.surface, face.surface) && word_holds(query_.surface_kind, kind_word) &&
                         radius_holds(query_.radius, radius) && range_holds(query_.area, true, face.area) &&
                         direction_holds(query_.normal, face.has_normal && face.surface == "plane", face.normal) &&
                         direction_holds(query_.axis, cylinder && face.has_axis, face.axis);
      if (!holds) continue;
      result.matches.push_back(FaceMatch{body.face_id(i), face.surface, kind_word, face.area,
                                         radius > 0.0 ? std::optional<double>(radius) : std::nullopt});
    }
  }

  void edges(const doc::Body& body, const kernel::Shape& shape) {
    const std::size_t count = shape ? shape.edge_count() : 0;
    if (count == 0) return;
    const std::vector<bool> seams = kernel::seam_edges(shape, error_);
    if (error_.reports_failure()) return;
    for (std::size_t i = 0; i < count; ++i) {
      // Seam edges, and below them edges of point length, are left out before counting, so they
      // appear in neither the matches nor the searched number.
      if (i < seams.size() && seams[i]) continue;
      const kernel::EdgeMeasure edge = kernel::measure_edge(shape, i, error_);
      if (error_.reports_failure()) return;
      if (kernel::is_point_edge(edge.length)) continue;
      ++result.searched;
      // Circles and ellipses both have an axis to compare, but only a circle has a radius.
      const bool round = edge.curve == "circle" || edge.curve == "ellipse";
      const double radius = edge.curve == "circle" ? edge.radius : 0.0;
      const bool line = edge.curve == "line" && edge.has_direction;
      const bool holds = word_holds(query_.curve, edge.curve) && range_holds(query_.length, true, edge.length) &&
                         radius_holds(query_.radius, radius) &&
                         direction_holds(query_.direction, line, edge.direction) &&
                         direction_holds(query_.axis, round && edge.has_centre, edge.axis);
      if (!holds) continue;
      result.matches.push_back(EdgeMatch{body.edge_id(i), edge.curve, edge.length,
                                         radius > 0.0 ? std::optional<double>(radius) : std::nullopt,
                                         line ? std::optional<Vec3>(edge.direction) : std::nullopt});
    }
  }

  void whole(const doc::Body& body, const kernel::Shape& shape) {
    ++result.searched;
    const kernel::Solidity solidity = shape ? shape.solidity() : kernel::Solidity::no_faces;
    const std::string_view word = kernel::measure_kind_of(solidity).word;
    // The kind is tested before measuring, so bodies of the wrong kind cost no kernel work.
    if (!word_holds(query_.body_kind, word)) return;
    std::optional<double> volume;
    std::optional<double> area;
    std::optional<double> length;
    // Solids get volume and area, sheets only area, and the rest only length. What stays empty
    // fails a range set on it, so a volume range never matches a sheet.
    if (solidity == kernel::Solidity::solid) {
      const kernel::MassProperties mass = kernel::mass_properties(shape, error_);
      if (error_.reports_failure()) return;
      volume = mass.volume;
      area = mass.area;
    } else if (solidity == kernel::Solidity::sheet) {
      area = 0.0;
      for (std::size_t i = 0; i < shape.face_count(); ++i) {
        *area += kernel::face_at(shape, i, error_).area;
        if (error_.reports_failure()) return;
      }
    } else {
      length = 0.0;
      // A null shape reaches this branch and is given a length of zero.
      for (std::size_t i = 0; shape && i < shape.edge_count(); ++i) {
        *length += kernel::measure_edge(shape, i, error_).length;
        if (error_.reports_failure()) return;
      }
    }
    // All three ranges are tested, each with a flag for whether the body has that measure; the 0.0
    // only fills the argument when it does not.
    if (!range_holds(query_.volume, volume.has_value(), volume.value_or(0.0)) ||
        !range_holds(query_.area, area.has_value(), area.value_or(0.0)) ||
        !range_holds(query_.length, length.has_value(), length.value_or(0.0))) {
      return;
    }
    result.matches.push_back(BodyMatch{body.id, std::string(word), volume, area, length});
  }

  const EntityQuery& query_;
  kernel::KernelError& error_;
};

}  // namespace

// Both bounds are inclusive and either may be missing: from 2 to 5, the values 2 and 5 hold and
// 5.01 does not. An absent value fails an active range.
bool range_holds(const RangePredicate& range, bool present, double value) {
  if (!range.active) return true;
  if (!present) return false;
  if (range.min && value < *range.min) return false;
  if (range.max && value > *range.max) return false;
  return true;
}

bool radius_holds(const RadiusPredicate& radius, double value) {
  if (!radius.active) return true;
  // Callers pass zero for no radius, so zero must fail even if the tolerance would reach it. For 5
  // with tolerance 0.1, a radius of 5.08 holds.
  return value > 0.0 && std::abs(value - radius.value) <= radius.tolerance;
}

bool direction_holds(const DirectionPredicate& direction, bool present, const Vec3& vector) {
  if (!direction.active) return true;
  if (!present) return false;
  const double s = dot3(direction.direction, vector);
  // The dot product is compared as a cosine, which requires unit vectors. The small allowance
  // keeps rounding from rejecting parallel vectors when the least cosine is 1.
  const double least = direction.min_cosine - tolerance::kAngular;
  // Unsigned conditions accept the opposite direction: with a least cosine of 0.99, a dot product
  // of -1 passes unsigned and fails signed.
  return direction.is_signed ? s >= least : std::abs(s) >= least;
}

// Empty text means no condition; otherwise the match is exact, including case.
bool word_holds(std::string_view sent, std::string_view word) { return sent.empty() || sent == word; }

const std::array<PredicateScope, 11>& predicate_scopes() { return kScopes; }

// Goes through the table rather than the sent keys, so keys the table lacks are ignored here. For
// a face search sent "volume" and "curve", the curve row is returned because it comes first. The
// pointer refers to the constant table and stays valid; null means that nothing is misplaced.
const PredicateScope* first_out_of_scope(const std::vector<std::string>& sent, SearchKind kind) {
  for (const PredicateScope& scope : kScopes) {
    if (std::find(sent.begin(), sent.end(), scope.key) == sent.end()) continue;
    const bool applies = kind == SearchKind::face ? scope.face : kind == SearchKind::edge ? scope.edge : scope.body;
    if (!applies) return &scope;
  }
  return nullptr;
}

// Turns the kernel's surface names into the short words used in queries, matches and measured
// rows. A name not listed becomes "other" rather than an error.
std::string surface_kind_word(std::string_view surface_type_name) {
  for (std::string_view same : {"plane", "cylinder", "cone", "sphere", "torus"}) {
    if (surface_type_name == same) return std::string(same);
  }
  if (surface_type_name == "spline surface") return "bspline";
  if (surface_type_name == "surface of revolution") return "revolution";
  if (surface_type_name == "surface of extrusion") return "extrusion";
  if (surface_type_name == "offset surface") return "offset";
  return "other";
}

EntitySearch find_entities(const doc::Document& document, const EntityQuery& query, kernel::KernelError& error) {
  Search search(query, error);
  for (const doc::Body& body : document.bodies()) {
    // Without a body list every body is searched; an empty list would search none.
    if (query.bodies && !query.bodies->contains(body.number)) continue;
    // Bodies that are not exact are passed over before their solid is asked for.
    if (body.representation != "brep") continue;
    search.body(body);
    // Drops matches already found in earlier bodies, so a failed search never looks like a
    // complete one.
    if (error.reports_failure()) return {};
  }
  // A member of a local object is not moved on return by itself, so without the move the matches
  // would be copied.
  return std::move(search.result);
}

}  // namespace kelvo::analysis
