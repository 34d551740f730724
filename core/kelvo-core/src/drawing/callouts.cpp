#include "drawing/callouts.hpp"

#include <algorithm>
#include <cmath>

#include "argument_members.hpp"
#include "callout_words.hpp"
#include "document/recipe_json.hpp"
#include "drawing/sheet_tables.hpp"
#include "kelvo/entity_id.hpp"
#include "kernel/cylindrical_faces.hpp"
#include "feature/hole_facts.hpp"

namespace kelvo::drawing {
namespace callouts_detail {

// Two landings closer than this in both paper axes are one hole.
constexpr double same_place = 0.001;

std::string text_or(const json& object, const char* key, std::string fallback) {
  const json& value = member_or_null(object, key);
  return value.is_string() ? value.get<std::string>() : std::move(fallback);
}

bool view_draws_body(const doc::View& view, std::uint64_t body) {
  return view.bodies.empty() || std::any_of(view.bodies.begin(), view.bodies.end(),
                                            [body](doc::BodyNumber drawn) { return drawn.value == body; });
}

// The body a face id "fc:<body>.<n>" belongs to, when it reads as one.
std::optional<std::uint64_t> face_owner(std::string_view id) {
  const std::optional<doc::EntityId> face = doc::parse_entity_id(id);
  if (!face || face->kind != doc::EntityKind::face || !face->owner) return std::nullopt;
  return *face->owner;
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

std::string callout_hole_words(const json& arguments, std::uint64_t count) {
  std::string words = count_prefix(count);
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

std::string callout_thread_words(const json& arguments, double diameter, std::uint64_t count) {
  std::string words = count_prefix(count);
  words += "M" + format_thousandths(diameter) + "\u00d7" + format_thousandths(number_or_zero(arguments, "pitch"));
  if (text_or(arguments, "handedness", "right") == "left") words += "-LH";
  return words;
}

ViewBodyHoles view_body_holes(const doc::Document& document, const doc::View& view) {
  ViewBodyHoles held;
  for (const doc::Body* body : view_source_bodies(document, view)) {
    feature::BodyHoleFacts facts = feature::body_hole_facts(document, *body);
    held.holes.insert(held.holes.end(), std::make_move_iterator(facts.holes.begin()),
                      std::make_move_iterator(facts.holes.end()));
    held.threaded_walls.insert(held.threaded_walls.end(), std::make_move_iterator(facts.threaded_walls.begin()),
                               std::make_move_iterator(facts.threaded_walls.end()));
  }
  return held;
}

const ViewBodyHoles& HeldHoles::get() {
  if (!held_) held_ = view_body_holes(document_, view_);
  return *held_;
}

CalloutReading derive_callout(const doc::Document& document, const doc::View& view, const ViewBodyHoles& held,
                              const FaceReader& faces, std::string_view id) {
  CalloutReading reading;
  const std::optional<doc::EntityId> parsed = doc::parse_entity_id(id);
  if (!parsed || parsed->kind != doc::EntityKind::feature || parsed->owner) return reading;
  const doc::Feature* feature = document.find_feature(parsed->index);
  if (feature == nullptr || !is_hole_or_thread_feature(*feature)) return reading;
  const json& args = doc::recorded_json(feature->arguments);
  if (feature->command == "feature.hole") {
    // The holes are counted and placed where the drawn bodies hold them now; the words stay the
    // feature's own, so editing the feature edits the print.
    reading.subject = "hole";
    for (const feature::BodyHole& hole : held.holes) {
      if (hole.feature == feature->number) reading.points.push_back(hole.entry);
    }
    // None held (suppressed, cut away, or not on a drawn body): the words still say what the
    // feature drilled.
    const json& drilled = member_or_null(args, "points");
    const std::uint64_t recorded = drilled.is_array() ? drilled.size() : 1;
    reading.text = callout_hole_words(args, reading.points.empty() ? recorded : reading.points.size());
    reading.single_text = callout_hole_words(args, 1);
  } else {
    reading.subject = "thread";
    double diameter = 0.0;
    for (const feature::BodyHole& hole : held.holes) {
      if (!hole.thread || hole.thread->feature != feature->number) continue;
      if (reading.points.empty()) diameter = hole.thread->diameter;
      reading.points.push_back(hole.entry);
    }
    // A thread cut on a wall no hole feature drilled (a shaft, a bored boss) is on the walls the
    // drawn bodies hold that are its faces or copies of them, face by face as it names them; a
    // face with none there is read as it measures now, when its body is drawn.
    const json& threaded = member_or_null(args, "faces");
    const bool on_holes = !reading.points.empty();
    bool readable = on_holes || threaded.is_array();
    for (std::size_t i = 0; !on_holes && readable && i < threaded.size(); ++i) {
      bool carried = false;
      for (const feature::ThreadedWall& wall : held.threaded_walls) {
        if (wall.thread != feature->number || wall.named != i) continue;
        if (reading.points.empty()) diameter = wall.diameter;
        reading.points.push_back(wall.axis_point);
        carried = true;
      }
      if (carried) continue;
      const std::string* face_id = threaded[i].is_string() ? &threaded[i].get_ref<const std::string&>() : nullptr;
      const std::optional<std::uint64_t> owner = face_id ? face_owner(*face_id) : std::nullopt;
      if (owner && !view_draws_body(view, *owner)) continue;
      const std::optional<kernel::Face> face = face_id ? find_face_surface(faces, *face_id) : std::nullopt;
      readable = face && face->surface == "cylinder";
      if (!readable) break;
      if (reading.points.empty()) diameter = 2.0 * face->radius;
      reading.points.push_back(face->axis_point);
    }
    if (!readable) reading.points.clear();
    if (!reading.points.empty() || diameter > 0.0) {
      reading.text = callout_thread_words(args, diameter, reading.points.size());
      reading.single_text = callout_thread_words(args, diameter, 1);
    }
  }
  reading.dangling = feature->suppressed || reading.points.empty();
  if (reading.dangling) reading.points.clear();
  return reading;
}

std::vector<ViewHole> view_feature_holes(const doc::Document& document, const doc::View& view, const ViewBasis& basis,
                                         const FaceReader& faces, const ViewBodyHoles& held) {
  std::vector<ViewHole> holes;
  for (const doc::Feature& feature : document.features()) {
    if (feature.suppressed || !is_hole_or_thread_feature(feature)) continue;
    const std::string id = feature_id(feature.number);
    const CalloutReading reading = derive_callout(document, view, held, faces, id);
    if (reading.dangling) continue;
    for (const Vec3& point : reading.points) {
      const ViewPoint at = project_to_view(basis, point.x, point.y, point.z);
      holes.push_back({id, reading.subject, reading.text, reading.single_text, at.u, at.v, at.depth, {}});
    }
  }
  return holes;
}

std::vector<ViewHole> view_holes_with_bores(const doc::Document& document, const doc::View& view,
                                            const ViewBasis& basis, const FaceReader& faces,
                                            const ViewBodyHoles& held) {
  std::vector<ViewHole> holes = view_feature_holes(document, view, basis, faces, held);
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
