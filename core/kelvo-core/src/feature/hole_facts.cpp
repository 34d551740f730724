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
#include "document/recipe_json.hpp"
#include "document/reference_keys.hpp"
#include "kelvo/entity_id.hpp"
#include "kernel/cylindrical_faces.hpp"
#include "kernel/face_kinds.hpp"
#include "kernel/solid.hpp"

namespace kelvo::feature {
namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;
// Two walls of one hole share their axis to this much; copies of a hole lie farther apart.
constexpr double kSameAxis = 1e-4;
// A name is traced back through at most this many earlier names.
constexpr int kDeepestTrace = 256;

// The walls a hole leaves that say where it is; its flat floor and rim say nothing more.
enum class Role { shank, bore, sink, point };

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

// Follows one face's durable name back to the hole feature that made it, through the names it
// was given since: earlier numbers of its own body and faces of other bodies it was copied from.
class OriginTrace {
public:
  explicit OriginTrace(const doc::Document& document) : document_(document) {}

  std::optional<HoleOrigin> trace(const doc::Body& body, std::uint64_t number, std::set<std::string>& passed) {
    visited_.clear();
    return step(body, number, passed, 0);
  }

private:
  std::optional<HoleOrigin> step(const doc::Body& body, std::uint64_t number, std::set<std::string>& passed,
                                 int depth) {
    if (depth > kDeepestTrace || number >= body.face_table.entries.size()) return std::nullopt;
    if (!visited_.insert({body.number, number}).second) return std::nullopt;
    passed.insert(doc::format_entity_id(doc::make_sub_entity_id(doc::EntityKind::face, body.number, number)));
    const std::string name = naming::name_text(body.face_table.entries[number]);
    const doc::FaceKeyParts parts = doc::parse_face_key(name);
    std::optional<Role> role;
    std::optional<std::uint64_t> point;
    for (const std::string& seed : parts.seeds) {
      if (!role) role = role_of(seed);
      if (seed.starts_with("point:")) point = digits(std::string_view(seed).substr(6));
    }
    if (role && point) {
      const std::uint64_t feature = doc::parse_feature_id(parts.head);
      const doc::Feature* made_by = feature ? document_.find_feature(feature) : nullptr;
      if (made_by && made_by->command == "feature.hole") return HoleOrigin{feature, *point, *role};
    }
    for (const std::uint64_t origin : name_origins(name)) {
      if (auto found = step(body, origin, passed, depth + 1)) return found;
    }
    if (const auto copied = body.face_copies.find(number); copied != body.face_copies.end()) {
      if (const doc::Body* source = document_.find(doc::BodyNumber{copied->second.body})) {
        if (auto found = step(*source, copied->second.face, passed, depth + 1)) return found;
      }
    }
    for (const std::string& seed : parts.seeds) {
      const std::optional<doc::EntityId> id = doc::parse_entity_id(seed);
      if (!id || id->kind != doc::EntityKind::face || !id->owner) continue;
      const doc::Body* source = document_.find(doc::BodyNumber{*id->owner});
      if (!source) continue;
      if (auto found = step(*source, id->index, passed, depth + 1)) return found;
    }
    return std::nullopt;
  }

  const doc::Document& document_;
  std::set<std::pair<std::uint64_t, std::uint64_t>> visited_;
};

double number_of(const json& arguments, const char* key) {
  if (!arguments.is_object()) return 0.0;
  const auto found = arguments.find(key);
  return found != arguments.end() && found->is_number() ? found->get<double>() : 0.0;
}

std::string text_of(const json& arguments, const char* key) {
  if (!arguments.is_object()) return {};
  const auto found = arguments.find(key);
  return found != arguments.end() && found->is_string() ? found->get<std::string>() : std::string();
}

HoleForm recorded_sizes(const json& arguments) {
  HoleForm drilled;
  drilled.diameter = number_of(arguments, "diameter");
  drilled.depth = std::abs(number_of(arguments, "depth"));
  drilled.tip_angle = number_of(arguments, "tipAngle") * kRadiansPerDegree;
  const std::string head = text_of(arguments, "head");
  drilled.head = head == "counterbore" ? HoleHead::counterbore : head == "countersink" ? HoleHead::countersink
                                                                                    : HoleHead::none;
  drilled.head_diameter = number_of(arguments, "headDiameter");
  drilled.head_depth = number_of(arguments, "headDepth");
  drilled.head_angle = number_of(arguments, "headAngle") * kRadiansPerDegree;
  return drilled;
}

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

// The recorded sizes of each hole feature, read from its arguments once however many holes it drilled.
class RecordedSizes {
public:
  explicit RecordedSizes(const doc::Document& document) : document_(document) {}

