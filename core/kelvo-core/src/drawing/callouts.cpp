#include "drawing/callouts.hpp"

#include <algorithm>
#include <cmath>

#include "callout_words.hpp"
#include "document/drawing_steps.hpp"
#include "drawing/sheet_tables.hpp"
#include "kelvo/entity_id.hpp"
#include "kernel/cylindrical_faces.hpp"
#include "feature/hole_facts.hpp"

namespace kelvo::drawing {
namespace callouts_detail {

// Two landings closer than this in both paper axes are one hole.
constexpr double same_place = 0.001;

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

constexpr double radians_per_degree = 0.017453292519943295;

// A bore as one body's faces merge into it: the narrowest wall wins, the depth span grows, and the
// walls reaching its two ends are kept to ask whether it opens at both.
struct BoreEnd {
  std::uint64_t wall = 0;  // in the body's face order
  bool at_axis_end = false;  // the end of the wall's own axis that the bore ends at
};
struct Bore {
  ViewPoint at;
  double nearest = 0.0;
  double farthest = 0.0;
  double diameter = 0.0;
  std::string face;
  BoreEnd near;
  BoreEnd far;
};

bool near_in_paper(double ax, double ay, double bx, double by) {
  return std::fabs(ax - bx) <= same_place && std::fabs(ay - by) <= same_place;
}

void merge_body_bores(const std::vector<kernel::CylindricalFace>& faces, const doc::Body& body, const ViewBasis& basis,
                      std::vector<Bore>& bores) {
  for (std::size_t i = 0; i < faces.size(); ++i) {
    const kernel::CylindricalFace& face = faces[i];
    if (!face.present || !face.bore || !(face.diameter > 0.0)) continue;
    const ViewPoint a = project_to_view(basis, face.axis_start.x, face.axis_start.y, face.axis_start.z);
    const ViewPoint b = project_to_view(basis, face.axis_end.x, face.axis_end.y, face.axis_end.z);
    // Only a bore the view looks straight down shows as a circle a chart can tag.
    if (!near_in_paper(a.u, a.v, b.u, b.v)) continue;
    const bool end_nearer = b.depth < a.depth;
    const ViewPoint at = end_nearer ? b : a;
    const double nearest = std::min(a.depth, b.depth);
    const double farthest = std::max(a.depth, b.depth);
    const BoreEnd near{i, end_nearer};
    const BoreEnd far{i, !end_nearer};
    auto same = std::find_if(bores.begin(), bores.end(),
                             [&](const Bore& bore) { return near_in_paper(bore.at.u, bore.at.v, at.u, at.v); });
    if (same == bores.end()) {
      bores.push_back({at, nearest, farthest, face.diameter, body.face_id(i), near, far});
      continue;
    }
    if (face.diameter < same->diameter - same_place) {
      same->diameter = face.diameter;
      same->face = body.face_id(i);
    }
    if (same->at.depth > nearest) same->at = at;
    if (nearest < same->nearest) same->near = near;
    if (farthest > same->farthest) same->far = far;
    same->nearest = std::min(same->nearest, nearest);
    same->farthest = std::max(same->farthest, farthest);
  }
}

bool opens(const kernel::WallEnds& ends, bool at_axis_end) {
  return (at_axis_end ? ends.end : ends.start) == kernel::WallEnd::open;
}

// "THRU" where the hole leaves the material on the far side, else its depth.
std::string depth_words(bool through, double depth) {
  return through ? std::string(" THRU") : " \u21a7" + format_thousandths(depth);
}

// A counterbore's or a countersink's own words: "⌴⌀11 ↧6.5", "⌵⌀12.4 × 90°".
std::string head_words(const feature::HoleForm& form) {
  if (form.head == feature::HoleHead::counterbore) {
    return "\u2334\u2300" + format_thousandths(form.head_diameter) + " \u21a7" + format_thousandths(form.head_depth);
  }
  return "\u2335\u2300" + format_thousandths(form.head_diameter) + " \u00d7 " +
         format_thousandths(form.head_angle / radians_per_degree) + "\u00b0";
}

// What a chart row of one drilled hole says: its drill and head, then its thread when it is tapped.
std::string chart_hole_words(const feature::HoleRecord& record, const feature::BodyHole& hole) {
  std::string words = callout_hole_words(record, hole.through, 1);
  if (hole.thread) words += " " + callout_thread_words(hole.thread->size, 1);
  return words;
}

HoleOpening opening_of(const feature::BodyHole& hole) {
  const feature::HoleForm& form = hole.measured;
  const double head = form.head == feature::HoleHead::none ? 0.0 : form.head_diameter;
  return {hole.direction, std::max(form.diameter, head) / 2.0, false};
}

// A tapped bore no hole feature drilled: its wall, then its thread.
std::string chart_wall_words(const feature::ThreadedWall& wall) {
  return "\u2300" + format_thousandths(wall.diameter) + depth_words(wall.through, wall.depth) + " " +
         callout_thread_words(wall.size, 1);
}

}  // namespace callouts_detail

using namespace callouts_detail;

bool is_hole_or_thread_feature(const doc::Feature& feature) {
  return feature::hole_feature_kind(feature) != feature::HoleFeatureKind::none;
}

std::optional<kernel::Face> find_face_surface(const FaceReader& faces, std::string_view id) {
  const std::optional<doc::EntityId> parsed = doc::parse_entity_id(id);
  if (!parsed || parsed->kind != doc::EntityKind::face || !parsed->owner || !faces.read) return std::nullopt;
  kernel::Face face;
  if (!faces.read(id, face)) return std::nullopt;
  return face;
}

std::string count_prefix(std::uint64_t count) { return count < 2 ? std::string() : std::to_string(count) + "X "; }

std::string callout_hole_words(const feature::HoleRecord& hole, bool through, std::uint64_t count) {
  const feature::HoleForm& form = hole.form;
  std::string words = count_prefix(count);
  words += "\u2300" + format_thousandths(form.diameter) + depth_words(through, form.depth);
  if (form.head != feature::HoleHead::none) words += " " + head_words(form);
  return words;
}

std::string callout_thread_words(const feature::ThreadSize& size, std::uint64_t count) {
  std::string words = count_prefix(count);
  words += size.unified.empty() ? "M" + format_thousandths(size.nominal) + "\u00d7" + format_thousandths(size.pitch)
                                : size.unified;
  if (size.left_handed) words += "-LH";
  return words;
}

std::string callout_tapped_words(const TappedHole& hole, std::uint64_t count, CalloutStyle style) {
  std::string words = callout_thread_words(hole.size, count) + depth_words(hole.through, hole.depth);
  // A through hole's drill is the thread's own tap drill, which ISO leaves to the shop.
  if (style == CalloutStyle::asme || !hole.through) {
    words += "\n\u2300" + format_thousandths(hole.drill) + depth_words(hole.through, hole.depth);
  }
  if (hole.head && hole.head->head != feature::HoleHead::none) words += "\n" + head_words(*hole.head);
  return words;
}

ViewBodyHoles view_body_holes(const doc::Document& document, const doc::View& view) {
  ViewBodyHoles held{feature::HoleFeatureRecords(document), {}, {}};
  for (const doc::Body* body : view_source_bodies(document, view)) {
    feature::BodyHoleFacts facts = feature::body_hole_facts(document, held.records, *body);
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

CalloutStyle callout_style(const doc::Document& document, const doc::View& view) {
  const doc::Drawing* drawing = doc::find_drawing_of_view(document, doc::number_of(view));
  return drawing != nullptr && drawing->standard == doc::DraftingStandard::asme ? CalloutStyle::asme
                                                                                 : CalloutStyle::iso;
}

CalloutReading derive_callout(const doc::View& view, const ViewBodyHoles& held, const FaceReader& faces,
                              doc::FeatureNumber number, CalloutStyle style) {
  CalloutReading reading;
  if (number.value == 0) return reading;
  // The words of `count` tapped holes of one size, every one through or not.
  const auto tapped_words = [&](const TappedHole& tapped, std::uint64_t count) {
    reading.text = callout_tapped_words(tapped, count, style);
    reading.single_text = callout_tapped_words(tapped, 1, style);
  };
  if (const feature::HoleRecord* hole = held.records.hole(number.value)) {
    // The holes are counted and placed where the drawn bodies hold them now; the words stay the
    // feature's own, so editing the feature edits the print, but for THRU and the thread, which
    // only the body can tell: every hole stated must leave it on the far side, and carry one
    // thread for the callout to name it.
    reading.subject = "hole";
    bool through = false;
    std::optional<feature::ThreadSize> size;
    bool one_thread = true;
    for (const feature::BodyHole& held_hole : held.holes) {
      if (held_hole.feature != hole->feature) continue;
      const bool first = reading.points.empty();
      through = first ? held_hole.through : through && held_hole.through;
      if (first && held_hole.thread) size = held_hole.thread->size;
      one_thread = one_thread && held_hole.thread && size && held_hole.thread->size == *size;
      reading.points.push_back(held_hole.entry);
      reading.openings.push_back(opening_of(held_hole));
    }
    if (!reading.points.empty() && one_thread && size) {
      tapped_words({*size, hole->form.diameter, hole->form.depth, through, hole->form}, reading.points.size());
    } else {
      // None held (suppressed, cut away, or not on a drawn body): the words still say what the
      // feature drilled.
      reading.text = callout_hole_words(*hole, through, reading.points.empty() ? hole->points : reading.points.size());
      reading.single_text = callout_hole_words(*hole, through, 1);
    }
    reading.dangling = hole->suppressed || reading.points.empty();
  } else if (const feature::ThreadRecord* thread = held.records.thread(number.value)) {
    reading.subject = "thread";
    std::optional<feature::ThreadSize> size;
    std::optional<TappedHole> tapped;
    for (const feature::BodyHole& held_hole : held.holes) {
      if (!held_hole.thread || held_hole.thread->feature != thread->feature) continue;
      if (!size) size = held_hole.thread->size;
      if (const feature::HoleRecord* drilled = held.records.hole(held_hole.feature); drilled && !tapped) {
        tapped = TappedHole{*size, drilled->form.diameter, drilled->form.depth, true, drilled->form};
      }
      if (tapped) tapped->through = tapped->through && held_hole.through;
      reading.points.push_back(held_hole.entry);
      reading.openings.push_back(opening_of(held_hole));
    }
    // A thread cut on a wall no hole feature drilled (a shaft, a bored boss) is on the walls the
    // drawn bodies hold that are its faces or copies of them, face by face as it names them; a
    // face with none there is read as it measures now, when its body is drawn, and named by the
    // diameter it measures, as a boss's thread is. Those points lie on the wall's axis, midway.
    const bool on_holes = !reading.points.empty();
    bool readable = on_holes || thread->lists_faces;
    for (std::size_t i = 0; !on_holes && readable && i < thread->faces.size(); ++i) {
      bool carried = false;
      for (const feature::ThreadedWall& wall : held.threaded_walls) {
        if (wall.thread != thread->feature || wall.named != i) continue;
        if (!size) size = wall.size;
        if (wall.internal && !tapped) tapped = TappedHole{wall.size, wall.diameter, wall.depth, true, std::nullopt};
        if (tapped && wall.internal) tapped->through = tapped->through && wall.through;
        reading.points.push_back(wall.axis_point);
        reading.openings.push_back({wall.axis, wall.diameter / 2.0, true});
        carried = true;
      }
      if (carried) continue;
      const std::string& face_id = thread->faces[i];
      const std::optional<std::uint64_t> owner = face_owner(face_id);
      if (owner && !view_draws_body(view, *owner)) continue;
      const std::optional<kernel::Face> face = find_face_surface(faces, face_id);
      readable = face && face->surface == "cylinder";
      if (!readable) break;
      if (!size) size = feature::thread_size(2.0 * face->radius, thread->pitch, thread->left_handed, false);
      reading.points.push_back(face->axis_point);
      reading.openings.push_back({face->axis, face->radius, true});
    }
    if (!readable) {
      reading.points.clear();
      reading.openings.clear();
    }
    if (tapped && size && !reading.points.empty()) {
      tapped->size = *size;
      tapped_words(*tapped, reading.points.size());
    } else if (size) {
      reading.text = callout_thread_words(*size, reading.points.size());
      reading.single_text = callout_thread_words(*size, 1);
    }
    reading.dangling = thread->suppressed || reading.points.empty();
  }
  if (reading.dangling) {
    reading.points.clear();
    reading.openings.clear();
  }
  return reading;
}

std::vector<ViewHole> view_feature_holes(const doc::Document& document, const doc::View& view, const ViewBasis& basis,
                                         const FaceReader& faces, const ViewBodyHoles& held) {
  std::vector<ViewHole> holes;
  const CalloutStyle style = callout_style(document, view);
  for (const doc::Feature& feature : document.features()) {
    if (feature.suppressed || !is_hole_or_thread_feature(feature)) continue;
    const std::string id = feature_id(feature.number);
    const CalloutReading reading = derive_callout(view, held, faces, doc::FeatureNumber{feature.number}, style);
    if (reading.dangling) continue;
    for (const Vec3& point : reading.points) {
      const ViewPoint at = project_to_view(basis, point.x, point.y, point.z);
      holes.push_back({id, reading.subject, reading.text, reading.single_text, at.u, at.v, at.depth, {}});
    }
  }
  return holes;
}

std::vector<ViewHole> view_holes_with_bores(const doc::Document& document, const doc::View& view,
                                            const ViewBasis& basis, const ViewBodyHoles& held) {
  // One row per hole: a tapped hole's thread is in its hole's row, and a thread on a boss is no
  // hole. Feature by feature in timeline order, then the bores.
  std::vector<ViewHole> holes;
  const auto add = [&](std::string subject, std::uint64_t feature, std::string words, const Vec3& p) {
    const ViewPoint at = project_to_view(basis, p.x, p.y, p.z);
    holes.push_back({feature_id(feature), std::move(subject), words, words, at.u, at.v, at.depth, {}});
  };
  for (const doc::Feature& feature : document.features()) {
    if (feature.suppressed) continue;
    if (const feature::HoleRecord* record = held.records.hole(feature.number)) {
      for (const feature::BodyHole& hole : held.holes) {
        if (hole.feature == feature.number) add("hole", feature.number, chart_hole_words(*record, hole), hole.entry);
      }
    } else if (held.records.thread(feature.number)) {
      for (const feature::ThreadedWall& wall : held.threaded_walls) {
        if (wall.thread == feature.number && wall.internal) {
          add("thread", feature.number, chart_wall_words(wall), wall.axis_point);
        }
      }
    }
  }
  const std::size_t drilled = holes.size();
  for (const doc::Body* body : view_source_bodies(document, view)) {
    if (body->representation != "brep") continue;
    const kernel::Shape& shape = body->brep_solid().shape;
    std::vector<Bore> bores;
    merge_body_bores(kernel::find_cylindrical_faces(shape), *body, basis, bores);
    std::erase_if(bores, [&](const Bore& bore) {
      return std::any_of(holes.begin(), holes.begin() + static_cast<std::ptrdiff_t>(drilled), [&](const ViewHole& hole) {
        return near_in_paper(hole.x, hole.y, bore.at.u, bore.at.v);
      });
    });
    std::vector<std::uint64_t> walls;
    for (const Bore& bore : bores) {
      walls.push_back(bore.near.wall);
      walls.push_back(bore.far.wall);
    }
    const std::vector<kernel::WallEnds> ends = kernel::wall_ends(shape, walls);
    for (std::size_t i = 0; i < bores.size(); ++i) {
      const Bore& bore = bores[i];
      const bool through = opens(ends[2 * i], bore.near.at_axis_end) && opens(ends[2 * i + 1], bore.far.at_axis_end);
      const std::string words =
          "\u2300" + format_thousandths(bore.diameter) + depth_words(through, bore.farthest - bore.nearest);
      holes.push_back({{}, "bore", words, words, bore.at.u, bore.at.v, bore.at.depth, bore.face});
    }
  }
  return holes;
}

}  // namespace kelvo::drawing
