#include "feature/hole_facts.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "document/document.hpp"
#include "document/naming.hpp"
#include "document/reference_keys.hpp"
#include "kelvo/entity_id.hpp"
#include "kelvo/hole.hpp"
#include "kernel/cylindrical_faces.hpp"
#include "kernel/face_kinds.hpp"
#include "kernel/solid.hpp"
#include "kernel/thread.hpp"

namespace kelvo::feature {
namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;
// Two walls of one hole share their axis to this much; copies of a hole lie farther apart.
constexpr double kSameAxis = 1e-4;
// Pieces of one wall that end this close along its axis, in mm, end together.
constexpr double kSameEnd = 1e-6;
// A name is traced back through at most this many earlier names.
constexpr int kDeepestTrace = 256;
// A wall is a standard's tap drill within this much, in mm; the drills of a series lie much farther
// apart. Pitches are kept to the sixth decimal.
constexpr double kSameDrill = 1e-3;
constexpr double kSamePitch = 1e-5;
// How far a drill of the series may lie from a metric thread's size less its pitch, in mm; sizes
// of one pitch lie at least a tenth apart.
constexpr double kSeriesDrill = 0.06;
// The standard whose threads are named by their numbers, "M6×1"; the rest by their own names.
constexpr std::string_view kMetricStandard = "iso_metric";
// The seeds a modelled thread gives the faces of its groove.
constexpr std::string_view kThreadFlank = "thread:flank";
constexpr std::string_view kThreadRoot = "thread:root";

// The walls a hole leaves that say where it is and how it ends; its rim says nothing more. A floor
// or a drill point the body still holds closes the hole: one drilled through left neither.
enum class Role { shank, bore, sink, point, floor };

struct HoleOrigin {
  std::uint64_t feature = 0;
  std::uint64_t point = 0;
  Role role = Role::shank;
};

std::optional<Role> role_of(std::string_view seed) {
  if (seed == "hole:shank") return Role::shank;
  if (seed == "hole:bore") return Role::bore;
  if (seed == "hole:sink") return Role::sink;
  if (seed == "hole:point") return Role::point;
  if (seed == "hole:floor") return Role::floor;
  return std::nullopt;
}

std::optional<std::uint64_t> digits(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// The numbers after "/f@" of a name, up to its seeds or its counter.
std::vector<std::uint64_t> name_origins(std::string_view name) {
  std::vector<std::uint64_t> numbers;
  const std::size_t at = name.find("/f@");
  if (at == std::string_view::npos) return numbers;
  std::string_view rest = name.substr(at + 3);
  rest = rest.substr(0, std::min(rest.find('['), rest.find('#')));
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    if (const std::optional<std::uint64_t> number = digits(rest.substr(0, comma))) numbers.push_back(*number);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return numbers;
}

// Follows one face's durable name back to the feature that made it, through the names it was
// given since: earlier numbers of its own body and faces of other bodies it was copied from.
class OriginTrace {
public:
  OriginTrace(const doc::Document& document, const HoleFeatureRecords& records)
      : document_(document), records_(records) {}

  // The hole feature that drilled the face, with every face id the trace passed.
  std::optional<HoleOrigin> trace(const doc::Body& body, std::uint64_t number, std::set<std::string>& passed) {
    visited_.clear();
    return step(body, number, passed, 0, [this](std::string_view, const doc::FaceKeyParts& parts) {
      std::optional<Role> role;
      std::optional<std::uint64_t> point;
      for (const std::string& seed : parts.seeds) {
        if (!role) role = role_of(seed);
        if (seed.starts_with("point:")) point = digits(std::string_view(seed).substr(6));
      }
      const std::uint64_t feature = role && point ? doc::parse_feature_id(parts.head) : 0;
      return feature && records_.hole(feature) ? std::optional<HoleOrigin>(HoleOrigin{feature, *point, *role})
                                               : std::nullopt;
    });
  }

  // Whether the face is a flank or the root of a modelled thread's groove. The groove's flat ends
  // are not: the faces they lie in close over them once the flanks and the root are taken out.
  bool from_groove(const doc::Body& body, std::uint64_t number) {
    visited_.clear();
    std::set<std::string> passed;
    return step(body, number, passed, 0, [this](std::string_view, const doc::FaceKeyParts& parts) {
      const ThreadRecord* thread = records_.thread(doc::parse_feature_id(parts.head));
      const bool cut = thread && thread->modeled && !thread->suppressed &&
                       std::any_of(parts.seeds.begin(), parts.seeds.end(), [](const std::string& seed) {
                         return seed == kThreadFlank || seed == kThreadRoot;
                       });
      return cut ? std::optional<std::uint64_t>(thread->feature) : std::nullopt;
    }).has_value();
  }

private:
  // The first answer `match` gives, asked of the face's name and then of each name it came from.
  template <typename Match>
  auto step(const doc::Body& body, std::uint64_t number, std::set<std::string>& passed, int depth, const Match& match)
      -> decltype(match(std::string_view(), doc::FaceKeyParts())) {
    if (depth > kDeepestTrace || number >= body.face_table.entries.size()) return std::nullopt;
    if (!visited_.insert({body.number, number}).second) return std::nullopt;
    // The ids passed are asked only for the threads that name them.
    if (!records_.threads().empty()) {
      passed.insert(doc::format_entity_id(doc::make_sub_entity_id(doc::EntityKind::face, body.number, number)));
    }
    const std::string name = naming::name_text(body.face_table.entries[number]);
    const doc::FaceKeyParts parts = doc::parse_face_key(name);
    if (auto found = match(name, parts)) return found;
    for (const std::uint64_t origin : name_origins(name)) {
      if (auto found = step(body, origin, passed, depth + 1, match)) return found;
    }
    if (const auto copied = body.face_copies.find(number); copied != body.face_copies.end()) {
      if (const doc::Body* source = document_.find(doc::BodyNumber{copied->second.body})) {
        if (auto found = step(*source, copied->second.face, passed, depth + 1, match)) return found;
      }
    }
    for (const std::string& seed : parts.seeds) {
      const std::optional<doc::EntityId> id = doc::parse_entity_id(seed);
      if (!id || id->kind != doc::EntityKind::face || !id->owner) continue;
      const doc::Body* source = document_.find(doc::BodyNumber{*id->owner});
      if (!source) continue;
      if (auto found = step(*source, id->index, passed, depth + 1, match)) return found;
    }
    return std::nullopt;
  }

  const doc::Document& document_;
  const HoleFeatureRecords& records_;
  std::set<std::pair<std::uint64_t, std::uint64_t>> visited_;
};

struct Wall {
  std::uint64_t index = 0;  // in the body's face order
  Role role = Role::shank;
  kernel::FaceKind kind;
  kernel::CylindricalFace cylinder;
  double centre = 0.0;  // a cone's centroid along its hole's axis
};

// One hole gathered from its walls: all of one feature and point, on one axis line.
struct Gathered {
  HoleOrigin origin;
  Vec3 axis_point;
  Vec3 axis;
  std::vector<Wall> walls;
  std::set<std::string> passed;  // every face id its walls were traced through
};

bool on_axis(const Gathered& hole, const kernel::FaceKind& kind) {
  if (!kind.has_axis) return false;
  if (std::abs(std::abs(dot3(hole.axis, kind.axis_direction)) - 1.0) > kSameAxis) return false;
  const Vec3 apart = sub3(kind.axis_origin, hole.axis_point);
  const Vec3 across = sub3(apart, scale3(hole.axis, dot3(apart, hole.axis)));
  return std::sqrt(dot3(across, across)) <= kSameAxis * std::max(1.0, std::sqrt(dot3(apart, apart)));
}

// Where the hole's walls reach along its axis, measured from `axis_point` along `axis`.
std::pair<double, double> axial_span(const Gathered& hole, const Wall& wall) {
  const double a = dot3(sub3(wall.cylinder.axis_start, hole.axis_point), hole.axis);
  const double b = dot3(sub3(wall.cylinder.axis_end, hole.axis_point), hole.axis);
  return {std::min(a, b), std::max(a, b)};
}

std::optional<BodyHole> measure(const HoleFeatureRecords& records, const Gathered& hole, const RigidMotion& placement) {
  const HoleRecord* recorded = records.hole(hole.origin.feature);
  if (!recorded) return std::nullopt;
  BodyHole made;
  made.feature = hole.origin.feature;
  made.point = hole.origin.point;
  made.recorded = recorded->form;
  const Wall* bore = nullptr;
  const Wall* sink = nullptr;
  const Wall* tip = nullptr;
  const Wall* drilled = nullptr;  // a shank wall
  double shank_low = 0.0, shank_high = 0.0, shank_diameter = 0.0;
  bool shank = false;
  bool floored = false;
  for (const Wall& wall : hole.walls) {
    made.faces.push_back(wall.index);
    switch (wall.role) {
      case Role::shank: {
        if (!wall.cylinder.present && !wall.cylinder.piece) break;
        const auto [low, high] = axial_span(hole, wall);
        shank_low = shank ? std::min(shank_low, low) : low;
        shank_high = shank ? std::max(shank_high, high) : high;
        shank_diameter = shank ? std::min(shank_diameter, wall.cylinder.diameter) : wall.cylinder.diameter;
        shank = true;
        drilled = drilled ? drilled : &wall;
        break;
      }
      case Role::bore: bore = wall.cylinder.present ? &wall : bore; break;
      case Role::sink: sink = &wall; break;
      case Role::point: tip = &wall; break;
      case Role::floor: floored = true; break;
    }
  }
  if (!shank) return std::nullopt;
  // Which end opens: the head's, else the end away from the drill point, else the end the drill
  // went in at, which the wall's own axis still points from: the hole is turned about the axis it
  // was drilled along, and every later motion turns that axis with the body. A cone sits past one
  // end of the shank.
  double along = 1.0;
  const double middle = (shank_low + shank_high) / 2.0;
  if (bore) {
    const auto [low, high] = axial_span(hole, *bore);
    along = low + high < 2.0 * middle ? 1.0 : -1.0;
  } else if (sink) {
    along = sink->centre < middle ? 1.0 : -1.0;
  } else if (tip) {
    along = tip->centre > middle ? 1.0 : -1.0;
  } else if (drilled) {
    along = dot3(drilled->kind.axis_direction, hole.axis) < 0.0 ? -1.0 : 1.0;
  }
  made.measured.diameter = shank_diameter;
  const double wall_start = along > 0.0 ? shank_low : shank_high;
  double entry = wall_start;  // along the axis, from axis_point
  const double bottom = along > 0.0 ? shank_high : shank_low;
  if (bore) {
    const auto [low, high] = axial_span(hole, *bore);
    made.measured.head = HoleHead::counterbore;
    made.measured.head_diameter = bore->cylinder.diameter;
    entry = along > 0.0 ? low : high;
    made.measured.head_depth = std::abs((along > 0.0 ? high : low) - entry);
  } else if (sink && sink->kind.half_angle > 0.0) {
    made.measured.head = HoleHead::countersink;
    made.measured.head_diameter = 2.0 * sink->kind.largest_radius;
    made.measured.head_angle = 2.0 * sink->kind.half_angle * kRadiansPerDegree;
    const double height = (sink->kind.largest_radius - sink->kind.radius) / std::tan(sink->kind.half_angle * kRadiansPerDegree);
    entry -= along * height;
  }
  if (tip) made.measured.tip_angle = 2.0 * tip->kind.half_angle * kRadiansPerDegree;
  made.measured.depth = std::abs(bottom - entry);
  made.wall_from = std::abs(wall_start - entry);
  // The tool's floor and drill point lie past the far end of the wall: a hole drilled through
  // leaves neither in the body, however the wall itself ends (in pieces, under a modelled thread).
  made.through = !floored && !tip;
  const Vec3 axis = scale3(hole.axis, along);
  made.entry = RigidMotion::apply(placement, add3(hole.axis_point, scale3(hole.axis, entry)));
  const Vec3 moved_tip = RigidMotion::apply(placement, add3(hole.axis_point, axis));
  made.direction = unit_vector_or_zero(sub3(moved_tip, RigidMotion::apply(placement, hole.axis_point)));
  return made;
}

std::optional<HoleThread> thread_of(const HoleFeatureRecords& records, const Gathered& hole, double diameter) {
  for (const ThreadRecord& thread : records.threads()) {
    if (thread.suppressed) continue;
    const bool names_wall = std::any_of(thread.faces.begin(), thread.faces.end(),
                                        [&](const std::string& face) { return hole.passed.contains(face); });
    if (!names_wall) continue;
    return HoleThread{thread.feature, diameter, thread_size(diameter, thread.pitch, thread.left_handed, true)};
  }
  return std::nullopt;
}

// A cylinder no hole feature made, with every face id its name was traced through.
struct PlainWall {
  std::uint64_t index = 0;  // in the body's face order
  std::set<std::string> passed;
};

// The walls among `plain` that a thread names or was copied from one it names: the first thread in
// the timeline that reaches a wall threads it, as a hole's wall takes the first. `ends` gets both
// wall found, in order, to be asked whether it is a bore open at both ends.
std::vector<ThreadedWall> threaded_walls(const HoleFeatureRecords& records, const doc::Body& body,
                                         const kernel::Shape& shape, const std::vector<PlainWall>& plain,
                                         const RigidMotion& placement, std::vector<std::uint64_t>& ends) {
  std::vector<ThreadedWall> walls;
  if (plain.empty()) return walls;
  const std::vector<kernel::CylindricalFace> cylinders = kernel::find_cylindrical_faces(shape);
  for (const PlainWall& wall : plain) {
    for (const ThreadRecord& thread : records.threads()) {
      if (thread.suppressed) continue;
      const auto named = std::find_if(thread.faces.begin(), thread.faces.end(),
                                      [&](const std::string& face) { return wall.passed.contains(face); });
      if (named == thread.faces.end()) continue;
      kernel::KernelError error;
      const kernel::Face face = kernel::face_at(shape, wall.index, error);
      if (!error.reports_failure() && face.surface == "cylinder") {
        const kernel::CylindricalFace cylinder =
            wall.index < cylinders.size() ? cylinders[wall.index] : kernel::CylindricalFace{};
        // Unplaced, the point is the face's own to the bit, as a wall read by its id gives it.
        const Vec3 at = placement == RigidMotion{} ? face.axis_point : RigidMotion::apply(placement, face.axis_point);
        ThreadedWall& made = walls.emplace_back();
        made.thread = thread.feature;
        made.named = static_cast<std::uint64_t>(named - thread.faces.begin());
        made.face = body.face_numbers[wall.index];
        made.axis_point = at;
        made.axis = unit_vector_or_zero(sub3(RigidMotion::apply(placement, add3(face.axis_point, face.axis)),
                                             RigidMotion::apply(placement, face.axis_point)));
        made.diameter = 2.0 * face.radius;
        const Vec3 span = sub3(cylinder.axis_end, cylinder.axis_start);
        made.depth = std::sqrt(dot3(span, span));
        made.start = RigidMotion::apply(placement, cylinder.axis_start);
        made.end = RigidMotion::apply(placement, cylinder.axis_end);
        made.internal = (cylinder.present || cylinder.piece) && cylinder.bore;
        made.size = thread_size(made.diameter, thread.pitch, thread.left_handed, made.internal);
        ends.push_back(wall.index);
      }
      break;
    }
  }
  return walls;
}

// A modelled thread leaves its wall in pieces, each of which a thread names through the face they
// were cut from: the pieces of one face on one axis are one wall again, running from the first
// piece's start to the last one's end, and opening where those do.
std::vector<ThreadedWall> whole_walls(std::vector<ThreadedWall> pieces) {
  std::vector<ThreadedWall> walls;
  for (ThreadedWall& piece : pieces) {
    const auto same = std::find_if(walls.begin(), walls.end(), [&](const ThreadedWall& wall) {
      if (wall.thread != piece.thread || wall.named != piece.named) return false;
      if (std::abs(wall.diameter - piece.diameter) > kSameAxis || std::abs(std::abs(dot3(wall.axis, piece.axis)) - 1.0) > kSameAxis) {
        return false;
      }
      const Vec3 apart = sub3(piece.axis_point, wall.axis_point);
      const Vec3 across = sub3(apart, scale3(wall.axis, dot3(apart, wall.axis)));
      return std::sqrt(dot3(across, across)) <= kSameAxis * std::max(1.0, std::sqrt(dot3(apart, apart)));
    });
    if (same == walls.end()) {
      walls.push_back(std::move(piece));
      continue;
    }
    // Along the first piece's axis: where each end lies, and whether the piece reaching it opens.
    ThreadedWall& wall = *same;
    const auto at = [&](const Vec3& p) { return dot3(sub3(p, wall.axis_point), wall.axis); };
    double low = std::min(at(wall.start), at(wall.end)), high = std::max(at(wall.start), at(wall.end));
    bool low_open = at(wall.start) < at(wall.end) ? wall.start_open : wall.end_open;
    bool high_open = at(wall.start) < at(wall.end) ? wall.end_open : wall.start_open;
    const bool forward = at(piece.start) < at(piece.end);
    const double piece_low = std::min(at(piece.start), at(piece.end)), piece_high = std::max(at(piece.start), at(piece.end));
    if (piece_low < low) low = piece_low, low_open = forward ? piece.start_open : piece.end_open;
    if (piece_high > high) high = piece_high, high_open = forward ? piece.end_open : piece.start_open;
    const Vec3 origin = wall.axis_point;
    wall.start = add3(origin, scale3(wall.axis, low));
    wall.end = add3(origin, scale3(wall.axis, high));
    wall.start_open = low_open;
    wall.end_open = high_open;
    wall.axis_point = add3(origin, scale3(wall.axis, (low + high) / 2.0));
    wall.depth = high - low;
    wall.internal = wall.internal || piece.internal;
  }
  return walls;
}

}  // namespace

ThreadSize thread_size(double wall_diameter, double pitch, bool left_handed, bool internal) {
  ThreadSize size{wall_diameter, pitch, left_handed, {}};
  if (!internal) return size;
  for (const catalog::HoleStandard& standard : catalog::shipped_hole_standards()) {
    for (const catalog::FastenerSizeRow& row : standard.sizes) {
      for (const catalog::ThreadRow& thread : row.threads) {
        if (std::abs(thread.tapDrill - wall_diameter) > kSameDrill || std::abs(thread.pitch - pitch) > kSamePitch) continue;
        size.nominal = row.nominalDiameter;
        if (standard.id != kMetricStandard) size.unified = thread.label;
        return size;
      }
    }
  }
  // The fine pitches the shipped table leaves out: a wall drilled at the size less its pitch, as
  // the drill series has it to a twentieth, is that size's.
  double nearest = kSeriesDrill;
  for (const catalog::MetricThread& thread : catalog::iso_metric_threads()) {
    const double off = std::abs(thread.nominal - thread.pitch - wall_diameter);
    if (std::abs(thread.pitch - pitch) > kSamePitch || !(off < nearest)) continue;
    nearest = off;
    size.nominal = thread.nominal;
  }
  if (nearest < kSeriesDrill) return size;
  size.nominal = wall_diameter + 2.0 * kernel::thread_form_depth(pitch);
  return size;
}

std::vector<std::uint64_t> thread_groove_faces(const doc::Document& document, const HoleFeatureRecords& records,
                                               const doc::Body& body) {
  std::vector<std::uint64_t> grooves;
  if (!records.any_modeled() || body.representation != "brep") return grooves;
  OriginTrace tracer(document, records);
  for (std::uint64_t i = 0; i < body.face_numbers.size(); ++i) {
    if (tracer.from_groove(body, body.face_numbers[i])) grooves.push_back(i);
  }
  return grooves;
}

std::vector<BodyHole> body_holes(const doc::Document& document, const doc::Body& body, const RigidMotion& placement) {
  return body_hole_facts(document, body, placement).holes;
}

BodyHoleFacts body_hole_facts(const doc::Document& document, const doc::Body& body, const RigidMotion& placement) {
  return body_hole_facts(document, HoleFeatureRecords(document), body, placement);
}

BodyHoleFacts body_hole_facts(const doc::Document& document, const HoleFeatureRecords& records, const doc::Body& body,
                              const RigidMotion& placement) {
  const kernel::Solid* solid = body.find_brep_solid();
  if (!solid || body.representation != "brep") return {};
  const std::vector<kernel::FaceKind> kinds = kernel::face_kinds(solid->shape);
  std::vector<kernel::CylindricalFace> cylinders;
  bool cylinders_read = false;
  OriginTrace tracer(document, records);
  std::vector<Gathered> holes;
  std::vector<PlainWall> plain;
  // The holes gathered so far of each feature and point, in the order they were started.
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::vector<std::size_t>> started;
  // The floors the tools left, each of a feature and point: which of that point's holes it closes
  // is known once every wall is gathered.
  std::vector<std::pair<HoleOrigin, std::uint64_t>> floors;
  for (std::uint64_t i = 0; i < kinds.size(); ++i) {
    const kernel::FaceKind& kind = kinds[i];
    const bool flat = kind.kind == "plane";
    if (!flat && (!kind.has_axis || (kind.kind != "cylinder" && kind.kind != "cone"))) continue;
    if (i >= body.face_numbers.size()) continue;
    std::set<std::string> passed;
    const std::optional<HoleOrigin> origin = tracer.trace(body, body.face_numbers[i], passed);
    if (flat) {
      if (origin && origin->role == Role::floor) floors.emplace_back(*origin, i);
      continue;
    }
    if (!origin || origin->role == Role::floor) {
      if (!origin && kind.kind == "cylinder") plain.push_back({i, std::move(passed)});
      continue;
    }
    if (!cylinders_read) {
      cylinders = kernel::find_cylindrical_faces(solid->shape);
      cylinders_read = true;
    }
    Wall wall{i, origin->role, kind, i < cylinders.size() ? cylinders[i] : kernel::CylindricalFace{}};
    std::vector<std::size_t>& of_point = started[{origin->feature, origin->point}];
    const auto at = std::find_if(of_point.begin(), of_point.end(),
                                 [&](std::size_t hole) { return on_axis(holes[hole], kind); });
    std::size_t joined = holes.size();
    if (at != of_point.end()) {
      joined = *at;
    } else {
      of_point.push_back(joined);
      holes.push_back({*origin, kind.axis_origin, unit_vector_or_zero(kind.axis_direction), {}, {}});
    }
    Gathered* const same = &holes[joined];
    if (kind.kind == "cone") {
      kernel::KernelError error;
      const kernel::Face face = kernel::face_at(solid->shape, i, error);
      wall.centre = dot3(sub3(face.centroid, same->axis_point), same->axis);
    }
    same->walls.push_back(std::move(wall));
    same->passed.insert(passed.begin(), passed.end());
  }
  for (const auto& [origin, index] : floors) {
    const auto of_point = started.find({origin.feature, origin.point});
    if (of_point == started.end()) continue;
    std::size_t closed = of_point->second.front();
    // Copies of one hole lie apart by more than their width: the floor is the one whose axis it
    // is nearest.
    if (of_point->second.size() > 1) {
      kernel::KernelError error;
      const Vec3 centre = kernel::face_at(solid->shape, index, error).centroid;
      double nearest = INFINITY;
      for (const std::size_t hole : of_point->second) {
        const Vec3 apart = sub3(centre, holes[hole].axis_point);
        const Vec3 across = sub3(apart, scale3(holes[hole].axis, dot3(apart, holes[hole].axis)));
        if (dot3(across, across) < nearest) nearest = dot3(across, across), closed = hole;
      }
    }
    holes[closed].walls.push_back({index, Role::floor, kinds[index], {}});
  }
  BodyHoleFacts facts;
  std::vector<BodyHole>& listed = facts.holes;
  for (const Gathered& hole : holes) {
    std::optional<BodyHole> made = measure(records, hole, placement);
    if (!made) continue;
    for (std::uint64_t& face : made->faces) face = body.face_numbers[face];
    made->thread = thread_of(records, hole, made->measured.diameter);
    listed.push_back(std::move(*made));
  }
  // Whether each threaded wall opens at its ends: asked in one walk of the body.
  std::vector<std::uint64_t> walls;
  facts.threaded_walls = threaded_walls(records, body, solid->shape, plain, placement, walls);
  const std::vector<kernel::WallEnds> ends = kernel::wall_ends(solid->shape, walls);
  for (std::size_t i = 0; i < facts.threaded_walls.size(); ++i) {
    ThreadedWall& wall = facts.threaded_walls[i];
    wall.start_open = ends[i].start == kernel::WallEnd::open;
    wall.end_open = ends[i].end == kernel::WallEnd::open;
  }
  facts.threaded_walls = whole_walls(std::move(facts.threaded_walls));
  for (ThreadedWall& wall : facts.threaded_walls) wall.through = wall.start_open && wall.end_open;
  std::sort(listed.begin(), listed.end(), [](const BodyHole& a, const BodyHole& b) {
    return std::tie(a.feature, a.point, a.entry.x, a.entry.y, a.entry.z) <
           std::tie(b.feature, b.point, b.entry.x, b.entry.y, b.entry.z);
  });
  return facts;
}

}  // namespace kelvo::feature
