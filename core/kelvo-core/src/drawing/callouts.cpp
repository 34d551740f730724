#include "drawing/callouts.hpp"

#include <algorithm>
#include <cmath>

#include "argument_members.hpp"
#include "drawing/bend_tables.hpp"
#include "kelvo/entity_id.hpp"
#include "kernel/cylindrical_faces.hpp"
#include "sketch/sketch.hpp"

namespace kelvo::drawing {
namespace callouts_detail {

// Two landings closer than this in both paper axes are one hole.
constexpr double same_place = 0.001;

std::string text_or(const json& object, const char* key, std::string fallback) {
  const json& value = member_or_null(object, key);
  return value.is_string() ? value.get<std::string>() : std::move(fallback);
}

std::uint64_t count_of(const json& list) { return list.is_array() ? list.size() : 1; }

bool view_draws_body(const doc::View& view, std::string_view body) {
  return view.bodies.empty() || std::any_of(view.bodies.begin(), view.bodies.end(),
                                            [body](doc::BodyNumber drawn) { return doc::id_text(drawn) == body; });
}

bool view_draws_feature(const doc::View& view, const doc::Feature& feature) {
  const json& args = feature.arguments;
  if (feature.command == "feature.hole") {
    const json& targets = member_or_null(args, "targets");
    if (!targets.is_array()) return true;
    return std::any_of(targets.begin(), targets.end(), [&](const json& target) {
      return target.is_string() && view_draws_body(view, target.get_ref<const std::string&>());
    });
  }
  const json& faces = member_or_null(args, "faces");
  if (!faces.is_array() || faces.empty()) return true;
  if (!faces[0].is_string()) return false;
  const std::optional<doc::EntityId> face = doc::parse_entity_id(faces[0].get_ref<const std::string&>());
  if (!face || !face->owner) return false;
  return view_draws_body(view, doc::format_entity_id(doc::make_entity_id(doc::EntityKind::body, *face->owner)));
}

std::string feature_id(std::uint64_t number) {
  return doc::format_entity_id(doc::make_entity_id(doc::EntityKind::feature, number));
}

// A bore as one body's faces merge into it: the narrowest wall wins, the depth span grows.
struct Bore {
  ViewPoint at;
  double nearest = 0.0;
  double farthest = 0.0;
  double diameter = 0.0;
  std::string face;
};

bool near_in_paper(double ax, double ay, double bx, double by) {
  return std::fabs(ax - bx) <= same_place && std::fabs(ay - by) <= same_place;
}

void merge_body_bores(const doc::Body& body, const ViewBasis& basis, std::vector<Bore>& bores) {
  const std::vector<kernel::CylindricalFace> faces =
      body.representation == "brep" ? kernel::find_cylindrical_faces(body.brep_solid().shape)
                                    : std::vector<kernel::CylindricalFace>{};
  for (std::size_t i = 0; i < faces.size(); ++i) {
    const kernel::CylindricalFace& face = faces[i];
    if (!face.present || !face.bore || !(face.diameter > 0.0)) continue;
    const ViewPoint a = project_to_view(basis, face.axis_start.x, face.axis_start.y, face.axis_start.z);
    const ViewPoint b = project_to_view(basis, face.axis_end.x, face.axis_end.y, face.axis_end.z);
    // Only a bore the view looks straight down shows as a circle a chart can tag.
    if (!near_in_paper(a.u, a.v, b.u, b.v)) continue;
    const ViewPoint at = b.depth < a.depth ? b : a;
    const double nearest = std::min(a.depth, b.depth);
    const double farthest = std::max(a.depth, b.depth);
    auto same = std::find_if(bores.begin(), bores.end(),
                             [&](const Bore& bore) { return near_in_paper(bore.at.u, bore.at.v, at.u, at.v); });
    if (same == bores.end()) {
      bores.push_back({at, nearest, farthest, face.diameter, body.face_id(i)});
      continue;
    }
    if (face.diameter < same->diameter - same_place) {
      same->diameter = face.diameter;
      same->face = body.face_id(i);
    }
    if (same->at.depth > nearest) same->at = at;
    same->nearest = std::min(same->nearest, nearest);
    same->farthest = std::max(same->farthest, farthest);
  }
}

}  // namespace callouts_detail

using namespace callouts_detail;

bool is_hole_or_thread_feature(const doc::Feature& feature) {
  return feature.command == "feature.hole" || feature.command == "feature.thread";
}

std::optional<kernel::Face> find_face_surface(const FaceReader& faces, std::string_view id) {
  const std::optional<doc::EntityId> parsed = doc::parse_entity_id(id);
  if (!parsed || parsed->kind != doc::EntityKind::face || !parsed->owner || !faces.read) return std::nullopt;
  kernel::Face face;
  if (!faces.read(id, face)) return std::nullopt;
  return face;
}

std::string count_prefix(std::uint64_t count) { return count < 2 ? std::string() : std::to_string(count) + "X "; }

std::string callout_hole_words(const json& arguments, bool with_count) {
  std::string words = with_count ? count_prefix(count_of(member_or_null(arguments, "points"))) : std::string();
  words += "\u2300" + format_thousandths(number_or_zero(arguments, "diameter"));
  words += " \u21a7" + format_thousandths(std::fabs(number_or_zero(arguments, "depth")));
  const std::string head = text_or(arguments, "head", "none");
  if (head == "counterbore") {
    words += " \u2334\u2300" + format_thousandths(number_or_zero(arguments, "headDiameter")) + " \u21a7" +
             format_thousandths(number_or_zero(arguments, "headDepth"));
  } else if (head == "countersink") {
    words += " \u2335\u2300" + format_thousandths(number_or_zero(arguments, "headDiameter")) + " \u00d7 " +
             format_thousandths(number_or_zero(arguments, "headAngle")) + "\u00b0";
  }
  return words;
}

std::string callout_thread_words(const json& arguments, double diameter, bool with_count) {
  std::string words = with_count ? count_prefix(count_of(member_or_null(arguments, "faces"))) : std::string();
  words += "M" + format_thousandths(diameter) + "\u00d7" + format_thousandths(number_or_zero(arguments, "pitch"));
  if (text_or(arguments, "handedness", "right") == "left") words += "-LH";
  return words;
}

std::optional<Vec3> sketch_point_position(const doc::Document& document, std::string_view id) {
  const std::optional<doc::EntityId> parsed = doc::parse_entity_id(id);
  if (!parsed || parsed->kind != doc::EntityKind::sketch_curve || !parsed->owner) return std::nullopt;
  const sketch::Sketch* owner =
      document.find_sketch(doc::format_entity_id(doc::make_entity_id(doc::EntityKind::sketch, *parsed->owner)));
  if (owner == nullptr) return std::nullopt;
  const sketch::SketchCurve* curve = owner->find_curve(parsed->index);
  if (curve == nullptr || curve->kind != sketch::CurveKind::point || curve->params.size() < 2) return std::nullopt;
  const PlaneFrame& frame = owner->support.frame;
  return add3(frame.origin, add3(scale3(frame.x_axis, curve->params[0]), scale3(frame.y_axis, curve->params[1])));
}

CalloutReading derive_callout(const doc::Document& document, const FaceReader& faces, std::string_view id) {
  CalloutReading reading;
  const std::optional<doc::EntityId> parsed = doc::parse_entity_id(id);
  if (!parsed || parsed->kind != doc::EntityKind::feature || parsed->owner) return reading;
  const doc::Feature* feature = document.find_feature(parsed->index);
  if (feature == nullptr || !is_hole_or_thread_feature(*feature)) return reading;
  const json& args = feature->arguments;
  bool complete = true;
  if (feature->command == "feature.hole") {
    reading.subject = "hole";
    reading.text = callout_hole_words(args, true);
    reading.single_text = callout_hole_words(args, false);
    const json& points = member_or_null(args, "points");
    complete = points.is_array();
    for (std::size_t i = 0; complete && i < points.size(); ++i) {
      const std::optional<Vec3> at =
          points[i].is_string() ? sketch_point_position(document, points[i].get_ref<const std::string&>())
                                : std::nullopt;
      if (at) reading.points.push_back(*at);
      else complete = false;
    }
  } else {
    reading.subject = "thread";
    const json& threaded = member_or_null(args, "faces");
    complete = threaded.is_array();
    double diameter = 0.0;
    bool sized = false;
    for (std::size_t i = 0; complete && i < threaded.size(); ++i) {
      std::optional<kernel::Face> face =
          threaded[i].is_string() ? find_face_surface(faces, threaded[i].get_ref<const std::string&>())
                                  : std::nullopt;
      if (!face || face->surface != "cylinder") {
        complete = false;
        break;
      }
      if (!sized) {
        diameter = 2.0 * face->radius;
        sized = true;
      }
      reading.points.push_back(face->axis_point);
    }
    if (sized) {
      reading.text = callout_thread_words(args, diameter, true);
      reading.single_text = callout_thread_words(args, diameter, false);
    }
  }
  if (complete && !feature->suppressed) {
    reading.dangling = false;
    return reading;
  }
  reading.dangling = true;
  reading.points.clear();
  return reading;
}

std::vector<ViewHole> view_feature_holes(const doc::Document& document, const doc::View& view, const ViewBasis& basis,
                                         const FaceReader& faces) {
  std::vector<ViewHole> holes;
  for (const doc::Feature& feature : document.features()) {
    if (feature.suppressed || !is_hole_or_thread_feature(feature) || !view_draws_feature(view, feature)) continue;
    const std::string id = feature_id(feature.number);
    const CalloutReading reading = derive_callout(document, faces, id);
    if (reading.dangling) continue;
    for (const Vec3& point : reading.points) {
      const ViewPoint at = project_to_view(basis, point.x, point.y, point.z);
      holes.push_back({id, reading.subject, reading.text, reading.single_text, at.u, at.v, at.depth, {}});
    }
  }
  return holes;
}

json view_holes_json(const doc::Document& document, const doc::View& view, const ViewBasis& basis,
                     const FaceReader& faces) {
  json list = json::array();
  for (const ViewHole& hole : view_feature_holes(document, view, basis, faces)) {
    list.push_back({{"feature", hole.feature},
                    {"subject", hole.subject},
                    {"text", hole.text},
                    {"x", hole.x},
                    {"y", hole.y},
                    {"depth", hole.depth}});
  }
  return list;
}

std::vector<ViewHole> view_holes_with_bores(const doc::Document& document, const doc::View& view,
                                            const ViewBasis& basis, const FaceReader& faces) {
  std::vector<ViewHole> holes = view_feature_holes(document, view, basis, faces);
  const std::size_t drilled = holes.size();
  for (const doc::Body* body : view_source_bodies(document, view)) {
    std::vector<Bore> bores;
    merge_body_bores(*body, basis, bores);
    for (const Bore& bore : bores) {
      const bool covered = std::any_of(holes.begin(), holes.begin() + static_cast<std::ptrdiff_t>(drilled),
                                       [&](const ViewHole& hole) {
                                         return near_in_paper(hole.x, hole.y, bore.at.u, bore.at.v);
                                       });
      if (covered) continue;
      const std::string words =
          "\u2300" + format_thousandths(bore.diameter) + " \u21a7" + format_thousandths(bore.farthest - bore.nearest);
      holes.push_back({{}, "bore", words, words, bore.at.u, bore.at.v, bore.at.depth, bore.face});
    }
  }
  return holes;
}

}  // namespace kelvo::drawing
