#pragma once
// What a view's marks print, worked out from the model now, in the view's own millimetres: each
// dimension measured, each annotation's words and where its leaders land, each GD&T symbol's
// cells and leaders. The view geometry answers them and the sheet draws them from this one
// working.
#include <string_view>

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
// blank's bend-chart rows (`land_bend_callout`), which only its caller develops.
SceneAnnotation annotation_mark(const doc::Document& document, const doc::View& view, const ViewBasis& basis,
                                const doc::Annotation& annotation, const FaceReader& faces,
                                ReferenceResolver& references, HeldHoles& holes);
// `drawing` holds the view (null: every datum reference is missing). Half a set of leaders would
// point at the wrong feature as surely as none: one corner gone leaves it dangling with none.
SceneGdt gdt_mark(const doc::GdtSymbol& symbol, const doc::Drawing* drawing, const ViewBasis& basis,
                  ReferenceResolver& resolver);

// Every dimension, annotation and GD&T symbol of the view into `scene_view`, in list order.
void add_view_marks(const doc::Document& document, const doc::View& view, const ViewBasis& basis,
                    const FaceReader& faces, ReferenceResolver& references, HeldHoles& holes, SceneView& scene_view);

}  // namespace kelvo::drawing
