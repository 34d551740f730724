#pragma once
// What a view's marks print, worked out from the model now, in the view's own millimetres: each
// dimension measured, each annotation's words and where its leaders land, each GD&T symbol's
// cells and leaders. The view geometry answers them and the sheet draws them from this one
// working.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/document.hpp"
#include "document/drawing.hpp"
#include "drawing/callouts.hpp"
#include "drawing/dimension_references.hpp"
#include "drawing/sheet_scene.hpp"
#include "drawing/view_edits.hpp"
#include "drawing/view_frames.hpp"

namespace kelvo::drawing {

// Measured now; a dangling one keeps no value and no points.
SceneDimension dimension_mark(const doc::DrawingDimension& dimension, const ViewBasis& basis,
                              ReferenceResolver& resolver, std::string_view units);
// A callout's words and points come from its feature's holes among `holes`, a balloon's from the
// parts list. A bend callout is left with its stored words and no landing: those are read off the
// blank (`land_bend_callout`), which only its caller develops.
SceneAnnotation annotation_mark(const doc::Document& document, const doc::View& view, const ViewBasis& basis,
                                const doc::Annotation& annotation, const FaceReader& faces,
                                ReferenceResolver& references, HeldHoles& holes);
// A flat-pattern view's bend lines as its bend callouts read them: the inner face each names, its
// words and the middle of its fold line, in the view's millimetres. None off a flat pattern, or
// when the blank cannot be developed.
struct BendLanding {
  std::string inner_face;
  std::string words;
  Vec2 landing;
};
std::vector<BendLanding> bend_landings(const doc::Document& document, const doc::View& view);
// A bend callout's words and landing, off the first of `bends` whose inner face it names; dangling,
// with no point, when none is or when a replay could not resolve its face.
void land_bend_callout(std::span<const BendLanding> bends, const doc::Annotation& annotation, SceneAnnotation& mark);

// `drawing` holds the view (null: every datum reference is missing). Half a set of leaders would
// point at the wrong feature as surely as none: one corner gone leaves it dangling with none.
SceneGdt gdt_mark(const doc::GdtSymbol& symbol, const doc::Drawing* drawing, const ViewBasis& basis,
                  ReferenceResolver& resolver);

// The circles the leaders of the view's callouts end on, into `scene_view`'s annotations, which
// list the view's own in its order: for a sheet whose marks were read from elsewhere.
void add_callout_rims(const doc::Document& document, const doc::View& view, const ViewBasis& basis,
                      const FaceReader& faces, SceneView& scene_view);

// Every dimension, annotation and GD&T symbol of the view into `scene_view`, in list order.
void add_view_marks(const doc::Document& document, const doc::View& view, const ViewBasis& basis,
                    const FaceReader& faces, ReferenceResolver& references, HeldHoles& holes, SceneView& scene_view);

}  // namespace kelvo::drawing
