/*
 * Turns stored sketches into the JSON that queries answer with, and reads the arguments those
 * queries share. For a curve, curve_to_json writes the fields common to all kinds, then
 * add_geometry_fields adds those of its kind, with splines going through spline_fields.
 * Separately, add_sketch_consumers walks the recorded commands and uses mentions_sketch to find
 * those that name a sketch. The sketch and document are only read here, and no state is kept
 * between calls.
 */
#include "sketch_description.hpp"

#include <algorithm>
#include <cmath>

#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "constraint_forms.hpp"
#include "modelling/entity_lookups.hpp"
#include "modelling/planar_support.hpp"
#include "modelling/record_json.hpp"
#include "replay/rollback.hpp"
#include "sketch/curve_views.hpp"

namespace kelvo::bus {

namespace sketch_description_detail {

// Every key is written even for a curve without spline data: the lists are then empty, the degree
// is 3 and `closed` is false.
json spline_fields(const sketch::SketchCurve& curve) {
  json poles = json::array();
  json weights = json::array();
  json knots = json::array();
  json multiplicities = json::array();
  json fit_points = json::array();
  json fit_tangents = json::array();
  std::int32_t degree = 3;
  bool closed = false;
  if (curve.spline) {
    const sketch::SplineData& data = *curve.spline;
    degree = data.degree;
    closed = data.periodic;
    const sketch::SplineView spline{curve};
    for (std::size_t i = 0; i < spline.pole_count(); ++i) poles.push_back(point2_to_json(spline.pole(i)));
    for (std::size_t i = 0; i < spline.pole_count(); ++i) weights.push_back(spline.weight(i));
    for (std::size_t i = 0; i < spline.knot_count(); ++i) knots.push_back(spline.knot(i));
    // Clamped before the cast, since -1 as an unsigned 32-bit number would read 4294967295.
    for (const std::int32_t m : data.multiplicities) multiplicities.push_back(static_cast<std::uint32_t>(std::max(m, 0)));
    // Fit points lie flat as x, y, x, y, so six numbers make three points. Testing i + 1 against
    // the size skips an unpaired last number and avoids the wrap that size() - 1 would give on an
    // empty list.
    for (std::size_t i = 0; i + 1 < data.fit_points.size(); i += 2) {
      fit_points.push_back(point2_to_json(data.fit_points[i], data.fit_points[i + 1]));
    }
    fit_tangents = fit_tangents_to_json(data.fit_tangents);
  }
  json out = {{"controlPoints", std::move(poles)},   {"weights", std::move(weights)},
              {"knots", std::move(knots)},           {"multiplicities", std::move(multiplicities)},
              {"fitPoints", std::move(fit_points)},  {"fitTangents", std::move(fit_tangents)},
              {"degree", static_cast<std::uint32_t>(std::max(degree, 0))}, {"closed", closed}};
  // A closed spline has no ends to report. The keys stay in the reply as null, so a reader can
  // tell this from a missing field.
  if (closed || curve.params.size() < 4) {
    out["start"] = nullptr;
    out["end"] = nullptr;
  } else {
    const sketch::SplineView spline{curve};
    out["start"] = point2_to_json(spline.start());
    out["end"] = point2_to_json(spline.end());
  }
  return out;
}

// The kind's own fields; a parameter list shorter than its kind's writes none.
void add_geometry_fields(json& out, const sketch::SketchCurve& curve) {
  // Each case tests the length before it builds a view, because the views read the parameters by
  // position.
  const std::size_t size = curve.params.size();
  switch (curve.kind) {
    case sketch::CurveKind::point:
      if (size >= 2) out["start"] = point2_to_json(sketch::PointView{curve}.at());
      break;
    case sketch::CurveKind::line:
      if (size >= 4) {
        const sketch::LineView line{curve};
        out["start"] = point2_to_json(line.start());
        out["end"] = point2_to_json(line.end());
      }
      break;
    case sketch::CurveKind::circle:
      if (size >= 3) {
        const sketch::CircleView circle{curve};
        out["center"] = point2_to_json(circle.center());
        out["radius"] = circle.radius();
      }
      break;
    case sketch::CurveKind::arc:
      if (size >= 9) {
        const sketch::ArcView arc{curve};
        out["center"] = point2_to_json(arc.center());
        out["radius"] = arc.radius();
        out["startAngle"] = arc.start_angle() * kDegreesPerRadian;
        out["endAngle"] = arc.end_angle() * kDegreesPerRadian;
        out["start"] = point2_to_json(arc.start());
        out["end"] = point2_to_json(arc.end());
      }
      break;
    case sketch::CurveKind::ellipse:
      if (size >= 5) {
        const sketch::EllipseView ellipse{curve};
        const Vec2 centre = ellipse.center();
        const double dx = ellipse.focus().x - centre.x;
        const double dy = ellipse.focus().y - centre.y;
        const double focal = std::hypot(dx, dy);
        // An ellipse looks the same after half a turn, so the angle is folded into 0 up to but not
        // including 180: a focus at (-1, -1) from the centre gives -135, then 45. The upper test
        // must come second, as a tiny negative angle can round to exactly 180 when 180 is added.
        // With the focus on the centre there is no direction, and 0 is reported.
        double rotation = focal > 0.0 ? std::atan2(dy, dx) * kDegreesPerRadian : 0.0;
        if (rotation < 0.0) rotation += 180.0;
        if (rotation >= 180.0) rotation -= 180.0;
        out["center"] = point2_to_json(centre);
        // The major radius is not stored but follows from the minor radius and the focal distance:
        // 3 and 4 give 5.
        out["majorRadius"] = std::hypot(ellipse.minor_radius(), focal);
        out["minorRadius"] = ellipse.minor_radius();
        out["rotation"] = rotation;
      }
      break;
    case sketch::CurveKind::spline:
      out.update(spline_fields(curve));
      break;
  }
}

// The dot after the number is what keeps sketches apart: for number 1, "cu:1.0" matches and
// "cu:12.0" does not. The strict size test comes first so that the character read at the end
// exists.
bool mentions_prefixed(const std::string& text, std::string_view prefix, std::string_view number) {
  return text.size() > prefix.size() + number.size() && text.compare(0, prefix.size(), prefix) == 0 &&
         text.compare(prefix.size(), number.size(), number) == 0 && text[prefix.size() + number.size()] == '.';
}

}  // namespace sketch_description_detail

TextField sketch_id_field() {
  return TextField("sketchId", "Sketch entity ID, e.g. \"sk:1\".", {.required = true});
}

IntegerField page_limit_field(std::string description) {
  return IntegerField("limit", std::move(description), {.minimum = 1, .maximum = 200, .fallback = 200});
}

IntegerField page_start_field(std::string description) {
  return IntegerField("start", std::move(description), {.minimum = 0, .fallback = 0});
}

// Both values are clamped while still signed; cast directly, -1 would become the largest 64-bit
// number and put the start past every list.
PageRequest read_page_request(const json& args, const IntegerField& start, const IntegerField& limit) {
  return {static_cast<std::uint64_t>(std::max<std::int64_t>(start.read(args), 0)),
          static_cast<std::uint64_t>(std::max<std::int64_t>(limit.read(args), 0))};
}

std::optional<Outcome> find_queried_sketch(const Context& context, const TextField& sketch_id, QueriedSketch& found) {
  const DocumentSlot& slot = context.document_slot();
  found.document = &*slot.document;
  const std::string id = sketch_id.find(context.args).value_or("");
  // The stored sketch is found by the number parsed from the id. If there is none, the text as
  // sent goes to lookup_sketch, whose outcome is the refusal, and `found` is left with a null
  // sketch.
  found.sketch = found.document->find(doc::parse_number<doc::SketchNumber>(id));
  if (!found.sketch) return lookup_sketch(id);
  return std::nullopt;
}

void add_sampled_sketch_tail(json& result, const doc::Document& document, const sketch::Sketch& sketch,
                             const std::optional<std::uint64_t>& next_curve) {
  support_to_json(result, sketch.support);
  add_support_issue(result, document, sketch.support);
  if (next_curve) result["nextCurveIndex"] = *next_curve;
}

json fit_tangents_to_json(const std::vector<sketch::FitTangent>& handles) {
  json out = json::array();
  for (const sketch::FitTangent& handle : handles) {
    json entry = {{"index", handle.index}, {"tangent", point2_to_json(handle.tangent.x, handle.tangent.y)}};
    if (handle.curvature) entry["curvature"] = *handle.curvature;
    out.push_back(std::move(entry));
  }
  return out;
}

json fully_constrained_json(const sketch::Sketch& sketch, std::uint64_t curve) {
  const std::optional<bool> fully = sketch.curve_fully_constrained(curve);
  return fully ? json(*fully) : json(nullptr);
}

// The document is needed only for the state of the projection source. A curve without a source
// gets null for both projection fields, and the document is not asked.
json curve_to_json(const doc::Document& document, const sketch::Sketch& sketch, const sketch::SketchCurve& curve) {
  using namespace sketch_description_detail;
  json out = {{"id", sketch::curve_id(sketch, curve.number)},
              {"type", sketch::curve_kind_name(curve.kind)},
              {"construction", curve.construction},
              {"centerline", curve.centerline},
              {"fullyConstrained", fully_constrained_json(sketch, curve.number)},
              {"projectedFrom", curve.projected_from.empty() ? json(nullptr) : json(curve.projected_from)},
              {"projectedFromIssue",
               curve.projected_from.empty() ? json(nullptr)
                                            : doc::reference_issue_json(
                                                document.entity_reference_issue(curve.projected_from))}};
  add_geometry_fields(out, curve);
  return out;
}

// Searches depth first and stops at the first match. Keys of objects are not examined and the
// place of a string does not matter, so any string value of the right form counts.
bool mentions_sketch(const json& value, std::string_view number) {
  using namespace sketch_description_detail;
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    // A sketch id has to match over its full length, so "sk:12" is not taken for sketch 1. Curve
    // and profile ids carry more after the number and are tested by prefix instead.
    return (text.size() == 3 + number.size() && text.compare(0, 3, "sk:") == 0 && text.compare(3, number.size(), number) == 0) ||
           mentions_prefixed(text, "cu:", number) || mentions_prefixed(text, "pr:", number);
  }
  if (value.is_object() || value.is_array()) {
    for (const json& member : value) {
      if (mentions_sketch(member, number)) return true;
    }
  }
  return false;
}