  // None when the document holds no such feature.
  const HoleForm* of(std::uint64_t feature) {
    auto found = read_.find(feature);
    if (found == read_.end()) {
      const doc::Feature* made_by = document_.find_feature(feature);
      found = read_.emplace(feature, made_by ? std::optional<HoleForm>(recorded_sizes(doc::recorded_json(made_by->arguments)))
                                             : std::nullopt).first;
    }
    return found->second ? &*found->second : nullptr;
  }

private:
  const doc::Document& document_;
  std::map<std::uint64_t, std::optional<HoleForm>> read_;
};

std::optional<BodyHole> measure(RecordedSizes& sizes, const Gathered& hole, const RigidMotion& placement) {
  const HoleForm* recorded = sizes.of(hole.origin.feature);
  if (!recorded) return std::nullopt;
  BodyHole made;
  made.feature = hole.origin.feature;
  made.point = hole.origin.point;
  made.recorded = *recorded;
  const Wall* bore = nullptr;
  const Wall* sink = nullptr;
  const Wall* tip = nullptr;
  const Wall* drilled = nullptr;  // a shank wall
  double shank_low = 0.0, shank_high = 0.0, shank_diameter = 0.0;
  bool shank = false;
  for (const Wall& wall : hole.walls) {
    made.faces.push_back(wall.index);
    switch (wall.role) {
      case Role::shank: {
        if (!wall.cylinder.present) break;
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
  double entry = along > 0.0 ? shank_low : shank_high;  // along the axis, from axis_point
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
  const Vec3 axis = scale3(hole.axis, along);
  made.entry = RigidMotion::apply(placement, add3(hole.axis_point, scale3(hole.axis, entry)));
  const Vec3 moved_tip = RigidMotion::apply(placement, add3(hole.axis_point, axis));
  made.direction = unit_vector_or_zero(sub3(moved_tip, RigidMotion::apply(placement, hole.axis_point)));
  return made;
}

std::optional<HoleThread> thread_of(const doc::Document& document, const Gathered& hole, double diameter) {
  for (const doc::Feature& feature : document.features()) {
    const json& arguments = doc::recorded_json(feature.arguments);
    if (feature.suppressed || feature.command != "feature.thread" || !arguments.is_object()) continue;
    const auto faces = arguments.find("faces");
    if (faces == arguments.end() || !faces->is_array()) continue;
    const bool names_wall = std::any_of(faces->begin(), faces->end(), [&](const json& face) {
      return face.is_string() && hole.passed.contains(face.get<std::string>());
    });
    if (!names_wall) continue;
    return HoleThread{feature.number, diameter, number_of(arguments, "pitch"),
                      text_of(arguments, "handedness") == "left"};
  }
  return std::nullopt;
}

// A cylinder no hole feature made, with every face id its name was traced through.
struct PlainWall {
  std::uint64_t index = 0;  // in the body's face order
  std::set<std::string> passed;
};

// The walls among `plain` that a thread names or was copied from one it names: the first thread in
// the timeline that reaches a wall threads it, as a hole's wall takes the first.
std::vector<ThreadedWall> threaded_walls(const doc::Document& document, const doc::Body& body,
                                         const kernel::Shape& shape, const std::vector<PlainWall>& plain,
                                         const RigidMotion& placement) {
  std::vector<ThreadedWall> walls;
  if (plain.empty()) return walls;
  struct Named {
    std::uint64_t thread;
    std::vector<std::string> faces;
  };
  std::vector<Named> threads;
  for (const doc::Feature& feature : document.features()) {
    const json& arguments = doc::recorded_json(feature.arguments);
    if (feature.suppressed || feature.command != "feature.thread" || !arguments.is_object()) continue;
    const auto faces = arguments.find("faces");
    if (faces == arguments.end() || !faces->is_array()) continue;
    Named named{feature.number, {}};
    for (const json& face : *faces) named.faces.push_back(face.is_string() ? face.get<std::string>() : std::string());
    threads.push_back(std::move(named));
  }
  for (const PlainWall& wall : plain) {
    for (const Named& thread : threads) {
      const auto named = std::find_if(thread.faces.begin(), thread.faces.end(),
                                      [&](const std::string& face) { return wall.passed.contains(face); });
      if (named == thread.faces.end()) continue;
      kernel::KernelError error;
      const kernel::Face face = kernel::face_at(shape, wall.index, error);
      if (!error.reports_failure() && face.surface == "cylinder") {
        // Unplaced, the point is the face's own to the bit, as a wall read by its id gives it.
        const Vec3 at = placement == RigidMotion{} ? face.axis_point : RigidMotion::apply(placement, face.axis_point);
        walls.push_back({thread.thread, static_cast<std::uint64_t>(named - thread.faces.begin()),
                         body.face_numbers[wall.index], at, 2.0 * face.radius});
      }
      break;
    }
  }
  return walls;
}

}  // namespace

std::vector<BodyHole> body_holes(const doc::Document& document, const doc::Body& body, const RigidMotion& placement) {
  return body_hole_facts(document, body, placement).holes;
}

BodyHoleFacts body_hole_facts(const doc::Document& document, const doc::Body& body, const RigidMotion& placement) {
  const kernel::Solid* solid = body.find_brep_solid();
  if (!solid || body.representation != "brep") return {};
  const std::vector<kernel::FaceKind> kinds = kernel::face_kinds(solid->shape);
  std::vector<kernel::CylindricalFace> cylinders;
  bool cylinders_read = false;
  OriginTrace tracer(document);
  std::vector<Gathered> holes;
  std::vector<PlainWall> plain;
  // The holes gathered so far of each feature and point, in the order they were started.
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::vector<std::size_t>> started;
  for (std::uint64_t i = 0; i < kinds.size(); ++i) {
    const kernel::FaceKind& kind = kinds[i];
    if (!kind.has_axis || (kind.kind != "cylinder" && kind.kind != "cone")) continue;
    if (i >= body.face_numbers.size()) continue;
    std::set<std::string> passed;
    const std::optional<HoleOrigin> origin = tracer.trace(body, body.face_numbers[i], passed);
    if (!origin) {
      if (kind.kind == "cylinder") plain.push_back({i, std::move(passed)});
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
  BodyHoleFacts facts;
  std::vector<BodyHole>& listed = facts.holes;
  RecordedSizes sizes(document);
  for (const Gathered& hole : holes) {
    std::optional<BodyHole> made = measure(sizes, hole, placement);
    if (!made) continue;
    for (std::uint64_t& face : made->faces) face = body.face_numbers[face];
    made->thread = thread_of(document, hole, made->measured.diameter);
    listed.push_back(std::move(*made));
  }
  std::sort(listed.begin(), listed.end(), [](const BodyHole& a, const BodyHole& b) {
    return std::tie(a.feature, a.point, a.entry.x, a.entry.y, a.entry.z) <
           std::tie(b.feature, b.point, b.entry.x, b.entry.y, b.entry.z);
  });
  facts.threaded_walls = threaded_walls(document, body, solid->shape, plain, placement);
  return facts;
}

}  // namespace kelvo::feature
