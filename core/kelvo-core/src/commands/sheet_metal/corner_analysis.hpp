#pragma once
// The corner between two flanges that the corner commands work on, read from the body's geometry
// alone: the two flange ends that face each other across it, and where the flanges and their fold
// lines lie in the corner's own frame.
#include <cstdint>
#include <optional>
#include <string>

#include "bus/command/outcome.hpp"
#include "kelvo/geometry.hpp"
#include "kelvo/json.hpp"
#include "kelvo/message_template.hpp"
#include "kernel/flat_pattern.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"

namespace kelvo::doc {
class Document;
struct Body;
}  // namespace kelvo::doc

namespace kelvo::bus {

// The two ends as sent, their face positions and their one body.
struct CornerFaces {
  std::string first;
  std::string second;
  std::uint64_t first_face = 0;
  std::uint64_t second_face = 0;
  const doc::Body* body = nullptr;
  std::string body_id;
};

// The schema of `faces`: exactly two face ids.
json corner_faces_schema(const std::string& description);

// The two texts of `faces` (exactly two strings) to the ends of one body; the refusal otherwise.
std::optional<Outcome> corner_faces_lookup(const doc::Document& document, const json& faces, CornerFaces& out);

// Seen in the corner's frame (origin on the first end's plane at its inside flat, x along the first
// end's normal, y along the second's, normal the way both flanges rise), the first flange is the
// strip 0 ≤ y ≤ tA ending at x = 0 and the second the strip pB ≤ x ≤ pBo ending at y = qB; their
// fold lines cross at (0, qB).
struct CornerAnalysis {
  enum class Status : std::uint8_t {
    corner = 0,
    not_flat = 1,
    not_section = 2,
    not_square_ends = 3,
    not_standing_square = 4,
    not_rising_together = 5,
    not_stock = 6,
    not_open = 7,
  };

  kernel::FlangeEnd first_end;
  kernel::FlangeEnd second_end;
  PlaneFrame frame;
  double t_a = 0.0;
  double q_b = 0.0;
  double p_b = 0.0;
  double p_bo = 0.0;
  Status status = Status::corner;
  int end = 0;  // which end statuses 1, 2 and 6 are about
  double measured = 0.0;  // the thickness status 6 found
};

// `thickness` is the body's stock; a failure of the kernel stops the reading, left in `error`, with
// the end it was reading as not flat.
CornerAnalysis corner_analysis(const kernel::Solid& body, std::uint64_t first, std::uint64_t second, double thickness,
                               kernel::KernelError& error);

// The words each corner command refuses a corner it cannot work on with; the rest both share.
struct CornerRefusals {
  Refusal not_section;
  Refusal not_square_ends;
  Refusal not_standing_square;
  Refusal not_rising_together;
};
extern const CornerRefusals close_corner_refusals;
extern const CornerRefusals relief_corner_refusals;

// The refusal for an analysis whose status is not a corner, worded for the command.
Outcome refuse_corner(const CornerAnalysis& analysis, const CornerFaces& faces, double thickness,
                      const CornerRefusals& words);

}  // namespace kelvo::bus
