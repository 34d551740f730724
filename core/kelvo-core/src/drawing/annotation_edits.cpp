#include <algorithm>
#include <cmath>

#include "argument_members.hpp"
#include "document/drawing_steps.hpp"
#include "drawing/annotations.hpp"
#include "drawing/dimension_arguments.hpp"
#include "drawing/drawing_arguments.hpp"
#include "drawing/drawing_refusal.hpp"
#include "drawing/flat_view.hpp"
#include "drawing/view_chains.hpp"
#include "drawing/view_scale.hpp"
#include "drawing/vocabulary.hpp"
#include "kernel/naming_capture.hpp"

namespace kelvo::drawing {
namespace annotation_edits_detail {

using Template = MessageTemplate;
using doc::AnnotationKind;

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

bool worded_kind(AnnotationKind kind) {
  return kind == AnnotationKind::note || kind == AnnotationKind::surface_finish || kind == AnnotationKind::weld;
}

DrawingAnswer annotation_reply(const doc::Document& document, const doc::Annotation& annotation) {
  DrawingAnswer answer;
  answer.result = annotation_json(document, annotation);
  answer.drawing_id = answer.result["drawing"];
  return answer;
}

// The corner a balloon points at: the placement's highest in the picture, then the one furthest
// right, then the nearest.
struct Candidate {
  std::string placement;
  std::string corner;
  ViewPoint at;
};

bool replaces(const ViewPoint& now, const ViewPoint& kept) {
  if (now.v > kept.v) return true;
  if (now.v != kept.v) return false;
  if (now.u > kept.u) return true;
  return now.u == kept.u && now.depth < kept.depth;
}

}  // namespace annotation_edits_detail

using namespace annotation_edits_detail;

DrawingAnswer add_annotation(doc::Document& document, const json& args, doc::StepOptions options,
                             const AnnotationReplay& replay, const FaceReader& faces) {
  ResolvedEntity resolved = resolve_view_argument(document, args);
  if (resolved.refusal) return refused(std::move(*resolved.refusal));
  const SentValue<AnnotationKind> sent_kind = read_annotation_kind(args);
  if (sent_kind.refusal) return refused(*sent_kind.refusal);
  const AnnotationKind kind = sent_kind.value.value_or(AnnotationKind::note);
  AnnotationEntities entities = parse_annotation_entities(document, args, kind, replay, faces);
  if (entities.refusal) return refused(std::move(*entities.refusal));
  if (const doc::View* view = doc::find_drawing_view(document, resolved.id)) {
    if (auto refusal = check_annotation_view(*view, kind, entities.ids)) return refused(std::move(*refusal));
  }
  SentValue<std::string> text = read_annotation_text(args);
  if (text.refusal) return refused(std::move(*text.refusal));
  if (!text.value && worded_kind(kind)) {
    return refused(DrawingRefusal{ErrorCode::invalid_argument,
                                  text_required,
                                  text_required_hint,
                                  {{"kind", std::string(annotation_kind_name(kind))}},
                                  {}});
  }
  if (auto refusal = check_points_at_count(kind, entities.ids.size())) return refused(std::move(*refusal));
  if (auto refusal = check_annotation_words(kind, text.value.value_or(""), replay.replaying)) {
    return refused(std::move(*refusal));
  }
  const ArgumentRead<double> x = read_view_point_coordinate(args, "x");
  if (x.refusal) return refused(*x.refusal);
  const ArgumentRead<double> y = read_view_point_coordinate(args, "y");
  if (y.refusal) return refused(*y.refusal);
  const doc::Annotation* made = doc::add_annotation(
      document, resolved.number, kind, std::move(text.value).value_or(""), std::move(entities.ids),
      x.given ? x.value : 0.0, y.given ? y.value : 0.0, std::move(options), std::move(entities.unresolved));
  if (made == nullptr) return refused(record_left(named_here_left::view));
  return annotation_reply(document, *made);
}

DrawingAnswer set_annotation(doc::Document& document, const json& args, doc::StepOptions options,
                             const AnnotationReplay& replay, const FaceReader& faces) {
  ResolvedEntity resolved = resolve_annotation_argument(document, args);
  if (resolved.refusal) return refused(std::move(*resolved.refusal));
  const doc::Annotation current = *doc::find_drawing_annotation(document, resolved.id);
  const SentValue<AnnotationKind> sent_kind = read_annotation_kind(args);
  if (sent_kind.refusal) return refused(*sent_kind.refusal);
  const AnnotationKind kind = sent_kind.value.value_or(current.kind);
  AnnotationEntities entities = parse_annotation_entities(document, args, kind, replay, faces);
  if (entities.refusal) return refused(std::move(*entities.refusal));
  if (const doc::View* view = doc::find_view_of_annotation(document, resolved.id)) {
    if (auto refusal = check_annotation_view(*view, kind, entities.ids)) return refused(std::move(*refusal));
  }
  SentValue<std::string> text = read_annotation_text(args);
  if (text.refusal) return refused(std::move(*text.refusal));
  const ArgumentRead<double> x = read_view_point_coordinate(args, "x");
  if (x.refusal) return refused(*x.refusal);
  const ArgumentRead<double> y = read_view_point_coordinate(args, "y");
  if (y.refusal) return refused(*y.refusal);
  if (!sent_kind.value && !text.value && !entities.given && !x.given && !y.given) {
    return refused(DrawingRefusal{ErrorCode::invalid_argument, nothing, nothing_hint, {}, {}});
  }
  const std::vector<std::string>& pointed = entities.given ? entities.ids : current.entities;
  if (auto refusal = check_points_at_count(kind, pointed.size())) return refused(std::move(*refusal));
  if (auto refusal = check_annotation_operands(kind, pointed)) return refused(std::move(*refusal));
  if (auto refusal = check_annotation_words(kind, text.value ? *text.value : current.text, replay.replaying)) {
    return refused(std::move(*refusal));
  }
  std::optional<std::vector<std::string>> sent_entities;
  if (entities.given) sent_entities = std::move(entities.ids);
  if (!doc::set_annotation(document, resolved.number, sent_kind.value, std::move(text.value), std::move(sent_entities),
                           x.given ? std::optional<double>(x.value) : std::nullopt,
                           y.given ? std::optional<double>(y.value) : std::nullopt, std::move(options),
                           std::move(entities.unresolved))) {
    return refused(record_left(named_here_left::annotation, {resolved.id}));
  }
  return annotation_reply(document, *doc::find_drawing_annotation(document, resolved.id));
}

DrawingAnswer remove_annotation(doc::Document& document, const json& args, doc::StepOptions options) {
  ResolvedEntity resolved = resolve_annotation_argument(document, args);
  if (resolved.refusal) return refused(std::move(*resolved.refusal));
  const doc::View* view = doc::find_view_of_annotation(document, resolved.id);
  const std::string view_id = view ? doc::id_of(*view) : "";
  const json drawing_id = drawing_changed_for_view(document, view_id);
  if (!doc::remove_annotation(document, resolved.number, std::move(options))) {
    return refused(record_left(named_here_left::annotation, {resolved.id}));
  }
  DrawingAnswer answer;
  answer.result = {{"annotation", resolved.id}, {"view", view_id.empty() ? json(nullptr) : json(view_id)}};
  answer.drawing_id = drawing_id;
  return answer;
}

BalloonsAnswer add_balloons(doc::Document& document, const json& args, doc::StepOptions options) {
  BalloonsAnswer out;
  ResolvedEntity resolved = resolve_view_argument(document, args);
  if (resolved.refusal) {
    out.answer = refused(std::move(*resolved.refusal));
    return out;
  }
  const doc::View* view = doc::find_drawing_view(document, resolved.id);
  const doc::Sheet* sheet = doc::find_sheet_of_view(document, resolved.id);
  if (view == nullptr || sheet == nullptr) {
    out.answer = refused(record_left(named_here_left::view, {resolved.id}));
    return out;
  }
  if (auto refusal = refuse_on_flat_view(*view, "leader")) {
    out.answer = refused(std::move(*refusal));
    return out;
  }
  double standoff = default_standoff;
  if (const json* member = argument_member(args, "standoff")) {
    if (!member->is_number() || !std::isfinite(member->get<double>()) || !(member->get<double>() > 0.0)) {
      out.answer = refused(DrawingRefusal{ErrorCode::invalid_argument, standoff_bad, standoff_bad_hint, {}, {}});
      return out;
    }
    standoff = member->get<double>();
  }
  if (const double scale = view_effective_scale(*sheet, *view); scale > 0.0) standoff /= scale;
  const doc::Drawing* drawing = doc::find_drawing_of_view(document, resolved.id);
  const ViewBasis basis =
      view_basis_of(*sheet, *view, drawing ? drawing->projection : doc::ProjectionAngle::first);

  ReferenceResolver references(document);
  std::vector<std::string> ballooned;
  for (const doc::Annotation& annotation : view->annotations) {
    if (annotation.kind != AnnotationKind::balloon || annotation.entities.empty()) continue;
    BalloonResolution resolution = resolve_balloon_corner(references, document, annotation.entities.front());
    if (!resolution.placement.empty()) ballooned.push_back(std::move(resolution.placement));
  }

  // The corners a placement's bodies show, one vertex list per body; every corner of a body
  // belongs to the body's placement, so its part is looked up once.
  std::vector<Candidate> candidates;
  for (const doc::Body* body : view_source_bodies(document, *view)) {
    if (body->occurrence == 0) continue;
    const BalloonResolution owner = resolve_balloon_owner(document, *body);
    if (!owner.item || owner.placement.empty()) continue;
    if (std::find(ballooned.begin(), ballooned.end(), owner.placement) != ballooned.end()) continue;
    kernel::KernelError error;
    const std::vector<kernel::VertexInfo> corners = kernel::vertices(body->brep_solid().shape, error);
    if (error.reports_failure()) continue;
    for (std::size_t i = 0; i < corners.size(); ++i) {
      const Vec3& p = corners[i].position;
      const ViewPoint at = project_to_view(basis, p.x, p.y, p.z);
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

  const json count = ballooned.size();
  if (candidates.empty()) {
    out.answer.result = {{"view", resolved.id}, {"balloons", json::array()}, {"alreadyBallooned", count}};
    return out;
  }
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
  const std::vector<doc::AnnotationNumber> ids = doc::add_balloons(document, resolved.number, std::move(balloons), std::move(options));
  if (ids.empty()) {
    out.answer = refused(record_left(named_here_left::view, {resolved.id}));
    return out;
  }
  // The balloons are the last ones on the view, so where they stand is looked up once for all.
  json made = json::array();
  if (const doc::View* holder = doc::find_drawing_view(document, resolved.id)) {
    const doc::Sheet* on = doc::find_sheet_of_view(document, resolved.id);
    const doc::Drawing* owner = doc::find_drawing_of_view(document, resolved.id);
    const std::size_t first = holder->annotations.size() - std::min(ids.size(), holder->annotations.size());
    for (std::size_t i = first; i < holder->annotations.size(); ++i) {
      json balloon = annotation_record_json(holder->annotations[i]);
      balloon["view"] = doc::id_of(*holder);
      balloon["sheet"] = on ? json(doc::id_of(*on)) : json(nullptr);
      balloon["drawing"] = owner ? json(doc::id_of(*owner)) : json(nullptr);
      made.push_back(std::move(balloon));
    }
  }
  out.answer.result = {{"view", resolved.id}, {"balloons", std::move(made)}, {"alreadyBallooned", count}};
  out.answer.drawing_id = drawing_changed_for_view(document, resolved.id);
  out.changed = true;
  return out;
}

}  // namespace kelvo::drawing
