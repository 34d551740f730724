/*
 * Holds the rules an annotation must meet and works out what it points at. The checks return
 * nothing when the input passes and a refusal with message, hint and arguments when it does not;
 * they change no document, so a caller can run them in turn and stop at the first refusal.
 * parse_annotation_entities checks ids as they are sent, while check_annotation_operands tests
 * ids, stored ones included, against a kind. The balloon functions lead from a corner to its body,
 * placement, component and parts list row.
 */
#include <algorithm>

#include "document/assembly.hpp"
#include "document/bill_of_materials.hpp"
#include "document/drawing_steps.hpp"
#include "document/entity_sentences.hpp"
#include "drawing/annotations.hpp"
#include "drawing/callouts.hpp"
#include "drawing/dimension_references.hpp"
#include "drawing/flat_view.hpp"
#include "drawing/vocabulary.hpp"
#include "kelvo/entity_id.hpp"
#include "shared_sentences.hpp"

namespace kelvo::drawing {
namespace annotation_rules_detail {

using Template = MessageTemplate;
using doc::AnnotationKind;

// Adjacent string literals are joined at compile time, which lets the constexpr messages share one
// list of kinds. The argument must itself be a string literal. The text ends with the brace that
// closes the select, so a message opens with "{kind, select, " and does not close it. With "A" and
// the kind weld, the reader sees "A weld".
#define KELVO_KIND_CASES(article)                                                                                 \
  "note {" article " note} centre_mark {" article " centre_mark} centreline {" article                            \
  " centreline} surface_finish {" article " surface_finish} weld {" article " weld} callout {" article            \
  " callout} balloon {" article " balloon} bend_callout {" article " bend_callout} other {" article " {kind}}}"

// Both numbers are code points, as counted by check_annotation_text.
constexpr Template text_too_long{"drawing_annotation.text_characters_over_limit",
                                 "`text` is {count} characters, over the limit of {limit}."};
constexpr Template text_too_long_hint{
    "drawing_annotation.text_characters_over_limit.hint",
    "A drawing note is a sentence or a short block, and this is about four pages of them. Put a long document "
    "beside the file rather than inside the drawing."};

// `range` picks the wording. A centreline with 3 ids has the range "exactly" and reads "A
// centreline points at 2 things, not 3."; a surface finish with 2 ids has the range "most" and
// reads "A surface_finish points at 1 thing at most, not 2."
constexpr Template count_wrong{
    "drawing_annotation.points_at_count",
    "{kind, select, " KELVO_KIND_CASES("A") " points at {range, select, exactly {{maximum, plural, one {# thing} "
    "other {# things}}} most {{maximum, plural, one {# thing} other {# things}} at most} other {{minimum} to "
    "{maximum, plural, one {# thing} other {# things}}}}, not {count}."};
constexpr Template count_wrong_hint{
    "drawing_annotation.points_at_count.hint",
    "Each is a corner of the part - \"vx:<body>.<n>\", e.g. \"vx:1.0\". A note may point at as many corners as you "
    "like, and at none at all: a note with no leader is a general note, which is what a drawing's corner text is. A "
    "centre mark takes the one circular edge it centres (\"eg:<body>.<n>\", a hole's rim) or the one corner it "
    "marks, and a centreline the two corners it runs between - both draw themselves FROM what they name, so neither "
    "can be made without it. A surface finish takes one corner, or none for the part's "
    "default finish; a weld takes exactly the one joint it points at. A callout is the one kind that points at a "
    "FEATURE rather than a corner - exactly one \"ft:<n>\", the hole or thread whose record it reads its words off. "
    "A balloon takes exactly one corner of the part it numbers - the item number is worked out from that corner's "
    "placement. A bend callout takes exactly one FACE - the bend's inner face, \"fc:<body>.<n>\", which "
    "query.view_geometry's bend table rows and query.bends both name."};
constexpr Template not_feature{"drawing_annotation.feature_id", "\"{id}\" is not a feature ID."};
constexpr Template not_feature_hint{
    "drawing_annotation.feature_id.hint",
    "A callout points at the hole or thread feature it reads - \"ft:<n>\", e.g. \"ft:2\". query.features lists "
    "every feature this document holds with the command that made it; query.view_geometry's `holes` lists the ones "
    "a view draws, where each sits on the paper."};
constexpr Template unknown_feature{"entity.unknown_feature", "No feature {id} exists in this document."};
constexpr Template unknown_feature_hint{
    "entity.unknown_feature.hint",
    "Name a hole or thread feature this document holds - query.features lists them. A callout whose feature is "
    "removed LATER is kept and marked dangling; one that never existed is a typo."};
// `command` is the command recorded on the feature, so the reader learns what the id really names.
constexpr Template not_hole{"drawing_annotation.feature_made_callout_reads",
                            "Feature {id} was made by {command}, and a callout reads a hole or a thread."};
constexpr Template not_hole_hint{
    "drawing_annotation.feature_made_callout_reads.hint",
    "Name a feature.hole or feature.thread feature. For anything else on the part, a note says what you want in "
    "your own words."};
constexpr Template not_face_hint{
    "id_text.not_face.hint_drawing_annotation",
    "A bend callout points at the bend's inner face - \"fc:<body>.<n>\", e.g. \"fc:1.4\". query.bends lists every "
    "bend of a part with the inner and outer face of each; query.view_geometry's bend table rows name the same face "
    "beside the number printed on the picture."};
constexpr Template unknown_face_hint{
    "entity.unknown_face.hint_2",
    "Name the inner face of a bend - query.bends lists every bend of a part with the inner and outer face of each. "
    "A bend callout whose face is removed LATER, or whose part stops having a flat pattern, is kept and marked "
    "dangling; one that never existed is a typo."};
// `surface` is filled with words from the face reader when it can supply them, and with the face's
// own surface kind otherwise.
constexpr Template not_bend{"drawing_annotation.face_not_bend",
                            "Face {id} is {surface}, and a bend is the cylinder between two walls."};
constexpr Template not_bend_hint{
    "drawing_annotation.face_not_bend.hint",
    "Name the bend's INNER face rather than one of the walls it joins - query.bends lists it for every bend of the "
    "part. For anything you want to say about a wall, a note says it in your own words."};
constexpr Template not_corner_hint{
    "drawing_annotation.corner_id.hint",
    "An annotation points at corners - \"vx:<body>.<n>\", e.g. \"vx:1.0\". query.view_geometry lists every corner "
    "of the bodies a view draws, with the vx: that names each one; pointing at an edge or a face is not built yet."};
constexpr Template unknown_corner_hint{
    "entity.unknown_corner.hint",
    "Name a corner of a body this document holds. An annotation whose corner is removed LATER is kept, marked "
    "dangling and still carrying its own words; one that never existed is a typo."};
constexpr Template not_mark_operand{"drawing_annotation.centre_mark_operand",
                                   "\"{id}\" is not an edge or corner ID."};
constexpr Template not_mark_operand_hint{
    "drawing_annotation.centre_mark_operand.hint",
    "A centre mark sits at the centre of the circular edge it names - a hole's or a boss's rim, \"eg:<body>.<n>\", "
    "which query.view_geometry's circles list names - or on the one corner \"vx:<body>.<n>\" it names."};
// `curve` is the class found for the edge; one that is neither straight nor elliptical is
// described as "a curved" edge.
constexpr Template mark_not_circular{"drawing_annotation.centre_mark_edge_not_circular",
                                     "{id} is {curve, select, straight {a straight} elliptical {an elliptical} other "
                                     "{a curved}} edge, and a centre mark sits at the centre of a circular one."};
constexpr Template mark_not_circular_hint{
    "drawing_annotation.centre_mark_edge_not_circular.hint",
    "Name the rim of the hole or boss the mark centres - query.view_geometry's circles list names every circular "
    "edge a view draws. A corner \"vx:<body>.<n>\" puts the cross on that corner."};
constexpr Template unknown_circle_hint{
    "entity.unknown_circular_edge.hint_2",
    "Name a circular edge of a body this document holds - query.view_geometry's circles list names every one a view "
    "draws. A centre mark whose edge is removed LATER is kept and marked dangling; one that never existed is a typo."};

// For the kinds that carry a person's words, when the text is empty or only blanks.
constexpr Template needs_words{"drawing_annotation.kind_needs_words",
                               "{kind, select, " KELVO_KIND_CASES("A") " needs words - `text` is empty, and it would "
                               "print nothing."};
constexpr Template needs_words_hint{
    "drawing_annotation.kind_needs_words.hint",
    "Send the words it states, e.g. \"BREAK ALL SHARP EDGES\" on a note, \"3.2\" on a surface finish, \"a5\" on a "
    "weld. To take a note off the sheet use drawing.remove_annotation; to make it a mark that states nothing, send "
    "kind \"centre_mark\" or \"centreline\" with `text: \"\"`."};
constexpr Template balloon_words{"drawing_annotation.balloon_prints_item_number",
                                 "A balloon prints the item number of the part it points at - it is not sent."};
constexpr Template balloon_words_hint{
    "drawing_annotation.balloon_prints_item_number.hint",
    "Send `text: \"\"` in this same call to clear them, or use a note if you want to write your own. A balloon's "
    "number is DERIVED on every read of query.view_geometry from the parts list: the item is the row position "
    "query.bom answers for the part the corner belongs to, so a balloon and the table can never disagree."};
constexpr Template bend_words{"drawing_annotation.bend_callout_reads_words",
                              "A bend callout reads its words off the bend it names - they are not sent."};
constexpr Template bend_words_hint{
    "drawing_annotation.bend_callout_reads_words.hint",
    "Send `text: \"\"` in this same call to clear them, or use a note if you want to write your own. A bend "
    "callout's text is DERIVED on every read of query.view_geometry from the flat pattern's own bend line - UP or "
    "DOWN, the angle and the inside radius - so it says exactly what the bend chart says about that bend, and "
    "neither can go stale against the part."};
constexpr Template callout_words{"drawing_annotation.kind_reads_words_off_feature",
                                 "{kind, select, " KELVO_KIND_CASES("A") " reads its words off the hole or thread it "
                                 "names - they are not sent."};
constexpr Template callout_words_hint{
    "drawing_annotation.kind_reads_words_off_feature.hint",
    "Send `text: \"\"` in this same call to clear them, or use a note if you want to write your own. A callout's "
    "text is DERIVED from the feature's record on every read of query.view_geometry - the diameter, depth and head "
    "of a hole, the size and pitch of a thread - so it can never state a hole the part does not have; a sentence "
    "stored beside that would be wrong the day the hole is edited."};
// Covers the centre mark and the centreline; callouts, balloons and bend callouts have messages of
// their own, since their words do exist but are worked out from the model.
constexpr Template mute_words{"drawing_annotation.kind_has_no_words",
                              "{kind, select, " KELVO_KIND_CASES("A") " has no words - it draws itself from the "
                              "corners it names."};
constexpr Template mute_words_hint{
    "drawing_annotation.kind_has_no_words.hint",
    "Send `text: \"\"` in this same call to clear them, or leave the kind as note if the words are what you wanted. "
    "A centre mark is the cross at a round feature's centre and a centreline is the chain line between two "
    "corners; neither states anything a person wrote, so a drawing that stored words on one would be keeping a "
    "sentence nothing on the sheet ever prints."};
constexpr Template not_flat{"drawing_annotation.view_flat_pattern_view",
                            "View {id} is not a flat-pattern view, so it has no bends to call out."};
constexpr Template not_flat_hint{
    "drawing_annotation.view_flat_pattern_view.hint",
    "A bend callout is the UP or DOWN, the angle and the inside radius written beside a fold line on the blank a "
    "sheet-metal part is cut from - and which way a bend folds is a fact about the side of the BLANK you are "
    "looking at, so it says nothing on a view of the folded part. Place a flat pattern with "
    "drawing.flat_pattern_view and call the bend out on that."};
// `operand` is chosen by check_annotation_operands. The value "mark" stands for the two things a
// centre mark accepts, a circular edge or a corner.
constexpr Template wrong_operand{"drawing_annotation.kind_points_at_operand",
                                 "{kind, select, " KELVO_KIND_CASES("A") " points at {operand, select, feature {a "
                                 "feature} face {a face} mark {a circular edge or a corner} other {corners}}, and "
                                 "{id} is not one."};
constexpr Template feature_operand_hint{
    "drawing_annotation.kind_points_at_operand.hint",
    "Send `entities` naming the hole or thread feature in this same call - a callout reads \"ft:<n>\", never a "
    "corner."};
constexpr Template face_operand_hint{
    "drawing_annotation.kind_points_at_operand.hint_2",
    "Send `entities` naming the bend's inner face in this same call - a bend callout reads \"fc:<body>.<n>\", which "
    "query.bends and the bend table's rows both name, and never a corner or a feature."};
constexpr Template corner_operand_hint{
    "drawing_annotation.kind_points_at_operand.hint_3",
    "Send `entities` naming corners (\"vx:<body>.<n>\") in this same call, or an empty list where the kind allows "
    "none - a callout's feature and a bend callout's face are not something the other kinds can point at."};

#undef KELVO_KIND_CASES

// The refusal for input that is malformed or does not suit the kind. An id that reads well but
// leads to nothing goes through unknown instead, which carries a different error code.
DrawingRefusal invalid(const Template& message, const Template& hint, MessageArguments args = {},
                       std::vector<std::string> entities = {}) {
  return {ErrorCode::invalid_argument, message, hint, std::move(args), std::move(entities)};
}

// The one id fills the message's {id} and also becomes the refusal's entity list.
DrawingRefusal unknown(const Template& message, const Template& hint, const std::string& id) {
  return {ErrorCode::unknown_entity, message, hint, {{"id", id}}, {id}};
}

std::string kind_name(AnnotationKind kind) { return std::string(annotation_kind_name(kind)); }

// The kinds by what they take: the three whose words the model supplies, the two that draw
// themselves, and the three that carry a person's words.
bool derived_kind(AnnotationKind kind) {
  return kind == AnnotationKind::callout || kind == AnnotationKind::balloon || kind == AnnotationKind::bend_callout;
}
// Defined as the opposite of derived_kind, so a new kind counts as landing on corners unless it is
// listed above. A centre mark belongs here even though it may name a circular edge.
bool corner_kind(AnnotationKind kind) { return !derived_kind(kind); }

// The ids that parse, for a refusal's entity list.
std::vector<std::string> if_parsed(const std::string& text) {
  // Sending "fc:1.4" where a feature is wanted still lists that id, since it parses; free text
  // that is no id gives an empty list and appears in the message alone.
  if (doc::parse_entity_id(text)) return {text};
  return {};
}

// Spaces, tabs, carriage returns and line feeds do not count as words, so " \n" says nothing.
// Other blank characters, such as a no-break space, do count.
bool says_something(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") != std::string_view::npos;
}

// The placement a body belongs to, its component, and that component's row on the parts list.
struct BalloonOwner {
  // Empty when the body has no placement or its placement is not found; the two fields below are
  // then empty as well.
  std::string placement;
  std::string component;
  // Empty when the component has no row on the parts list.
  std::optional<std::uint64_t> item;
};

// Follows body, placement, component and row in turn and returns at the first missing link with
// what it has so far. An owner with a placement but no component is therefore possible, and
// callers must test the fields they use.
BalloonOwner balloon_owner(const doc::Document& document, const doc::Body* body) {
  BalloonOwner owner;
  if (body == nullptr || body->occurrence == 0) return owner;
  const doc::Occurrence* placement = document.find(doc::PlacementNumber(body->occurrence));
  if (placement == nullptr) return owner;
  owner.placement = doc::id_text(*placement);
  const doc::Component* component = document.find(placement->component);
  if (component == nullptr) return owner;
  owner.component = doc::id_text(*component);
  owner.item = doc::bom_item_number(document, component->number);
  return owner;
}

const doc::Body* body_of_corner(const doc::Document& document, std::string_view corner) {
  const std::optional<doc::EntityId> parsed = doc::parse_entity_id(corner);
  // The owner is the body number inside the id: for "vx:1.0" it is 1. The entity kind is not
  // tested here, so the caller must know that it holds a corner.
  if (!parsed || !parsed->owner) return nullptr;
  return document.find(doc::BodyNumber(*parsed->owner));
}

bool names_edge(std::string_view text) {
  const std::optional<doc::EntityId> parsed = doc::parse_entity_id(text);
  return parsed && parsed->kind == doc::EntityKind::edge;
}

// Where a corner kind's mark lands in the model: a centre mark on a circular edge at the circle's
// centre, never on the seam point the kernel starts the circle at; everything else on its corner.
std::optional<Vec3> landing(ReferenceResolver& references, AnnotationKind kind, std::string_view entity) {
  // The edge test is needed because a centre mark may also name a plain corner, which takes the
  // ordinary path below.
  if (kind == AnnotationKind::centre_mark && names_edge(entity)) {
    const CircularEdge circle = references.circular_edge(entity);
    if (!circle.found) return std::nullopt;
    return circle.centre;
  }
  return references.corner(entity);
}

// A centre mark's edge: a circular one that exists now.
std::optional<DrawingRefusal> check_mark_edge(ReferenceResolver& references, const std::string& text) {
  // Tries the circle first, and looks up the edge's class only to explain a failure: no class
  // means that the edge does not exist, while a class means that it exists but is not a circle.
  if (references.circular_edge(text).found) return std::nullopt;
  const std::optional<std::string> curve = references.edge_curve_class(text);
  if (!curve) return unknown(kUnknownCircularEdge, unknown_circle_hint, text);
  return invalid(mark_not_circular, mark_not_circular_hint, {{"id", text}, {"curve", *curve}}, {text});
}

}  // namespace annotation_rules_detail

using namespace annotation_rules_detail;

std::optional<Vec3> annotation_landing(ReferenceResolver& references, doc::AnnotationKind kind,
                                       std::string_view entity) {
  return landing(references, kind, entity);
}

// Tells by kind alone, without looking at any entity, whether a mark goes through
// annotation_landing's corner path or is derived from the model.
bool lands_on_corners(doc::AnnotationKind kind) { return corner_kind(kind); }

std::optional<DrawingRefusal> check_annotation_text(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  // Counts code points, not bytes, so an accented letter stored in two UTF-8 bytes counts once. A
  // text of exactly the limit passes.
  if (const std::size_t count = code_point_count(*text); count > max_annotation_text) {
    return invalid(text_too_long, text_too_long_hint, {{"count", count}, {"limit", max_annotation_text}});
  }
  return std::nullopt;
}

// Judges the number of entities only, not what they are. It serves both for a list as sent and for
// the list an annotation would end up with.
std::optional<DrawingRefusal> check_points_at_count(doc::AnnotationKind kind, std::size_t count) {
  std::size_t minimum = 0;
  std::optional<std::size_t> maximum;
  switch (kind) {
    case AnnotationKind::centre_mark:
    case AnnotationKind::weld:
    case AnnotationKind::callout:
    case AnnotationKind::balloon:
    case AnnotationKind::bend_callout: minimum = 1, maximum = 1; break;
    case AnnotationKind::centreline: minimum = 2, maximum = 2; break;
    case AnnotationKind::surface_finish: maximum = 1; break;
    // Every leader is a corner resolved on each read and a line on every print, so a note's list
    // is bounded like a GD&T symbol's rather than left to the size of the message.
    case AnnotationKind::note: maximum = max_note_leaders; break;
    // A kind without a case of its own has no bound, so any count passes.
    default: return std::nullopt;
  }
  // Both ends are included: a weld passes with 1 and fails with 0 or 2, and a surface finish
  // passes with 0 or 1.
  if (count >= minimum && (!maximum || count <= *maximum)) return std::nullopt;
  // Each case above sets a maximum, so reading it here and in the arguments finds a value. Equal
  // ends give "exactly", and a minimum of 0 gives "most".
  const char* range = minimum == *maximum ? "exactly" : minimum != 0 ? "between" : "most";
  return invalid(count_wrong, count_wrong_hint,
                 {{"kind", kind_name(kind)},
                  {"range", range},
                  {"minimum", minimum},
                  {"maximum", *maximum},
                  {"count", count}});
}

// Checks each sent id against what the kind may point at and returns the accepted ids in the order
// sent. Nothing sent and an empty list differ: the first returns with `given` false, the second
// with `given` true and no ids, which set_annotation takes as a request to drop the leaders.
AnnotationEntities parse_annotation_entities(const doc::Document& document,
                                             const std::optional<std::vector<std::string>>& sent,
                                             doc::AnnotationKind kind, const AnnotationReplay& replay,
                                             const FaceReader& faces) {
  AnnotationEntities read;
  if (!sent) return read;
  // Starts the result over before setting the refusal, so no ids accepted earlier in the loop come
  // back with it and `given` is false.
  const auto refuse = [&read](DrawingRefusal refusal) {
    read = AnnotationEntities{};
    read.refusal = std::move(refusal);
    return read;
  };
  // Comes before any lookup, so that a list that is too long is turned away without resolving its
  // entries.
  if (auto refusal = check_points_at_count(kind, sent->size())) return refuse(std::move(*refusal));
  read.given = true;
  // One resolver serves the whole list, so what it has read of the bodies can be shared between
  // ids.
  ReferenceResolver references(document);
  for (const std::string& text : *sent) {
    const std::optional<doc::EntityId> parsed = doc::parse_entity_id(text);
    if (kind == AnnotationKind::callout) {
      if (!parsed || parsed->kind != doc::EntityKind::feature) {
        return refuse(invalid(not_feature, not_feature_hint, {{"id", text}}, if_parsed(text)));
      }
      const doc::Feature* feature = document.find_feature(parsed->index);
      if (feature == nullptr) return refuse(unknown(unknown_feature, unknown_feature_hint, text));
      // The feature exists but was made by some other command, so this counts as a wrong argument
      // and not as an unknown entity.
      if (!is_hole_or_thread_feature(*feature)) {
        return refuse(invalid(not_hole, not_hole_hint, {{"id", text}, {"command", feature->command}}, {text}));
      }
    } else if (kind == AnnotationKind::bend_callout) {
      if (!parsed || parsed->kind != doc::EntityKind::face) {
        return refuse(invalid(doc::not_face_id, not_face_hint, {{"text", text}}, if_parsed(text)));
      }
      // An id the replay lists as unresolved skips both the lookup and the cylinder test, so a
      // recorded command can run again although its face is gone.
      if (list_has_entity_id(replay.unresolved, text)) {
        read.unresolved.push_back(text);
      } else {
        const std::optional<kernel::Face> face = find_face_surface(faces, text);
        if (!face) return refuse(unknown(doc::unknown_face_message, unknown_face_hint, text));
        // A bend's face is a cylinder; a flat wall exists and is found, but is refused here with
        // its surface named.
        if (face->surface != "cylinder") {
          const MessageArgument::Value surface = faces.surface_words ? MessageArgument::Value(faces.surface_words(*face))
                                                                     : MessageArgument::Value(face->surface_kind);
          return refuse(invalid(not_bend, not_bend_hint, {{"id", text}, {"surface", surface}}, {text}));
        }
      }
    } else if (kind == AnnotationKind::centre_mark && parsed && parsed->kind == doc::EntityKind::edge) {
      // An edge id goes through the circle check. A centre mark on a corner falls through to the
      // last branch with the other corner kinds.
      if (list_has_entity_id(replay.unresolved, text)) read.unresolved.push_back(text);
      else if (auto refusal = check_mark_edge(references, text)) return refuse(std::move(*refusal));
    } else {
      // Must come before the general corner test, which would also refuse the id but with a
      // message that does not mention edges.
      if (kind == AnnotationKind::centre_mark && (!parsed || parsed->kind != doc::EntityKind::vertex)) {
        return refuse(invalid(not_mark_operand, not_mark_operand_hint, {{"id", text}}, if_parsed(text)));
      }
      if (!parsed || parsed->kind != doc::EntityKind::vertex) {
        return refuse(invalid(kNotCornerId, not_corner_hint, {{"id", text}}, if_parsed(text)));
      }
      // The replay list is asked first, because looking up a lost corner would end in a refusal.
      if (list_has_entity_id(replay.unresolved, text)) read.unresolved.push_back(text);
      else if (!references.corner(text)) return refuse(unknown(kUnknownCorner, unknown_corner_hint, text));
    }
    // An unresolved id is added here too, so the annotation goes on naming what it pointed at.
    read.ids.push_back(text);
  }
  return read;
}

// Builds a resolver for a single corner. A caller with many corners should use the overload that
// takes one, as add_balloons does.
BalloonResolution resolve_balloon_corner(const doc::Document& document, std::string_view corner) {
  ReferenceResolver references(document);
  return resolve_balloon_corner(references, document, corner);
}

BalloonResolution resolve_balloon_corner(ReferenceResolver& references, const doc::Document& document,
                                         std::string_view corner) {
  BalloonResolution resolution;
  resolution.corner = references.corner(corner);
  // Dangling means that the corner itself no longer resolves. A corner that resolves on a body
  // without a placement is not dangling; it merely has no item to print.
  resolution.dangling = !resolution.corner;
  if (resolution.dangling) return resolution;
  if (const doc::Body* body = body_of_corner(document, corner)) {
    // Saved first, because the next line replaces the whole resolution with one that knows the
    // owner but no corner.
    std::optional<Vec3> at = resolution.corner;
    resolution = resolve_balloon_owner(document, *body);
    resolution.corner = at;
  }
  return resolution;
}

// Starts from a body and not from a corner, so `corner` is left for the caller to fill.
// add_balloons uses it to look up a body's owner once for all of its vertices.
BalloonResolution resolve_balloon_owner(const doc::Document& document, const doc::Body& body) {
  BalloonResolution resolution;
  resolution.dangling = false;
  BalloonOwner owner = balloon_owner(document, &body);
  resolution.placement = std::move(owner.placement);
  resolution.component = std::move(owner.component);
  resolution.item = owner.item;
  // The number is printed in plain decimal, so item 3 gives "3". Without an item the text is left
  // as it was made, and the caller has to test `item`.
  if (owner.item) resolution.text = std::to_string(*owner.item);
  return resolution;
}

// Kinds that draw themselves or read their words from the model accept only an empty text, where
// even a single space is refused. The others need at least one character that is not blank.
// `replaying` relaxes only the second rule.
std::optional<DrawingRefusal> check_annotation_words(doc::AnnotationKind kind, std::string_view text, bool replaying) {
  switch (kind) {
    case AnnotationKind::centre_mark:
    case AnnotationKind::centreline:
      if (text.empty()) return std::nullopt;
      return invalid(mute_words, mute_words_hint, {{"kind", kind_name(kind)}});
    case AnnotationKind::callout:
      if (text.empty()) return std::nullopt;
      return invalid(callout_words, callout_words_hint, {{"kind", kind_name(kind)}});
    case AnnotationKind::balloon:
      if (text.empty()) return std::nullopt;
      return invalid(balloon_words, balloon_words_hint);
    case AnnotationKind::bend_callout:
      if (text.empty()) return std::nullopt;
      return invalid(bend_words, bend_words_hint);
    default:
      // A recorded command replays as it was accepted, whatever it said.
      if (replaying || says_something(text)) return std::nullopt;
      return invalid(needs_words, needs_words_hint, {{"kind", kind_name(kind)}});
  }
}

// A bend callout needs a flat-pattern view, whatever it points at. For the other kinds the view
// matters only when ids were sent, so a general note without a leader passes on a flat view.
std::optional<DrawingRefusal> check_annotation_view(const doc::View& view, doc::AnnotationKind kind,
                                                    const std::vector<std::string>& sent) {
  if (kind == AnnotationKind::bend_callout) {
    if (view.flatPattern) return std::nullopt;
    return invalid(not_flat, not_flat_hint, {{"id", doc::id_of(view)}}, {doc::id_of(view)});
  }
  if (sent.empty()) return std::nullopt;
  return refuse_on_flat_view(view, "leader");
}

// Compares the kind of each id with what the annotation kind points at, without asking whether the
// entity still exists. That lets a change of kind be judged against stored ids that may already
// dangle.
std::optional<DrawingRefusal> check_annotation_operands(doc::AnnotationKind kind,
                                                        const std::vector<std::string>& entities) {
  // The defaults serve the kinds that point at corners; the lines below override them for the
  // others.
  doc::EntityKind expected = doc::EntityKind::vertex;
  const char* operand = "corners";
  const Template* hint = &corner_operand_hint;
  if (kind == AnnotationKind::callout) expected = doc::EntityKind::feature, operand = "feature", hint = &feature_operand_hint;
  if (kind == AnnotationKind::bend_callout) expected = doc::EntityKind::face, operand = "face", hint = &face_operand_hint;
  // Only the word in the message changes: `expected` stays at vertex, and the loop lets edges
  // through separately.
  if (kind == AnnotationKind::centre_mark) operand = "mark";
  for (const std::string& id : entities) {
    const std::optional<doc::EntityId> parsed = doc::parse_entity_id(id);
    if (parsed && parsed->kind == expected) continue;
    // Allowed for a centre mark alone. If one on "eg:1.3" is turned into a note without new
    // entities, the count of 1 passes but the edge is refused here.
    if (kind == AnnotationKind::centre_mark && parsed && parsed->kind == doc::EntityKind::edge) continue;
    // Stops at the first id that does not fit, so the refusal names that one only.
    return invalid(wrong_operand, *hint, {{"kind", kind_name(kind)}, {"operand", operand}, {"id", id}}, {id});
  }
  return std::nullopt;
}

}  // namespace kelvo::drawing
