/*
 * Writes an already computed view picture out as the JSON reply for one drawing view.
 * view_geometry_json is the entry point: it reads the ViewPicture, hands each of its lists to a
 * helper that returns one JSON array, and puts the arrays under fixed keys. Nothing is projected
 * or resolved here; points, depths and dangling flags arrive finished, and the shape of a curve is
 * left to the CurveWriter the caller passes in. A missing value is mostly written as null so its
 * key stays in place, while unplainThreads is left out when there is nothing to say. The helpers
 * share no state, so their order matters only where a finished value is moved into its parent.
 */
#include "drawing_frame/view_geometry_json.hpp"

#include "drawing_frame/drawing_json.hpp"

namespace kelvo::drawing {
namespace view_geometry_json_detail {

// The test is on the optional and not on the number, so a present 0.0 is written as a number and
// only an absent value becomes null.
json number_or_null(const std::optional<double>& value) { return value ? json(*value) : json(nullptr); }
json text_or_null(const std::string& text) { return text.empty() ? json(nullptr) : json(text); }

// Fills the object's own map through a reference, which avoids building temporary key and value
// pairs for each point. The reference is good only while point still holds an object.
json xy_json(Vec2 p) {
  json point(json::value_t::object);
  json::object_t& members = point.get_ref<json::object_t&>();
  members.emplace("x", p.x);
  members.emplace("y", p.y);
  return point;
}

// Relies on xy_json returning an object: get_ref throws a type error if the value holds anything
// else.
json landing_json(Vec2 p, double depth) {
  json point = xy_json(p);
  point.get_ref<json::object_t&>().emplace("depth", depth);
  return point;
}

json points_json(const std::vector<Vec2>& points) {
  json out = json::array();
  for (const Vec2& p : points) out.push_back(xy_json(p));
  return out;
}

// mark_reversal is handed unchanged to the writer for each curve, so one list is written wholly
// with it or wholly without it.
json curves_json(const std::vector<kernel::Curve2d>& curves, const CurveWriter& write_curve, bool mark_reversal) {
  json list = json::array();
  for (const kernel::Curve2d& curve : curves) list.push_back(write_curve(curve, mark_reversal));
  return list;
}

json break_lines_json(const std::vector<kernel::BreakLine>& lines) {
  json list = json::array();
  for (const kernel::BreakLine& line : lines) list.push_back({{"at", line.at}, {"lo", line.lo}, {"hi", line.hi}});
  return list;
}

// The boolean up is written as a word. The keys shared with bend_rows_json are spelled the same
// there, so a rename belongs in both places.
json bend_lines_json(const std::vector<BlankBend>& bends) {
  json list = json::array();
  for (const BlankBend& bend : bends) {
    list.push_back({{"innerFace", bend.inner_face},
                    {"outerFace", bend.outer_face},
                    {"start", xy_json(bend.start)},
                    {"end", xy_json(bend.end)},
                    {"angle", bend.angle},
                    {"radius", bend.radius},
                    {"allowance", bend.allowance},
                    {"direction", bend.up ? "up" : "down"}});
  }
  return list;
}

// Both branches write the same ten keys, so a reader can look a key up without first checking
// whether the blank developed. Without a development the measurements are null, but joinedEdges is
// an empty array and can still be iterated.
json blank_json(const DevelopedBlank& blank) {
  // This return has to come first: body is dereferenced and the pattern is read only once the
  // blank is known to be developed.
  if (!blank.developed) {
    return {{"dangling", true},       {"reason", blank.reason.message},  {"viewingFace", nullptr},
            {"width", nullptr},       {"height", nullptr},       {"kFactor", nullptr},
            {"unreachedWalls", nullptr}, {"unplacedBends", nullptr}, {"pieces", nullptr},
            {"joinedEdges", json::array()}};
  }
  const kernel::FlatPattern& pattern = blank.pattern;
  json joined = json::array();
  // The pattern holds bare edge numbers; the body turns each one into the entity ID that the reply
  // carries.
  for (const std::uint64_t edge : pattern.joined_edges) joined.push_back(blank.body->edge_id(edge));
  return {{"dangling", false},
          {"reason", nullptr},
          {"viewingFace", blank.body->face_id(pattern.viewing_face)},
          {"width", pattern.width},
          {"height", pattern.height},
          {"kFactor", blank.k_factor},
          {"unreachedWalls", pattern.unreached_walls},
          {"unplacedBends", pattern.unplaced_bends},
          {"pieces", pattern.pieces},
          {"joinedEdges", std::move(joined)}};
}

// The rows do not depend on the table, so each table receives its own copy of the same list and
// the same dangling flag. Two tables over three bends therefore put six row objects in the reply,
// told apart by the table id alone.
json bend_tables_json(const doc::View& view, const json& rows, bool dangling) {
  json tables = json::array();
  for (const doc::BendTable& table : view.bendTables) {
    tables.push_back({{"id", doc::id_of(table)}, {"dangling", dangling}, {"rows", rows}});
  }
  return tables;
}

// A modelled thread's grooves give a body thousands of corners and edges, listed on every read of
// every view: each row is filled in place, without the key and value pairs an initializer list
// builds and copies for every field.
template <class Row, class Fill>
json snap_rows_json(const std::vector<Row>& rows, Fill&& fill) {
  json out = json::array();
  json::array_t& items = out.get_ref<json::array_t&>();
  // With the full size reserved, adding rows never reallocates the array, so rows already filled
  // are not moved.
  items.reserve(rows.size());
  // emplace_back returns the new element, and fill writes straight into its map. The lambdas use
  // emplace, which keeps the first value given for a key, so a key repeated within one row would
  // be ignored without an error.
  for (const Row& row : rows) fill(items.emplace_back(json::object_t{}).template get_ref<json::object_t&>(), row);
  return out;
}

json corners_json(const std::vector<SnapCorner>& corners) {
  return snap_rows_json(corners, [](json::object_t& row, const SnapCorner& corner) {
    row.emplace("id", corner.id);
    row.emplace("body", corner.body);
    row.emplace("x", corner.at.x);
    row.emplace("y", corner.at.y);
    row.emplace("depth", corner.depth);
  });
}

// A circle is written with its radius together with the major direction and the ratio, because
// seen at an angle it draws as an ellipse and the radius alone would not describe it.
json circles_json(const std::vector<SnapCircle>& circles) {
  return snap_rows_json(circles, [](json::object_t& row, const SnapCircle& circle) {
    row.emplace("id", circle.id);
    row.emplace("body", circle.body);
    row.emplace("x", circle.centre.x);
    row.emplace("y", circle.centre.y);
    row.emplace("radius", circle.radius);
    row.emplace("majorX", circle.major_x);
    row.emplace("majorY", circle.major_y);
    row.emplace("ratio", circle.ratio);
    row.emplace("depth", circle.depth);
  });
}

// The two ends are flattened into x1, y1 and x2, y2, but the row has a single depth for the whole
// edge.
json edges_json(const std::vector<SnapEdge>& edges) {
  return snap_rows_json(edges, [](json::object_t& row, const SnapEdge& edge) {
    row.emplace("id", edge.id);
    row.emplace("body", edge.body);
    row.emplace("x1", edge.first.x);
    row.emplace("y1", edge.first.y);
    row.emplace("x2", edge.last.x);
    row.emplace("y2", edge.last.y);
    row.emplace("depth", edge.depth);
  });
}

}  // namespace view_geometry_json_detail

using namespace view_geometry_json_detail;

json dimension_rows_json(const std::vector<DimensionRow>& rows) {
  json out = json::array();
  for (const DimensionRow& dimension : rows) {
    const DimensionText& text = dimension.text;
    // The stored record supplies the base row, and the assignments below add the computed members.
    // operator[] replaces a key that already exists, so a computed value wins over a stored one of
    // the same name.
    json row = dimension_to_json(*dimension.record);
    row["text"] = text.text;
    row["stack"] = text.stacked ? json{{"upper", text.upper}, {"lower", text.lower}, {"reduced", text.reduced}}
                                : json(nullptr);
    // Null means the dimension has no fit at all. A fit with upper 0.021, no lower and an empty
    // reason becomes upper 0.021, lower null, reason null, so a partly known fit can still be told
    // from none.
    row["fit"] = dimension.fit ? json{{"upper", number_or_null(dimension.fit->upper)},
                                      {"lower", number_or_null(dimension.fit->lower)},
                                      {"reason", text_or_null(dimension.fit->reason)}}
                               : json(nullptr);
    row["value"] = number_or_null(dimension.label.value);
    row["dangling"] = dimension.label.dangling;
    row["points"] = points_json(dimension.label.points);
    out.push_back(std::move(row));
  }
  return out;
}

json gdt_rows_json(const std::vector<GdtRow>& rows) {
  json out = json::array();
  for (const GdtRow& symbol : rows) {
    json row = gdt_frame_to_json(*symbol.record);
    json missing = json::array();
    // A datum symbol gets no datums member from this function, yet it still gets missingDatums
    // below, as an empty array.
    if (symbol.record->kind != doc::GdtKind::datum) {
      // The stored references, in their order, each with whether the drawing still carries it.
      json datums = json::array();
      for (const SceneDatumRef& datum : symbol.mark.datums) {
        datums.push_back({{"label", datum.label}, {"modifier", datum.modifier}, {"missing", datum.missing}});
        // Labels are collected in stored order. For references A, B, C with B missing, datums has
        // three entries and missingDatums is ["B"].
        if (datum.missing) missing.push_back(datum.label);
      }
      row["datums"] = std::move(datums);
    }
    json cells = json::array();
    for (const std::string& cell : symbol.cells) cells.push_back(cell);
    row["points"] = points_json(symbol.mark.points);
    row["dangling"] = symbol.mark.dangling;
    row["cells"] = std::move(cells);
    row["missingDatums"] = std::move(missing);
    out.push_back(std::move(row));
  }
  return out;
}

// Each row mixes two sources: id, entities, x and y come from the stored annotation, while kind,
// text, points and dangling come from the mark worked out for this view.
json annotation_rows_json(const std::vector<AnnotationRow>& rows) {
  json out = json::array();
  for (const AnnotationRow& row : rows) {
    const doc::Annotation& annotation = *row.record;
    out.push_back({{"id", doc::id_of(annotation)},
                   {"kind", row.mark.kind},
                   {"text", row.mark.text},
                   {"entities", annotation.entities},
                   {"x", annotation.x},
                   {"y", annotation.y},
                   {"points", points_json(row.mark.points)},
                   {"dangling", row.mark.dangling}});
  }
  return out;
}

json view_holes_json(const std::vector<ViewHole>& holes) {
  json list = json::array();
  for (const ViewHole& hole : holes) {
    list.push_back({{"feature", hole.feature},
                    {"subject", hole.subject},
                    {"text", hole.text},
                    {"x", hole.x},
                    {"y", hole.y},
                    {"depth", hole.depth}});
  }
  return list;
}

json hole_charts_json(const std::vector<HoleChart>& charts) {
  json tables = json::array();
  for (const HoleChart& chart : charts) {
    // A large plate lists hundreds of rows on every read, so each is built in place.
    json rows(json::value_t::array);
    json::array_t& list = rows.get_ref<json::array_t&>();
    list.reserve(chart.rows.size());
    for (const HoleChartRow& hole : chart.rows) {
      json cells(json::value_t::array);
      json::array_t& texts = cells.get_ref<json::array_t&>();
      texts.reserve(hole.cells.size());
      for (const std::string& cell : hole.cells) texts.emplace_back(cell);
      json row(json::value_t::object);
      json::object_t& fields = row.get_ref<json::object_t&>();
      fields.emplace("tag", hole.tag);
      fields.emplace("feature", text_or_null(hole.hole.feature));
      fields.emplace("face", text_or_null(hole.hole.face));
      fields.emplace("subject", hole.hole.subject);
      fields.emplace("size", hole.hole.single_text);
      // Without a usable origin the offsets are null, while landing below still says where the
      // hole sits in the view.
      fields.emplace("x", hole.from_origin ? json(hole.from_origin->x) : json(nullptr));
      fields.emplace("y", hole.from_origin ? json(hole.from_origin->y) : json(nullptr));
      fields.emplace("landing", landing_json(hole.landing, hole.depth));
      fields.emplace("cells", std::move(cells));
      // Moving the row leaves the fields reference with nothing useful behind it, so this must
      // stay the last step for the row. The same holds for texts once cells has been moved.
      list.push_back(std::move(row));
    }
    // dangling and originPoint both follow from chart.origin, so they cannot disagree: a dangling
    // table has a null originPoint and still lists its rows.
    tables.push_back({{"id", doc::id_of(*chart.record)},
                      {"origin", chart.record->origin},
                      {"dangling", !chart.origin},
                      {"originPoint", chart.origin ? landing_json(*chart.origin, chart.origin_depth) : json(nullptr)},
                      {"rows", std::move(rows)}});
  }
  return tables;
}

// annotation_view_rows looks for innerFace and landing in bend rows of this shape, so those two
// keys, and the x and y inside landing, are more than display data.
json bend_rows_json(const std::vector<BendRow>& rows) {
  json out = json::array();
  for (const BendRow& row : rows) {
    out.push_back({{"tag", row.tag},
                   {"innerFace", row.bend.inner_face},
                   {"outerFace", row.bend.outer_face},
                   {"direction", row.bend.up ? "up" : "down"},
                   {"angle", row.bend.angle},
                   {"radius", row.bend.radius},
                   {"allowance", row.bend.allowance},
                   {"landing", xy_json(row.landing)},
                   {"cells", row.cells}});
  }
  return out;
}

void add_unplain_threads(json& reply, const std::vector<DrawnSolids::Unplain>& unplain) {
  // Returning here leaves the key out of the reply altogether, instead of writing an empty list.
  if (unplain.empty()) return;
  json list = json::array();
  for (const DrawnSolids::Unplain& body : unplain) list.push_back({{"body", body.body}, {"faces", body.faces}});
  reply["unplainThreads"] = std::move(list);
}

json view_geometry_json(const ViewPicture& geometry, const CurveWriter& write_curve) {
  // view and sheet are dereferenced without a test, so the picture must carry both. blank and
  // remaining may be absent and are written as null.
  const doc::View& view = *geometry.view;
  json auxiliary = auxiliary_to_json(view);
  // Set before auxiliary is moved into the reply. When the picture has no answer, the member stays
  // as auxiliary_to_json left it.
  if (geometry.auxiliary_dangling) auxiliary["dangling"] = *geometry.auxiliary_dangling;
  // The visible curves are the one list whose reversal marking can be on, and it is on exactly
  // when the view is a flat pattern. The other curve lists pass false.
  json reply = {
      {"view", doc::id_of(view)},
      {"sheet", doc::id_of(*geometry.sheet)},
      {"flatPattern", view.flatPattern},
      {"blank", geometry.blank ? blank_json(*geometry.blank) : json(nullptr)},
      {"bendLines", bend_lines_json(geometry.bends)},
      {"bodies", doc::id_texts(view.bodies)},
      {"bodyCount", geometry.body_count},
      {"hiddenLines", view.hiddenLines},
      {"tangentEdges", view.tangentEdges},
      {"remainingBodyCount", geometry.remaining ? json(*geometry.remaining) : json(nullptr)},
      {"detail", detail_to_json(view)},
      {"auxiliary", std::move(auxiliary)},
      {"breakLines", break_lines_json(geometry.break_lines)},
      {"breakout", breakout_to_json(geometry.breakout)},
      {"breakoutBoundary", curves_json(geometry.breakout_boundary, write_curve, false)},
      {"visible", curves_json(geometry.visible, write_curve, view.flatPattern)},
      {"hidden", curves_json(geometry.hidden, write_curve, false)},
      {"tangent", curves_json(geometry.tangent, write_curve, false)},
      {"cut", curves_json(geometry.cut, write_curve, false)},
      {"dimensions", dimension_rows_json(geometry.dimensions)},
      {"annotations", annotation_rows_json(geometry.annotations)},
      {"gdt", gdt_rows_json(geometry.gdt)},
      {"holes", view_holes_json(geometry.holes)},
      {"holeTables", hole_charts_json(geometry.hole_charts)},
      {"bendTables", bend_tables_json(view, bend_rows_json(geometry.bend_rows), geometry.bend_charts_dangling)},
      {"vertices", corners_json(geometry.corners)},
      {"circles", circles_json(geometry.circles)},
      {"edges", edges_json(geometry.edges)}};
  add_view_look(reply, view, geometry.look);
  add_unplain_threads(reply, geometry.unplain);
  return reply;
}

}  // namespace kelvo::drawing
