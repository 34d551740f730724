#pragma once
// The schema fragments every command that places geometry describes its lengths and points with,
// the point reader, and the frame a helix is built in. Every length is in millimetres; the bounds
// are ten kilometres each way, so no number a schema lets through can overflow the kernel.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bus/command/arguments.hpp"
#include "bus/command/outcome.hpp"
#include "kelvo/geometry.hpp"
#include "kelvo/json.hpp"

namespace kelvo::bus {

inline constexpr double kCoordinateLimit = 10000000.0;
inline constexpr double kSmallestPositiveLength = 1e-6;

// {"type": "number", "description", "minimum": -1e7, "maximum": 1e7}
json coordinate_schema(std::string description);
// {"type": "number", "default": 0, "minimum": -1e7, "maximum": 1e7}
json coordinate_default_schema();
// A length that may be zero: {"type": "number", "description", "minimum": 0, "maximum": 1e7}
json length_schema(std::string description);
// A length that may not: {"type": "number", "description", "minimum": 1e-6, "maximum": 1e7}
json positive_length_schema(std::string description);
// The modelling volume: every coordinate within kCoordinateLimit of the document's origin. Each
// number an argument gives is held to it by its schema; what several of them add up to (an offset
// of an offset, a move of a moved body) is checked against it where it is made.
bool within_modelling_volume(const Vec3& point);
bool within_modelling_volume(const Box& box);
// The limit as the modelling-volume refusals show it: "10000000.000000".
std::string modelling_limit_text();

// A point whose omitted coordinates are 0: no member is required, none but x, y and z allowed.
json point3_schema();
// That point read through the fields of its coordinates: one left out, or that is no number, is
// their default 0; (0, 0, 0) for a value that is no object.
Vec3 read_defaulted_point(const json& value);
// A point or direction given whole: x, y and z required, each described by its axis.
json point3_schema_described(std::string description);

// The member as a point: x, y and z read as numbers, each 0 when absent; (0, 0, 0) when the
// arguments are no object, lack the member or hold something other than an object there. A
// coordinate that is present but no number throws the JSON library's type error: the schema
// fragments above keep one out, so reaching it is a programming error.
Vec3 read_point_member(const json& args, std::string_view member);

// The vector divided by its length, or (0, 0, 0) when it has none.
Vec3 unit_vector(double x, double y, double z);
// (1 - t) a + t b, axis by axis.
Vec3 lerp_point(const Vec3& a, const Vec3& b, double t);

// Where a helix starts and which way it climbs: unit, right-handed directions with
// y_direction = axis x x_direction. When `refusal` is set the directions mean nothing and the
// command answers with it.
struct HelixFrame {
  Vec3 origin;
  Vec3 x_direction;
  Vec3 y_direction;
  Vec3 axis;
  std::optional<Outcome> refusal;
};

// An argument field holding a point fragment, read with `read_point_member`.
class PointField : public ArgumentField {
public:
  PointField(std::string name, json fragment, bool required = false);

  Vec3 read(const json& args) const { return read_point_member(args, name()); }
};

// A list of point fragments, each point read with its coordinates 0 where left out.
class PointListField : public ListField {
public:
  using ListField::ListField;

  std::vector<Vec3> read(const json& args) const;
};

// An axis (or a plane) given as an object of a vector of any length and, optionally, a point it
// passes through: the argument's description and its two members' own.
struct AxisWords {
  std::string description;
  std::string direction;
  std::string origin;
  std::string vector_name = "direction";  // a plane's is its "normal"
};

struct AxisSent {
  Vec3 direction;
  std::optional<Vec3> origin;
};

class AxisField : public ArgumentField {
public:
  AxisField(std::string name, AxisWords words, bool required = false);

  // The axis as sent; nothing when the arguments lack it.
  std::optional<AxisSent> read(const json& args) const;
  // The vector member's name, as refusals word it.
  const std::string& vector_name() const { return vector_.name(); }

private:
  AxisField(std::string name, std::string description, PointField vector, PointField origin, bool required);

  PointField vector_;
  PointField origin_;
};

// The helix command's `origin`, `axis` (+Z when absent) and `startDirection` (+X when absent, or
// +Y when the axis runs along X).
struct HelixFrameFields {
  const PointField& origin;
  const PointField& axis;
  const PointField& start_direction;
};
HelixFrame read_helix_frame(const json& args, const HelixFrameFields& fields);

}  // namespace kelvo::bus