// One forward walk with two stages: look for the first feature that uses the sketch, then for a
// later sketch command that names it. If feature 4 names "pr:1.0" and a sketch.draw on "sk:1"
// follows, the reply holds feature 4 and true. Edits before the consumer do not count.
void add_sketch_consumers(json& out, const Context& context, std::string_view sketch_id) {
  out["firstConsumer"] = nullptr;
  out["editedAfterConsumer"] = false;
  // The defaults are already written, so leaving here still gives both keys. The recipe is not
  // walked during a replay.
  if (sketch_id.substr(0, 3) != "sk:" || context.replay) return;
  const std::string_view number = sketch_id.substr(3);
  bool consumed = false;
  for (const journal::Record& record : full_recipe(context.document_slot())) {
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    const bool sketch_edit = record.command.rfind("sketch.", 0) == 0;
    if (!consumed) {
      // Sketch commands are ruled out as consumers even when they carry a feature number, and
      // records with feature 0 are passed over.
      if (record.feature != 0 && !sketch_edit && mentions_sketch(record.args, number)) {
        out["firstConsumer"] = doc::id_text(doc::FeatureNumber{record.feature});
        consumed = true;
      }
    } else if (sketch_edit && mentions_sketch(record.args, number)) {
      // Neither field can change after this, so the rest of the recipe need not be read.
      out["editedAfterConsumer"] = true;
      return;
    }
  }
}

}  // namespace kelvo::bus
