/*
 * Turns the mutually exclusive arguments plane, face and constructionPlane into one
 * sketch::Support, and writes a Support back to JSON. resolve_support counts how many of the three
 * are present, refuses unless that count is one, then fills in the kind, the name or plane that
 * goes with it, and the frame. Kind 0 is a base plane, 1 a face and 2 a construction plane; the
 * JSON writers switch on the same numbers, so the two sides must agree. Failures come back as a
 * false return with the refusal out-parameter filled.
 */
#include "modelling/planar_support.hpp"

#include <array>
#include <utility>

#include "document/construction.hpp"
#include "kelvo/entity_id.hpp"
#include "modelling/entity_lookups.hpp"
#include "modelling/record_json.hpp"

namespace kelvo::bus {

namespace planar_support_detail {

constexpr const char* kExactlyOne = " Give exactly one of plane, face and constructionPlane.";

constexpr MessageTemplate support_none{
    "sketch.support_none_given",
    "{what, select, sketch {A sketch} imported_drawing {An imported drawing} bases_entry {Each entry in bases} "
    "construction_plane {A construction plane} mirror_plane {A mirror plane} canvas {A canvas} neutral_plane {A "
    "neutral plane} relief {A relief} split_plane {A split plane} trim_plane {A trim plane} face_split_plane {A face "
    "split's plane} other {{whatText}}} needs something to sit on, and none was given."};
constexpr MessageTemplate support_many{
    "sketch.support_more_than_one",
    "{what, select, sketch {A sketch} imported_drawing {An imported drawing} bases_entry {Each entry in bases} "
    "construction_plane {A construction plane} mirror_plane {A mirror plane} canvas {A canvas} neutral_plane {A "
    "neutral plane} relief {A relief} split_plane {A split plane} trim_plane {A trim plane} face_split_plane {A face "
    "split's plane} other {{whatText}}} sits on exactly one thing, and more than one was given."};
constexpr MessageTemplate support_exactly_one_hint{
    "sketch.support_exactly_one.hint",
    "Pass exactly one of plane (XY, XZ or YZ){kernel, select, yes {, face (e.g. \"fc:1.5\")} other {}} or "
    "constructionPlane (e.g. \"pl:1\")."};
constexpr Refusal not_plane_id{
    ErrorCode::invalid_argument, "sketch.construction_plane_id",
    "\"{plane}\" is not a construction plane ID.",
    "A construction plane is \"pl:<n>\", e.g. \"pl:1\". construct.plane makes one, and query.tree lists the ones this "
    "document holds."};
constexpr Refusal not_base_plane{
    ErrorCode::invalid_argument, "sketch.base_plane_2",
    "\"{name}\" is not a base plane.",
    "Use XY, XZ or YZ. Z-up throughout: XY is the ground plane."};

// The left side must equal the subject text a caller passes, and the right side must name a select
// branch in both support_none and support_many. A new subject therefore needs an entry here and a
// branch in each of the two messages.
constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kSubjectKeys{{
    {"A sketch", "sketch"},
    {"An imported drawing", "imported_drawing"},
    {"Each entry in bases", "bases_entry"},
    {"A construction plane", "construction_plane"},
    {"A mirror plane", "mirror_plane"},
    {"A canvas", "canvas"},
    {"A neutral plane", "neutral_plane"},
    {"A relief", "relief"},
    {"A split plane", "split_plane"},
    {"A trim plane", "trim_plane"},
    {"A face split's plane", "face_split_plane"},
}};

// The match is exact, case included: "A sketch" gives "sketch", while "a sketch" gives "other".
// That is not an error, because the "other" branch prints the subject itself through whatText.
std::string subject_select_key(const std::string& subject) {
  for (const auto& [phrase, key] : kSubjectKeys) {
    if (phrase == subject) return std::string(key);
  }
  return "other";
}

std::string text_member(const json& args, const TextField& field) { return field.find(args).value_or(std::string()); }

}  // namespace planar_support_detail

// The phrase lands in the middle of a sentence, after "to", so it has to be a verb phrase: "rest
// on" yields "A planar face to rest on, e.g. ...".
SupportFields::SupportFields(const std::string& phrase)
    : plane{"plane",
            "The base plane to " + phrase + ". Z-up throughout: XY is the ground plane." +
                planar_support_detail::kExactlyOne,
            {.choices = {"XY", "XZ", "YZ"}}},
      face{"face", "A planar face to " + phrase + ", e.g. \"fc:1.5\"." + planar_support_detail::kExactlyOne},
      construction_plane{
          "constructionPlane",
          "A construction plane to " + phrase + ", e.g. \"pl:1\"." + planar_support_detail::kExactlyOne} {}

json support_object_schema(const std::string& phrase) {
  const SupportFields fields(phrase);
  return object_schema({fields.plane, fields.face, fields.construction_plane});
}

bool resolve_support(const doc::Document& document, const json& args, const std::string& subject,
                     const MessageTemplate& not_flat_hint, sketch::Support& support, Outcome& refusal) {
  using namespace planar_support_detail;
  // Each command declares its own copies of these, in its own words, for its schema.
  static const SupportFields fields("rest on");
  const bool has_plane = fields.plane.present(args);
  const bool has_face = fields.face.present(args);
  const bool has_construction = fields.construction_plane.present(args);
  // The braces turn each bool into an int, so the sum runs from 0 to 3. No argument gives 0 and
  // the "none was given" message; plane together with face gives 2 and the "more than one"
  // message.
  const int given = int{has_plane} + int{has_face} + int{has_construction};
  if (given != 1) {
    // Both forms of the subject are sent: "what" picks the select branch, and "whatText" is
    // printed when that branch is "other". Sending "kernel" as "yes" makes the hint mention face
    // as a choice.
    refusal = Outcome::failure(make_error(ErrorCode::invalid_argument, given == 0 ? support_none : support_many,
                                          support_exactly_one_hint,
                                          {{"what", subject_select_key(subject)}, {"whatText", subject}, {"kernel", "yes"}}));
    return false;
  }
  if (has_face) {
    return resolve_face_support(document, text_member(args, fields.face), not_flat_hint, support, refusal);
  }
  if (has_construction) {
    const std::string text = text_member(args, fields.construction_plane);
    const std::optional<doc::EntityId> id = doc::parse_entity_id(text);
    // The kind is checked before the lookup so that two mistakes get different answers: "fc:1.5"
    // is refused as not being a construction plane ID, while a well-formed "pl:99" that the
    // document lacks gets the unknown-plane refusal below.
    if (!id || id->kind != doc::EntityKind::construction_plane) {
      refusal = Outcome::failure(not_plane_id, {{"plane", text}}, {text});
      return false;
    }
    const doc::ConstructionPlane* plane = document.find(doc::parse_number<doc::PlaneNumber>(text));
    if (!plane) {
      refusal = unknown_construction_plane_refusal(text);
      return false;
    }
    // Only the kind, this ID and the frame are assigned; the other members keep what the caller
    // passed in, so readers must go by kind. The frame is taken from the plane as it stands at
    // this call, beside the ID that names it.
    support.kind = 2;
    support.construction_plane = text;
    support.frame = plane->frame;
    return true;
  }
  // With exactly one argument given and the other two ruled out, plane must be the one present, so
  // it is not tested again.
  const std::string name = text_member(args, fields.plane);
  const std::optional<sketch::Plane> base = sketch::parse_base_plane_name(name);
  if (!base) {
    refusal = Outcome::failure(not_base_plane, {{"name", name}});
    return false;
  }
  support.kind = 0;
  support.plane = *base;
  support.frame = sketch::base_plane_frame(*base);
  return true;
}

void support_to_json(json& out, const sketch::Support& support) {
  // The default branch takes kind 0 and any other value, so a newly added kind would be reported
  // as a base plane until it gets a case here.
  switch (support.kind) {
    case 1:
      out["face"] = support.face;
      break;
    case 2:
      out["constructionPlane"] = support.construction_plane;
      break;
    default:
      out["plane"] = std::string(sketch::base_plane_name(support.plane));
      break;
  }
  out["frame"] = doc::frame_to_json(support.frame);
}

void add_support_issue(json& out, const doc::Document& document, const sketch::Support& support) {
  // For base planes and construction planes the key is left out altogether rather than written as
  // null, so its presence tells a client that the support is a face.
  if (support.kind == 1) out["supportIssue"] = doc::reference_issue_json(document.reference_issue(support));
}

}  // namespace kelvo::bus
