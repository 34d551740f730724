#pragma once
// The two flange ends a corner command names, and its refusals of a corner it cannot work on.
#include <cstdint>
#include <optional>
#include <string>

#include "bus/command/outcome.hpp"
#include "feature/corner_analysis.hpp"
#include "kelvo/json.hpp"
#include "kelvo/message_template.hpp"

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
Outcome refuse_corner(const feature::CornerAnalysis& analysis, const CornerFaces& faces, double thickness,
                      const CornerRefusals& words);

// The corner the two ends meet at, measured at `thickness` into `corner`: the kernel's failure (in
// `error`), or the refusal of ends that meet at no corner in `words`; nothing when they do.
std::optional<Outcome> analyse_corner(const CornerFaces& faces, double thickness, const CornerRefusals& words,
                                      kernel::KernelError& error, feature::CornerAnalysis& corner);

}  // namespace kelvo::bus
