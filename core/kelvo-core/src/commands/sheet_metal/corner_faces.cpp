/*
 * Resolves the two face ids of a corner command to flange ends on one body and words the refusals
 * when they do not form a workable corner. corner_faces_lookup runs first and fills a CornerFaces;
 * analyse_corner then measures those ends and hands a status other than a corner to refuse_corner.
 * Refusals that depend on the command come from the CornerRefusals table the caller passes, while
 * the others are constants shared by both commands.
 */
#include "corner_faces.hpp"

#include <cmath>

#include "bus/command/refusals.hpp"
#include "document/document.hpp"
#include "kelvo/messages.hpp"
#include "modelling/entity_lookups.hpp"

namespace kelvo::bus {
namespace corner_faces_detail {

constexpr Refusal face_other_body{ErrorCode::invalid_argument, "sketch.corner_face_other_body",
                                  "Face {face} belongs to {holder}, and this corner is on {body}.",
                                  "Name two flange ends of ONE body - a corner is where two flanges of the same part "
                                  "meet."};
// `same` picks between two mistakes: one text sent twice, or two different texts that resolve to
// the same face, in which case both are quoted.
constexpr Refusal face_named_twice{
    ErrorCode::invalid_argument, "sketch.corner_face_named_twice",
    "{same, select, yes {{first} is named twice.} other {{first} and {second} are the same face, named twice.}}",
    "Name the two ENDS that face each other across the corner - one on each flange."};
constexpr Refusal end_not_flat{
    ErrorCode::invalid_argument, "sketch.corner_end_not_flat", "Face {face} is not flat, so it is not the end of a flange.",
    "Name the flat face that closes the flange's section at the corner - the one shaped like the flange's own profile, "
    "standing square to the fold line. A face of the bend is curved and is not it."};
constexpr Refusal end_not_stock{
    ErrorCode::invalid_argument, "sketch.corner_end_not_stock",
    "Face {face} is not the end of a flange of {body}'s stock: the flat it closes is {measured} mm thick where the part "
    "is {thickness}.",
    "Name the end of a flange folded from this part. If the part really is a different thickness now, set it with "
    "doc.set_sheet_metal_rule first."};
constexpr Refusal not_open_corner{
    ErrorCode::invalid_argument, "sketch.faces_face_each_other_2",
    "Faces {id} and {id2} do not face each other across an open corner.",
    "Name the two ends that look at each other across the gap where two flanges meet - the end of each flange nearest "
    "the corner, on the flanges' own flat side. query.measure reports each face's normal: the first end's normal must "
    "point along the second flange, toward it, and the second's along the first."};

// A measured thickness as the message shows it, free of the last bits' noise.
std::string measured_text(double value) { return format_number(std::round(value * 1e9) / 1e9); }

}  // namespace corner_faces_detail

// Filled by position in the order not_section, not_square_ends, not_standing_square,
// not_rising_together. The four share one type, so swapping two entries still compiles and gives a
// corner the wrong refusal. The first entry takes {face} and the other three take {id} and {id2},
// which is what refuse_corner supplies.
const CornerRefusals close_corner_refusals{
    {ErrorCode::invalid_argument, "sketch.corner_end_not_section",
     "Face {face} is not the end of a flange: its outline is not a flange's section - a rim, two arcs of a bend, two "
     "flats and a free edge.",
     "Name the face that closes the flange at the corner, not a face of the wall, the bend or the flat. query.measure "
     "reports each face's normal; a flange's end faces along its own fold line."},
    {ErrorCode::invalid_argument, "sketch.faces_face_each_other",
     "Faces {id} and {id2} do not face each other at a right angle, so this build cannot close the corner between "
     "them.",
     "This build closes corners where the two fold lines meet square - the corner of a rectangular box. Two flanges "
     "that meet at another angle, or that do not meet at all, are refused rather than closed with the wrong cut."},
    {ErrorCode::invalid_argument, "sketch.flanges_ending_stand_square",
     "One of the flanges ending at {id} and {id2} does not stand square to the wall, and this build closes corners "
     "between square flanges only.",
     "Fold both flanges at 90 degrees (feature.edge_flange's default) before closing the corner between them. A flange "
     "at another angle meets its neighbour along a slanted line this build does not cut."},
    {ErrorCode::invalid_argument, "sketch.flanges_ending_rise_same",
     "The flanges ending at {id} and {id2} do not rise the same way, so there is no corner between them to close.",
     "Name the ends of two flanges folded to the SAME side of the wall - one up and one down never meet."},
};

// Same order and same placeholders as the closing table, because refuse_corner fills either one
// with identical arguments; a placeholder introduced here needs a value there as well.
const CornerRefusals relief_corner_refusals{
    {ErrorCode::invalid_argument, "sketch.relief_end_not_section",
     "Face {face} is not the end of a flange: its outline is not a flange's section - a rim, two arcs of a bend, two "
     "flats and a free edge.",
     "Name the face that closes the flange at the corner, not a face of the wall, the bend or the flat. A corner that "
     "has already been closed or relieved has no flange end left to name; relieve a corner before you close it."},
    {ErrorCode::invalid_argument, "sketch.faces_face_each_other_3",
     "Faces {id} and {id2} do not face each other at a right angle, so this build cannot relieve the corner between "
     "them.",
     "This build relieves corners where the two fold lines meet square - the corner of a rectangular box. Two flanges "
     "that meet at another angle, or that do not meet at all, are refused rather than cut with the wrong shape."},
    {ErrorCode::invalid_argument, "sketch.flanges_ending_stand_square_2",
     "One of the flanges ending at {id} and {id2} does not stand square to the wall, and this build relieves corners "
     "between square flanges only.",
     "Fold both flanges at 90 degrees (feature.edge_flange's default) before relieving the corner between them."},
    {ErrorCode::invalid_argument, "sketch.flanges_ending_rise_same_2",
     "The flanges ending at {id} and {id2} do not rise the same way, so there is no corner between them to relieve.",
     "Name the ends of two flanges folded to the SAME side of the wall - one up and one down never meet."},
};

// The fixed count of two is what corner_faces_lookup counts on when it reads entries 0 and 1.
json corner_faces_schema(const std::string& description) {
  return {{"type", "array"},
          {"description", description},
          {"items", {{"type", "string"}, {"description", "Face entity ID, e.g. \"fc:1.9\"."}}},
          {"minItems", 2},
          {"maxItems", 2}};
}

std::optional<Outcome> corner_faces_lookup(const doc::Document& document, const json& faces, CornerFaces& out) {
  using namespace corner_faces_detail;
  for (std::size_t i = 0; i < 2 && i < faces.size(); ++i) {
    // An entry that is not a string is turned into its JSON text, so 5 is looked up as "5" and a
    // refusal can quote it, where get<std::string> would throw.
    const std::string text = faces[i].is_string() ? faces[i].get<std::string>() : faces[i].dump();
    const doc::Body* body = nullptr;
    std::uint64_t face = 0;
    Outcome refusal;
    if (!lookup_body_of_entity(document, text, body, face, refusal)) return refusal;
    // The first face decides the body of the corner, and the second is held against it.
    if (i == 0) {
      out.first = text;
      out.first_face = face;
      out.body = body;
      out.body_id = body->id;
      continue;
    }
    // Compared by address, which works because both pointers come from lookups in the same
    // document.
    if (body != out.body) {
      return Outcome::failure(face_other_body, {{"face", text}, {"holder", body->id}, {"body", out.body_id}},
                              {text, body->id, out.body_id});
    }
    out.second = text;
    out.second_face = face;
  }
  // Positions are compared instead of texts, so two spellings of one face are caught too. They are
  // enough without the body, since the loop has already refused faces of different bodies.
  if (out.first_face == out.second_face) {
    return Outcome::failure(
        face_named_twice, {{"same", out.first == out.second ? "yes" : "no"}, {"first", out.first}, {"second", out.second}},
        {out.first, out.second});
  }
  return std::nullopt;
}

std::optional<Outcome> analyse_corner(const CornerFaces& faces, double thickness, const CornerRefusals& words,
                                      kernel::KernelError& error, feature::CornerAnalysis& corner) {
  // Needs a CornerFaces that corner_faces_lookup has filled: `body` starts as null and is
  // dereferenced here.
  corner = feature::corner_analysis(faces.body->brep_solid(), faces.first_face, faces.second_face, thickness, error);
  // Tested before the status, because a kernel failure leaves the end being read marked not flat;
  // the other order would blame the user's face for it.
  if (error.reports_failure()) return refuse_kernel_error(error);
  if (corner.status != feature::CornerAnalysis::Status::corner) return refuse_corner(corner, faces, thickness, words);
  return std::nullopt;
}

Outcome refuse_corner(const feature::CornerAnalysis& analysis, const CornerFaces& faces, double thickness,
                      const CornerRefusals& words) {
  using namespace corner_faces_detail;
  using Status = feature::CornerAnalysis::Status;
  // `end` carries meaning for not_flat, not_section and not_stock alone, so the other cases quote
  // both ends and leave `face` unused.
  const std::string& face = analysis.end == 0 ? faces.first : faces.second;
  const json pair = {{"id", faces.first}, {"id2", faces.second}};
  const std::vector<std::string> all{faces.first, faces.second, faces.body_id};
  switch (analysis.status) {
    case Status::not_flat:
      return Outcome::failure(end_not_flat, {{"face", face}}, {face, faces.body_id});
    case Status::not_section:
      return Outcome::failure(words.not_section, {{"face", face}}, {face, faces.body_id});
    case Status::not_square_ends:
      return Outcome::failure(words.not_square_ends, pair, all);
    case Status::not_standing_square:
      return Outcome::failure(words.not_standing_square, pair, all);
    case Status::not_rising_together:
      return Outcome::failure(words.not_rising_together, pair, all);
    case Status::not_stock:
      // The measured value is rounded to nine decimals first, the stock is not: 1.5000000000002 ×
      // 1e9 rounds to 1500000000 and is formatted from 1.5, so floating-point noise does not show
      // up as a difference in thickness.
      return Outcome::failure(end_not_stock,
                              {{"face", face},
                               {"body", faces.body_id},
                               {"measured", measured_text(analysis.measured)},
                               {"thickness", format_number(thickness)}},
                              {face, faces.body_id});
    case Status::not_open:
    // analyse_corner never passes this status on. It is listed so that the switch covers the enum,
    // and shares the closing return with not_open, which keeps a result on every path.
    case Status::corner:
      break;
  }
  return Outcome::failure(not_open_corner, pair, all);
}

}  // namespace kelvo::bus
