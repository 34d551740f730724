#include "drawing/view_marks.hpp"

#include "document/drawing_steps.hpp"
#include "drawing/annotations.hpp"
#include "drawing/dimension_rows.hpp"
#include "drawing/gdt_symbols.hpp"
#include "drawing/vocabulary.hpp"

namespace kelvo::drawing {
namespace view_marks_detail {

Vec2 land(const ViewBasis& basis, const Vec3& p) {
  const ViewPoint at = project_to_view(basis, p.x, p.y, p.z);
  return {at.u, at.v};
}

}  // namespace view_marks_detail

using namespace view_marks_detail;

SceneDimension dimension_mark(const doc::DrawingDimension& dimension, const ViewBasis& basis,
                              ReferenceResolver& resolver, std::string_view units) {
  SceneDimension label = dimension_label_of(dimension, std::string(units));
  label.x = dimension.x;
  label.y = dimension.y;
  measure_dimension(dimension, basis, resolver, label);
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
      const CalloutReading reading = derive_callout(view, holes.get(), faces, first);
      mark.text = reading.text;
      mark.dangling = reading.dangling;
      for (const Vec3& p : reading.points) mark.points.push_back(land(basis, p));
      break;
    }
    case AnnotationKind::balloon: {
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
      if (mark.dangling) break;
      const std::optional<Vec3> p = annotation_landing(references, annotation.kind, entity);
      if (p) mark.points.push_back(land(basis, *p));
      else mark.dangling = true;
    }
  }
  if (mark.dangling) mark.points.clear();
  return mark;
}

SceneGdt gdt_mark(const doc::GdtSymbol& symbol, const doc::Drawing* drawing, const ViewBasis& basis,
                  ReferenceResolver& resolver) {
  SceneGdt mark = gdt_display_item(symbol, drawing);
  for (const std::string& corner : symbol.entities) {
    const std::optional<Vec3> at = resolver.corner(corner);
    if (!at) {
      mark.dangling = true;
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
  for (const doc::Annotation& annotation : view.annotations) {
    scene_view.annotations.push_back(annotation_mark(document, view, basis, annotation, faces, references, holes));
  }
  const doc::Drawing* drawing = doc::find_drawing_of_view(document, doc::id_of(view));
  for (const doc::GdtSymbol& symbol : view.gdt) scene_view.gdt.push_back(gdt_mark(symbol, drawing, basis, references));
}

}  // namespace kelvo::drawing
