/*
 * Turns the dimensions, annotations and tolerance symbols stored on a view into scene marks with
 * their current text and landing points. Each reference is resolved against the model and
 * projected through the view's basis, without any break or window fitting. A mark whose reference
 * cannot be resolved is kept but flagged as dangling and loses its points. One resolver and one
 * hole holder are passed through all marks of the view, so they share what has been looked up.
 */
#include "drawing/view_marks.hpp"

#include <cmath>
#include <optional>

#include "document/drawing_steps.hpp"
#include "drawing/annotations.hpp"
#include "drawing/dimension_rows.hpp"
#include "drawing/gdt_symbols.hpp"
#include "drawing/view_rows.hpp"
#include "drawing/vocabulary.hpp"

namespace kelvo::drawing {
namespace view_marks_detail {

Vec2 land(const ViewBasis& basis, const Vec3& p) {
  const ViewPoint at = project_to_view(basis, p.x, p.y, p.z);
  // Depth is dropped, so points one behind the other along the view direction land on the same
  // spot.
  return {at.u, at.v};
}

// The hole's circle, when the view looks along its axis; none when it is seen at a slant or from
// the side, where it draws no circle.
double rim_seen(const ViewBasis& basis, const HoleOpening& opening) {
  constexpr double kEndOn = 1e-6;
  const double along = std::abs(dot3(opening.axis, basis.normal));
  // The absolute value accepts a hole facing either way. The tolerance is on the cosine and allows
  // a tilt of about 0.08 degrees; 0.0 stands for no circle.
  return std::abs(along - 1.0) <= kEndOn && opening.radius > 0.0 ? opening.radius : 0.0;
}

// The wall's outline seen from the side: square to its axis on the paper, as far out as its radius.
Vec2 outline_seen(const ViewBasis& basis, const HoleOpening& opening) {
  constexpr double kSideOn = 1e-6;
  // Near a right angle the cosine changes in step with the tilt, so this tolerance is far tighter
  // than the end-on one, about a millionth of a radian.
  if (!opening.mid_wall || !(opening.radius > 0.0) || std::abs(dot3(opening.axis, basis.normal)) > kSideOn) return {};
  const double u = dot3(opening.axis, basis.right), v = dot3(opening.axis, basis.up);
  const double along = std::hypot(u, v);
  if (!(along > 0.0)) return {};
  // The projected axis turned by a quarter and scaled to the radius. An axis along the view's up
  // with radius 3 gives (-3, 0); the opposite wall is its negative. A zero vector means no
  // outline.
  return {-v / along * opening.radius, u / along * opening.radius};
}

}  // namespace view_marks_detail

using namespace view_marks_detail;

SceneDimension dimension_mark(const doc::DrawingDimension& dimension, const ViewBasis& basis,
                              ReferenceResolver& resolver, std::string_view units) {
  SceneDimension label = dimension_label_of(dimension, std::string(units));
  label.x = dimension.x;
  label.y = dimension.y;
  measure_dimension(dimension, basis, resolver, label);
  // The label survives so that it can be shown as dangling, but neither a value nor points from a
  // partial measurement may remain on it.
  if (label.dangling) {
    label.value.reset();
    label.points.clear();
  }
  return label;
}

SceneAnnotation annotation_mark(const doc::Document& document, const doc::View& view, const ViewBasis& basis,
                                const doc::Annotation& annotation, const FaceReader& faces,
                                ReferenceResolver& references, HeldHoles& holes) {
  using doc::AnnotationKind;
  SceneAnnotation mark;
  mark.kind = std::string(annotation_kind_name(annotation.kind));
  mark.text = annotation.text;
  mark.x = annotation.x;
  mark.y = annotation.y;
  const std::string first = annotation.entities.empty() ? std::string() : annotation.entities.front();
  switch (annotation.kind) {
    case AnnotationKind::callout: {
      // Holes are asked for only in this case, so a view without callouts does not request them
      // here.
      const CalloutReading reading = derive_callout(view, holes.get(), faces, doc::parse_number<doc::FeatureNumber>(first),
                                                    callout_style(document, view));
      mark.text = reading.text;
      mark.dangling = reading.dangling;
      for (const Vec3& p : reading.points) mark.points.push_back(land(basis, p));
      for (const HoleOpening& opening : reading.openings) {
        // One rim and one outline are pushed for each opening, zeros included, so the same index
        // in both lists refers to the same opening.
        mark.rims.push_back(rim_seen(basis, opening));
        mark.outlines.push_back(outline_seen(basis, opening));
      }
      break;
    }
    case AnnotationKind::balloon: {
      // With unresolved references the stored text stays, and the check after the switch marks the
      // balloon as dangling.
      if (!annotation.unresolved.empty()) break;
      const BalloonResolution resolution = resolve_balloon_corner(references, document, first);
      mark.text = resolution.text;
      mark.dangling = resolution.dangling;
      if (resolution.corner) mark.points.push_back(land(basis, *resolution.corner));
      break;
    }
    default: break;
  }
  if (!annotation.unresolved.empty()) mark.dangling = true;
  if (lands_on_corners(annotation.kind)) {
    for (const std::string& entity : annotation.entities) {
      // Stops at the first failure, including one set before the loop; the cleanup below then
      // removes any points already collected.
      if (mark.dangling) break;
      const std::optional<Vec3> p = annotation_landing(references, annotation.kind, entity);
      if (p) mark.points.push_back(land(basis, *p));
      else mark.dangling = true;
    }
  }
  // Clears the three lists together, so a dangling mark never shows part of its landings and rims
  // stay matched with outlines. The text is kept.
  if (mark.dangling) {
    mark.points.clear();
    mark.rims.clear();
    mark.outlines.clear();
  }
  return mark;
}

SceneGdt gdt_mark(const doc::GdtSymbol& symbol, const doc::Drawing* drawing, const ViewBasis& basis,
                  ReferenceResolver& resolver) {
  SceneGdt mark = gdt_display_item(symbol, drawing);
  for (const std::string& corner : symbol.entities) {
    const std::optional<Vec3> at = resolver.corner(corner);
    if (!at) {
      mark.dangling = true;
      // One missing corner withdraws the whole set, since the symbol would otherwise point at only
      // some of its corners.
      mark.points.clear();
      break;
    }
    mark.points.push_back(land(basis, *at));
  }
  return mark;
}

void add_view_marks(const doc::Document& document, const doc::View& view, const ViewBasis& basis,
                    const FaceReader& faces, ReferenceResolver& references, HeldHoles& holes, SceneView& scene_view) {
  for (const doc::DrawingDimension& dimension : view.dimensions) {
    scene_view.dimensions.push_back(dimension_mark(dimension, basis, references, document.units()));
  }
  // An empty optional means not developed yet, which differs from a developed list without bends;
  // the work is therefore done at most once per call.
  std::optional<std::vector<BendRow>> bends;  // developed at the first bend callout
  for (const doc::Annotation& annotation : view.annotations) {
    // The reference points into the vector and is used only within this pass, before another
    // emplace_back could move the elements.
    SceneAnnotation& mark =
        scene_view.annotations.emplace_back(annotation_mark(document, view, basis, annotation, faces, references, holes));
    if (annotation.kind != doc::AnnotationKind::bend_callout) continue;
    if (!bends) bends = view_bend_rows(document, view);
    land_bend_callout(*bends, annotation, mark);
  }
  const doc::Drawing* drawing = doc::find_drawing_of_view(document, doc::number_of(view));
  for (const doc::GdtSymbol& symbol : view.gdt) scene_view.gdt.push_back(gdt_mark(symbol, drawing, basis, references));
}

}  // namespace kelvo::drawing
