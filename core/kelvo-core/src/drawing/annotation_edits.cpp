/*
 * Adds, changes and removes annotations on drawing views, and adds balloons for the parts a view
 * shows. Each edit locates its item, runs its checks, returns a refusal at the first that fails,
 * and only then calls the matching doc:: step, so a request refused by a check leaves the document
 * as it was. When an add leaves out a coordinate, the mark is tried on a bare view, and most kinds
 * go through a search for room on the sheet. If the doc:: step itself reports failure, that
 * becomes a refusal too.
 */
#include <algorithm>
#include <cmath>

#include "document/drawing_steps.hpp"
#include "drawing/annotations.hpp"
#include "drawing/dimension_arguments.hpp"
#include "drawing/drawing_refusal.hpp"
#include "drawing/flat_view.hpp"
#include "drawing/mark_places.hpp"
#include "drawing/sheet_draft.hpp"
#include "drawing/view_chains.hpp"
#include "drawing/view_marks.hpp"
#include "drawing/view_rows.hpp"
#include "drawing/view_scale.hpp"
#include "drawing/vocabulary.hpp"
#include "kernel/naming_capture.hpp"

namespace kelvo::drawing {
namespace annotation_edits_detail {

using Template = MessageTemplate;
using doc::AnnotationKind;

// Used when `text` is absent altogether. A text that was sent but is empty gets its answer from
// check_annotation_words instead.
constexpr Template text_required{
    "drawing_annotation.text_required_kind",
    "`text` is required - {kind, select, note {a note} centre_mark {a centre_mark} centreline {a centreline} "
    "surface_finish {a surface_finish} weld {a weld} callout {a callout} balloon {a balloon} bend_callout {a "
    "bend_callout} other {a {kind}}} with no words says nothing."};
constexpr Template text_required_hint{
    "drawing_annotation.text_required_kind.hint",
    "e.g. \"BREAK ALL SHARP EDGES\" on a note, \"3.2\" on a surface finish, \"a5\" on a weld. Leave `entities` out "
    "for a general note that points at nothing. A centre mark and a centreline take no text at all - they draw "
    "themselves from the corners they name - and a callout reads its own off the hole or thread it names."};
constexpr Template nothing{"drawing_annotation.nothing_change_send_least",
                           "Nothing to change - send at least one of kind, text, entities, x or y."};
constexpr Template nothing_hint{
    "drawing_annotation.nothing_change_send_least.hint",
    "Absent fields are left exactly as they are, so a retry is always safe. Sending an empty entities list is a "
    "change: it takes the leaders off, leaving a general note."};
constexpr Template standoff_bad{"drawing_annotation.standoff_positive_number", "`standoff` is not a positive number."};
constexpr Template standoff_bad_hint{
    "drawing_annotation.standoff_positive_number.hint",
    "It is how far each balloon sits from the corner it points at, in millimetres ON THE SHEET - 10 by default. "
    "Leave it out for that."};

// A balloon's standoff when none is sent, sheet millimetres.
constexpr double default_standoff = 10.0;

// The kinds whose words a person must supply; the others draw themselves or take their words from
// what they point at.
bool worded_kind(AnnotationKind kind) {
  return kind == AnnotationKind::note || kind == AnnotationKind::surface_finish || kind == AnnotationKind::weld;
}

// The corner a balloon points at: the placement's highest in the picture, then the one furthest
// right, then the nearest.
struct Candidate {
  // Appears once in the candidate list: add_balloons keeps one entry per placement and improves it
  // in place.
  std::string placement;
  // The id of the kept vertex, which becomes the balloon's single entity.
  std::string corner;
  // Where the corner falls in the view, before the standoff is added.
  ViewPoint at;
};

// Compares v, then u, then the smaller depth, and on a full tie the earlier corner stays. With (u
// 4, v 9) kept, a corner at (6, 9) replaces it and one at (20, 8) does not. The comparisons are
// exact, with no tolerance.
bool replaces(const ViewPoint& now, const ViewPoint& kept) {
  if (now.v > kept.v) return true;
  if (now.v != kept.v) return false;
  if (now.u > kept.u) return true;
  return now.u == kept.u && now.depth < kept.depth;
}

// The view drawn with the mark standing at each place tried: what the mark points at and says does
// not hang on where its words stand, so it is read once for the whole search.
MarkAt at_each_place(const SceneView& bare, SceneAnnotation mark) {
  // Holds `bare` by reference, so that view must outlive the returned function. The mark is moved
  // in and kept by value.
  return [&bare, mark = std::move(mark)](Vec2 p) {
    // A fresh copy for each place tried, so that earlier trial marks do not pile up in the view.
    SceneView drawn = bare;
    SceneAnnotation& placed = drawn.annotations.emplace_back(mark);
    placed.x = p.x;
    placed.y = p.y;
    return drawn;
  };
}

// Each balloon where its standoff puts it when that is clear, else where the search finds it room,
// weighed against the sheet holding the balloons placed before it: on a copy of the document,
// which takes each as it is placed.
void place_balloons(const doc::Document& document, doc::ViewNumber view_number, const ViewBasis& basis,
                    const FaceReader& faces, std::vector<doc::Annotation>& balloons) {
  // The trial balloons go into this copy, which leaves the real document untouched until
  // add_balloons makes its one step there.
  doc::Document scratch = document;
  // Balloons change no body, so what is read of the bodies, and the picture, hold for every balloon.
  ReferenceResolver references(scratch);
  // Filled on the first pass, because it needs the view that is located inside the loop.
  std::optional<OwnPicture> picture;
  for (doc::Annotation& balloon : balloons) {
    // Located afresh for each balloon, because the add at the end of the loop changes the drawing
    // that these pointers lead into.
    const doc::DrawingPlace<doc::View> place = scratch.drawings().locate<doc::View>(view_number.value);
    if (!place) return;
    HeldHoles holes(scratch, *place.view);
    const SceneView bare = bare_view(scratch, *place.sheet, *place.view);
    const MarkAt mark_at = at_each_place(bare, annotation_mark(scratch, *place.view, basis, balloon, faces, references, holes));
    if (!picture) picture = own_picture(scratch, *place.view, faces);
    // The standoff position goes in as the preferred spot while both fixed coordinates stay empty,
    // so the search may move the balloon along either axis.
    const Vec2 at = place_mark(scratch,
                               {*place.sheet, *place.view, InkOwner::Kind::annotation, mark_at, std::nullopt,
                                std::nullopt, Vec2{balloon.x, balloon.y}, &references, &*picture},
                               faces);
    balloon.x = at.x;
    balloon.y = at.y;
    // Added only once its final place is known, so that the next balloon is weighed against it
    // there.
    doc::add_balloons(scratch, view_number, {balloon}, {});
  }
}

}  // namespace annotation_edits_detail

using namespace annotation_edits_detail;

// Checks the request in a fixed order, works out any coordinate that was left out, then makes the
// step. The first refusal found is the one returned, so the order of the checks decides which
// message a request with several mistakes gets.
Answer<Placed<doc::AnnotationNumber>> add_annotation(doc::Document& document, const AddAnnotation& request,
                                                     doc::StepOptions options, const AnnotationReplay& replay,
                                                     const FaceReader& faces) {
  using Number = Placed<doc::AnnotationNumber>;
  const AnnotationFields& sent = request.fields;
  const doc::DrawingPlace<doc::View> place = document.drawings().locate<doc::View>(request.view.value);
  const doc::View* view = place.view;
  if (view == nullptr) return refuse<Number>(record_left(named_here_left::view));
  const AnnotationKind kind = sent.kind.value_or(AnnotationKind::note);
  AnnotationEntities entities = parse_annotation_entities(document, sent.entities, kind, replay, faces);
  if (entities.refusal) return refuse<Number>(std::move(*entities.refusal));
  if (auto refusal = check_annotation_view(*view, kind, entities.ids)) return refuse<Number>(std::move(*refusal));
  if (auto refusal = check_annotation_text(sent.text)) return refuse<Number>(std::move(*refusal));
  // Tests only for absent text. On a replay an empty text can still pass, through
  // check_annotation_words below, but an absent one cannot.
  if (!sent.text && worded_kind(kind)) {
    return refuse<Number>(DrawingRefusal{ErrorCode::invalid_argument,
                                         text_required,
                                         text_required_hint,
                                         {{"kind", std::string(annotation_kind_name(kind))}},
                                         {}});
  }
  // The parser counts only a list that was sent. This catches a kind that needs one when none was:
  // a centre mark without `entities` has a count of 0 against a minimum of 1.
  if (auto refusal = check_points_at_count(kind, entities.ids.size())) return refuse<Number>(std::move(*refusal));
  if (auto refusal = check_annotation_words(kind, sent.text.value_or(""), replay.replaying)) {
    return refuse<Number>(std::move(*refusal));
  }
  if (auto refusal = check_view_point(sent.x, "x")) return refuse<Number>(std::move(*refusal));
  if (auto refusal = check_view_point(sent.y, "y")) return refuse<Number>(std::move(*refusal));
  // The zeros are starting values: the block below works out each coordinate that was not sent.
  Vec2 at{sent.x.value_or(0.0), sent.y.value_or(0.0)};
  std::optional<PaperBox> caption_before;
  if (!sent.x || !sent.y) {
    // Read before the document changes, so that placed_mark receives the caption as it stood
    // without the new annotation.
    caption_before = printed_caption(document, *place.sheet, request.view, faces);
    // Stands in for the annotation while it is being placed. It copies the ids, because the
    // originals are moved into the step further down.
    const doc::Annotation probe{.kind = kind,
                                .text = sent.text.value_or(""),
                                .entities = entities.ids,
                                .unresolved = entities.unresolved};
    const ViewBasis basis = view_basis_of(*place.sheet, *view, place.drawing->projection);
    ReferenceResolver references(document);
    HeldHoles holes(document, *view);
    const SceneView bare = bare_view(document, *place.sheet, *view);
    SceneAnnotation read = annotation_mark(document, *view, basis, probe, faces, references, holes);
    if (kind == AnnotationKind::bend_callout) land_bend_callout(view_bend_rows(document, *view), probe, read);
    const MarkAt mark_at = at_each_place(bare, std::move(read));
    if (kind == AnnotationKind::centre_mark || kind == AnnotationKind::centreline) {
      // A mark with no words stands on what it marks: where a lost one's amber cross then shows.
      const SceneView drawn = mark_at(at);
      // Reads the new mark with front(), which relies on the bare view holding no annotations of
      // its own.
      const std::vector<Vec2>& points = drawn.annotations.front().points;
      // A sent coordinate wins over the point's: with x sent as 30, no y, and a first point at
      // (12, 5), the mark stands at (30, 5). With no points, the zeros remain.
      if (!points.empty()) at = {sent.x.value_or(points.front().x), sent.y.value_or(points.front().y)};
    } else {
      // The coordinates that were sent are passed along as fixed, so the search has only the
      // missing ones to choose.
      at = place_mark(document, {*place.sheet, *view, InkOwner::Kind::annotation, mark_at, sent.x, sent.y}, faces);
    }
  }
  const doc::Annotation* made =
      doc::add_annotation(document, request.view, kind, sent.text.value_or(""), std::move(entities.ids), at.x, at.y,
                          std::move(options), std::move(entities.unresolved));
  if (made == nullptr) return refuse<Number>(record_left(named_here_left::view));
  return {placed_mark<doc::Annotation>(document, doc::number_of(*made), caption_before, faces), std::nullopt};
}

// Checks the annotation as it would stand after the change, mixing sent fields with stored ones,
// because a new kind can clash with text or entities the request does not mention.
Answer<Placed<doc::AnnotationNumber>> set_annotation(doc::Document& document, const SetAnnotation& request,
                                                     doc::StepOptions options, const AnnotationReplay& replay,
                                                     const FaceReader& faces) {
  using Number = Placed<doc::AnnotationNumber>;
  const AnnotationFields& sent = request.fields;
  const std::vector<std::string> named{doc::id_text(request.annotation)};
  const doc::DrawingPlace<doc::Annotation> place =
      document.drawings().locate<doc::Annotation>(request.annotation.value);
  if (!place) return refuse<Number>(record_left(named_here_left::annotation, named));
  // A copy, so the stored fields can be compared without holding on to the document's own item.
  const doc::Annotation current = *place.item;
  const AnnotationKind kind = sent.kind.value_or(current.kind);
  AnnotationEntities entities = parse_annotation_entities(document, sent.entities, kind, replay, faces);
  if (entities.refusal) return refuse<Number>(std::move(*entities.refusal));
  // Only ids sent in this request are passed, so a plain move is not judged on the entities
  // already stored.
  if (auto refusal = check_annotation_view(*place.view, kind, entities.ids)) return refuse<Number>(std::move(*refusal));
  if (auto refusal = check_annotation_text(sent.text)) return refuse<Number>(std::move(*refusal));
  if (auto refusal = check_view_point(sent.x, "x")) return refuse<Number>(std::move(*refusal));
  if (auto refusal = check_view_point(sent.y, "y")) return refuse<Number>(std::move(*refusal));
  if (!sent.kind && !sent.text && !entities.given && !sent.x && !sent.y) {
    return refuse<Number>(DrawingRefusal{ErrorCode::invalid_argument, nothing, nothing_hint, {}, {}});
  }
  // Refers either to the sent ids or to the stored ones, so it must not be used after the ids are
  // moved out below.
  const std::vector<std::string>& pointed = entities.given ? entities.ids : current.entities;
  if (auto refusal = check_points_at_count(kind, pointed.size())) return refuse<Number>(std::move(*refusal));
  // Matters when the kind changes alone. A note on "vx:1.0" turned into a callout passes the count
  // of 1 but is refused here, because a callout needs a feature.
  if (auto refusal = check_annotation_operands(kind, pointed)) return refuse<Number>(std::move(*refusal));
  if (auto refusal = check_annotation_words(kind, sent.text ? *sent.text : current.text, replay.replaying)) {
    return refuse<Number>(std::move(*refusal));
  }
  // Empty means leave the entities alone; a present but empty list means take them all off.
  std::optional<std::vector<std::string>> sent_entities;
  if (entities.given) sent_entities = std::move(entities.ids);
  if (!doc::set_annotation(document, request.annotation, sent.kind, sent.text, std::move(sent_entities),
                           sent.x, sent.y, std::move(options), std::move(entities.unresolved))) {
    return refuse<Number>(record_left(named_here_left::annotation, named));
  }
  return {placed_on_sheet<doc::Annotation>(document, request.annotation, faces), std::nullopt};
}

Answer<RemovedItem> remove_annotation(doc::Document& document, doc::AnnotationNumber annotation,
                                            doc::StepOptions options) {
  const std::vector<std::string> named{doc::id_text(annotation)};
  const doc::DrawingPlace<doc::Annotation> place = document.drawings().locate<doc::Annotation>(annotation.value);
  if (!place) return refuse<RemovedItem>(record_left(named_here_left::annotation, named));
  // Read before the removal, since the located view, sheet and drawing are reached through the
  // annotation that is about to go.
  const RemovedItem removed{doc::number_of(*place.view), doc::number_of(*place.sheet), doc::number_of(*place.drawing)};
  if (!doc::remove_annotation(document, annotation, std::move(options))) {
    return refuse<RemovedItem>(record_left(named_here_left::annotation, named));
  }
  return {removed, std::nullopt};
}

// Gives one balloon to each placement in the view that has a parts list item and no balloon yet.
// It lists the placements already ballooned, picks one corner for each remaining one, offsets the
// balloons, and adds them all in a single step.
Answer<BalloonsMade> add_balloons(doc::Document& document, const AddBalloons& request, doc::StepOptions options,
                                  const FaceReader& faces) {
  const std::vector<std::string> named{doc::id_text(request.view)};
  const doc::DrawingPlace<doc::View> place = document.drawings().locate<doc::View>(request.view.value);
  if (!place) return refuse<BalloonsMade>(record_left(named_here_left::view, named));
  const doc::View* view = place.view;
  const doc::Sheet* sheet = place.sheet;
  if (auto refusal = refuse_on_flat_view(*view, "leader")) return refuse<BalloonsMade>(std::move(*refusal));
  double standoff = default_standoff;
  if (request.standoff) {
    // The finite test stops infinity and NaN; the second test stops zero and negative values.
    if (!std::isfinite(*request.standoff) || !(*request.standoff > 0.0)) {
      return refuse<BalloonsMade>(DrawingRefusal{ErrorCode::invalid_argument, standoff_bad, standoff_bad_hint, {}, {}});
    }
    standoff = *request.standoff;
  }
  // Turns sheet millimetres into view units. At a scale of 0.5, a standoff of 10 becomes 20 in the
  // view and prints as 10 again. A scale that is not above zero leaves the value undivided.
  if (const double scale = view_effective_scale(*sheet, *view); scale > 0.0) standoff /= scale;
  const ViewBasis basis = view_basis_of(*sheet, *view, place.drawing->projection);

  ReferenceResolver references(document);
  std::vector<std::string> ballooned;
  for (const doc::Annotation& annotation : view->annotations) {
    if (annotation.kind != AnnotationKind::balloon || annotation.entities.empty()) continue;
    BalloonResolution resolution = resolve_balloon_corner(references, document, annotation.entities.front());
    // A balloon whose corner no longer resolves has no placement, so it does not keep its part
    // from getting a new one.
    if (!resolution.placement.empty()) ballooned.push_back(std::move(resolution.placement));
  }

  // The corners a placement's bodies show, one vertex list per body; every corner of a body
  // belongs to the body's placement, so its part is looked up once.
  std::vector<Candidate> candidates;
  for (const doc::Body* body : view_source_bodies(document, *view)) {
    // A body with occurrence 0 belongs to no placement, so there is no part to number.
    if (body->occurrence == 0) continue;
    const BalloonResolution owner = resolve_balloon_owner(document, *body);
    if (!owner.item || owner.placement.empty()) continue;
    if (std::find(ballooned.begin(), ballooned.end(), owner.placement) != ballooned.end()) continue;
    kernel::KernelError error;
    const std::vector<kernel::VertexInfo> corners = kernel::vertices(body->brep_solid().shape, error);
    // A body whose vertices cannot be read is passed over, and the rest still get their balloons.
    if (error.reports_failure()) continue;
    for (std::size_t i = 0; i < corners.size(); ++i) {
      const Vec3& p = corners[i].position;
      const ViewPoint at = project_to_view(basis, p.x, p.y, p.z);
      // Several bodies can share a placement, so the search runs across bodies and the best corner
      // among all of them is kept.
      auto kept = std::find_if(candidates.begin(), candidates.end(),
                               [&](const Candidate& candidate) { return candidate.placement == owner.placement; });
      if (kept == candidates.end()) {
        candidates.push_back({owner.placement, body->vertex_id(i), at});
      } else if (replaces(at, kept->at)) {
        kept->corner = body->vertex_id(i);
        kept->at = at;
      }
    }
  }

  BalloonsMade made;
  made.already_ballooned = ballooned.size();
  // Nothing left to balloon is a success, and it returns before any step is made.
  if (candidates.empty()) return {std::move(made), std::nullopt};
  std::vector<doc::Annotation> balloons;
  balloons.reserve(candidates.size());
  for (const Candidate& candidate : candidates) {
    doc::Annotation balloon;
    balloon.kind = AnnotationKind::balloon;
    balloon.entities = {candidate.corner};
    balloon.x = candidate.at.u + standoff;
    balloon.y = candidate.at.v + standoff;
    balloons.push_back(std::move(balloon));
  }
  // A standoff that was sent is obeyed exactly; only the default one may be moved to find room.
  if (!request.standoff) place_balloons(document, request.view, basis, faces, balloons);
  const std::vector<doc::AnnotationNumber> numbers =
      doc::add_balloons(document, request.view, std::move(balloons), std::move(options));
  if (numbers.empty()) return refuse<BalloonsMade>(record_left(named_here_left::view, named));
  made.balloons = placed_together<doc::Annotation, doc::AnnotationNumber>(document, numbers, faces);
  return {std::move(made), std::nullopt};
}

}  // namespace kelvo::drawing
