#pragma once
// query.view_geometry's answer written from the picture the drawing library worked out, and the
// rows it holds, each as the reply has always spelled it: every listed key is always there, null
// where it does not apply.
#include <functional>
#include <vector>

#include "drawing/view_geometry.hpp"
#include "drawing/view_rows.hpp"
#include "kelvo/json.hpp"
#include "kernel/types.hpp"

namespace kelvo::drawing {

// The bus's 2-D curve vocabulary, marking a curve its loop runs backwards when asked.
using CurveWriter = std::function<json(const kernel::Curve2d& curve, bool mark_reversal)>;

// Exactly 37 keys. A blank's outline is written with its reversals marked, as its flat-pattern read
// writes it; every other curve without.
json view_geometry_json(const ViewPicture& geometry, const CurveWriter& write_curve);

// The stored fields, and `text`, `stack`, `fit`, `value`, `dangling` and `points` as measured.
json dimension_rows_json(const std::vector<DimensionRow>& rows);
// The stored form plus "points", "dangling", "cells", "missingDatums" and, on a frame, each datum
// reference's "missing".
json gdt_rows_json(const std::vector<GdtRow>& rows);
// {id, kind, text printed, entities, x, y, points where the leaders land, dangling}.
json annotation_rows_json(const std::vector<AnnotationRow>& rows);
// {feature, subject, text, x, y, depth} of each.
json view_holes_json(const std::vector<ViewHole>& holes);
// {id, origin, dangling, originPoint, rows}, each row {tag, feature, face, subject, size, x, y,
// landing, cells}.
json hole_charts_json(const std::vector<HoleChart>& charts);
// {tag, innerFace, outerFace, direction, angle, radius, allowance, landing, cells} of each.
json bend_rows_json(const std::vector<BendRow>& rows);
// `unplainThreads`, each body whose modelled threads are drawn by their outline as its plain walls
// could not be made: {body, faces those walls could not be made to meet}. Left out when none is.
void add_unplain_threads(json& reply, const std::vector<DrawnSolids::Unplain>& unplain);

}  // namespace kelvo::drawing
