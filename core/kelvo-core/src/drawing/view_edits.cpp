/*
 * Carries out requests to add views to a sheet or remove one, answering with the view made or the
 * reason it was refused. A request that adds a view runs in a fixed order: find the sheet or
 * parent, check the arguments, work out a default place where one is needed, make the document
 * step, then report what the result prints over. The default place comes from a probe, a view that
 * is filled in like the real one but not in the document, which the layout weighs on the sheet.
 * The checks come before the step, so a refused argument leaves the document as it was.
 */
#include "drawing/view_edits.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "document/drawing_steps.hpp"
#include "document/entity_sentences.hpp"
#include "drawing/view_chains.hpp"
#include "drawing/sheet_arrangement.hpp"
#include "drawing/sheet_draft.hpp"
#include "drawing/view_room.hpp"
#include "drawing/vocabulary.hpp"
#include "kelvo/entity_id.hpp"
#include "kernel/flat_pattern.hpp"
#include "view_readers.hpp"

namespace kelvo::drawing {
namespace view_edits_detail {

using Template = MessageTemplate;

// The templates come in pairs, a message and its hint. A name in braces has to match a key set in
// the MessageArguments where the refusal is made, so renaming one means changing both places.
constexpr Template body_missing{"drawing_view.body_required_name_sheet",
                                "`body` is required - name the sheet-metal part to lay out flat."};
constexpr Template body_missing_hint{
    "drawing_view.body_required_name_sheet.hint",
    "A body is \"bd:<n>\", e.g. \"bd:1\". query.tree lists every one this document holds, and query.flat_pattern "
    "says whether one has a flat pattern."};


constexpr Template side_missing{"drawing_view.side_required_say_side",
                                "`side` is required - say which side of {name} the view sits on."};
constexpr Template side_missing_hint{
    "drawing_view.side_required_say_side.hint",
    "Send left, right, above or below. Which way the new view LOOKS follows from the drawing's projection angle, so "
    "the side is the only thing to choose."};

constexpr Template off_detail{"drawing_view.detail_view_nothing_projects",
                              "{name} ({id}) is a detail view, so nothing projects off it."};
constexpr Template off_detail_hint{
    "drawing_view.detail_view_nothing_projects.hint",
    "A detail is an enlargement of {parent}, not a view to arrange others around. Project off {parent} instead."};
// The fold hints carry the same advice as the plain ones, worded for a caller making an auxiliary
// view. refuse_as_projection_parent picks between them by its `folding` flag.
constexpr Template off_detail_fold_hint{
    "drawing_view.detail_view_nothing_projects.hint_drawing_view",
    "A detail is an enlargement of {parent}, not a view to arrange others around. Fold the auxiliary off {parent} "
    "instead."};
constexpr Template off_auxiliary{"drawing_view.auxiliary_view_nothing_projects",
                                 "{name} ({id}) is an auxiliary view, so nothing projects off it."};
// `from` chooses the wording: "view" names the auxiliary's own parent, while another value advises
// a base view in general. refuse_as_projection_parent sets it.
constexpr Template off_auxiliary_hint{
    "drawing_view.auxiliary_view_nothing_projects.hint",
    "A secondary auxiliary view is not built yet. Project off {from, select, view {{parent}} other {a base view}} "
    "instead, or make a second auxiliary of another face off that view."};
constexpr Template off_auxiliary_fold_hint{
    "drawing_view.auxiliary_view_nothing_projects.hint_fold",
    "A secondary auxiliary view is not built yet. Fold this one off {from, select, view {{parent}} other {a base "
    "view}} instead."};
constexpr Template off_isometric{"drawing_view.isometric_view_nothing_projects",
                                 "{name} ({id}) is an isometric view, so nothing projects off it."};
constexpr Template off_isometric_hint{
    "drawing_view.isometric_view_nothing_projects.hint",
    "Project off an orthographic view - front, back, left, right, top or bottom. drawing.place_view puts one on the "
    "sheet, and drawing.set_view can turn this one."};
constexpr Template off_isometric_fold_hint{
    "drawing_view.isometric_view_nothing_projects.hint_drawing_view",
    "Fold the auxiliary off an orthographic view that sees the face on edge - front, back, left, right, top or "
    "bottom. drawing.place_view puts one on the sheet."};
constexpr Template off_section{"drawing_view.section_view_auxiliary_cut",
                               "{name} ({id}) is a section view, and an auxiliary of a cut is not built yet."};
constexpr Template off_section_hint{"drawing_view.section_view_auxiliary_cut.hint",
                                    "Fold the auxiliary off {parent}, the view the section is cut from."};
// A detail or an auxiliary view looks at the folded part, which is not what a blank shows.
constexpr Template off_flat{
    "drawing_flat_view.carries_no_view",
    "{name} ({id}) is a flat-pattern view, so no {what, select, detail {detail view} other {auxiliary view}} is "
    "made off it."};
// `what` is matched against the word detail, and another value reads as an auxiliary view.
// refuse_flat_parent passes it on from its caller.
constexpr Template off_flat_hint{
    "drawing_flat_view.carries_no_view.hint",
    "{what, select, detail {A detail enlarges} other {An auxiliary view folds}} the picture of the folded part, and a "
    "flat pattern is the blank it is cut from, so the two would show different things. Make it off an ordinary view "
    "of the part (drawing.place_view)."};

constexpr Template already_detail{"drawing_view.already_detail_view", "{name} ({id}) is already a detail view."};
constexpr Template already_detail_hint{
    "drawing_view.already_detail_view.hint",
    "Enlarge or move its window instead - drawing.set_view takes detail {example} and scale on it - or make the "
    "detail off {parent}, the view it enlarges."};
constexpr Template detail_not_number{"drawing_view.detail_number", "`detail.{key}` is not a number."};
constexpr Template detail_not_number_hint{
    "drawing_view.detail_number.hint",
    "The centre and the radius are in {parent_name}''s own millimetres - the coordinates query.view_geometry answers "
    "its curves in, so a number read off the picture is the number to send."};
constexpr Template detail_radius{"drawing_view.detail_radius_greater_zero",
                                 "`detail.radius` is not greater than zero."};
constexpr Template detail_radius_hint{
    "drawing_view.detail_radius_greater_zero.hint",
    "A detail window is a circle with some size; send its radius in {parent_name}'s own millimetres."};
// Goes in as the `example` argument of already_detail_hint, which keeps its own braces out of the
// template text.
constexpr const char* window_example = "{x, y, radius}";
constexpr Template bad_cut_position{"drawing_view.position_number", "`position` is not a number."};
constexpr Template bad_cut_position_hint{
    "drawing_view.position_number.hint",
    "It is where the cut crosses {name}, in that view's own millimetres - the same coordinates query.view_geometry "
    "answers its curves in, so a number read off the picture is the number to send. Left out, the cut passes "
    "through the middle of the part."};

constexpr Template face_missing{"drawing_view.face_required_name_face",
                                "`face` is required - name the face the auxiliary view looks square at."};
constexpr Template face_missing_hint{
    "drawing_view.face_required_name_face.hint",
    "A face is \"fc:<body>.<face>\", e.g. \"fc:1.6\" - a planar face {name} sees on edge, such as the flat a chamfer "
    "or a draft leaves. query.measure says what each face is and which way it faces."};
constexpr Template not_planar{"drawing_view.auxiliary_needs_planar_face", "Face {face} is {surface}."};
constexpr Template not_planar_hint{
    "drawing_view.auxiliary_needs_planar_face.hint",
    "An auxiliary view looks square at a PLANAR face - the inclined flat a chamfer, a draft or an angled cut leaves. "
    "Name one of those; query.measure says what a face is."};
constexpr Template face_not_drawn{"drawing_view.face_draw",
                                  "Face {face} is on {body}, which {name} ({id}) does not draw."};
constexpr Template face_not_drawn_hint{
    "drawing_view.face_draw.hint",
    "Pick a face of a body that view draws, or send bodies on drawing.set_view naming {body} so the view draws it "
    "first."};
constexpr Template face_square{"drawing_view.face_already_seen_square",
                               "Face {face} is already seen square on in {name} ({id})."};
constexpr Template face_square_hint{
    "drawing_view.face_already_seen_square.hint",
    "An auxiliary view shows a face the parent sees on EDGE. This face is true-shape in that view already; fold the "
    "auxiliary off a view that sees it as a line - one looking along the face rather than at it."};
constexpr Template face_leans{
    "drawing_view.face_not_seen_on_edge",
    "Face {face} is not seen on edge in {name} ({id}): its normal leans {degrees} degrees out of that view's paper."};
constexpr Template face_leans_hint{
    "drawing_view.face_not_seen_on_edge.hint",
    "A primary auxiliary view is folded off a view that sees the face as a LINE. Turn the parent or project a view "
    "that looks along the face, then fold the auxiliary off that one; a secondary auxiliary view (off a face seen "
    "obliquely) is not built yet."};

// The clearance left between two pictures whose spacing is worked out, paper millimetres.
constexpr double picture_gap = 10.0;
// The radius of a detail window over a parent that draws nothing.
constexpr double empty_window_radius = 5.0;
// Within these, a face is seen square on, or on edge (the cosine between the face's normal and
// the parent's line of sight).
constexpr double square_on_cosine = 0.9999;
// A cosine of 0.0001 is a lean of about 0.006 degrees, while 0.9999 is about 0.8 degrees short of
// square on. A face between the two limits is refused as leaning.
constexpr double on_edge_cosine = 0.0001;

// Callers that name no entities or code get an empty list and invalid_argument, which suits a
// refusal caused by what was sent.
DrawingRefusal make_refusal(const Template& message, const Template& hint, MessageArguments args = {},
                            std::vector<std::string> entities = {}, ErrorCode code = ErrorCode::invalid_argument) {
  return {code, message, hint, std::move(args), std::move(entities)};
}

// The answer carries the refusal and no view number, so callers can return it straight from a
// failed check.
ViewAnswer view_refused(DrawingRefusal refusal) {
  ViewAnswer answer;
  answer.refusal = std::move(refusal);
  return answer;
}

// The view made, with what it and what moved to make room for it print over, whether any of them
// leaves the page, and where the layout left it over something, the scale that would hold it.
ViewAnswer view_made(const doc::Document& document, const doc::View* made, const MessageTemplate& left,
                     const Arrangement& arranged, const FaceReader& faces) {
  // A null view means the document step made nothing. `left` is the template for the record the
  // step was aimed at, a sheet or a parent view, so each caller passes its own.
  if (made == nullptr) return view_refused(record_left(left));
  ViewAnswer answer;
  answer.view = doc::number_of(*made);
  // The new view goes first and the moved items follow, so the report covers the neighbours that
  // were shifted as well as the newcomer.
  std::vector<SheetRecord> records{sheet_record(*made)};
  for (const SheetItem& item : arranged.moved) records.push_back(item.record);
  report_view(document, answer, records, faces);
  answer.moved = arranged.moved;
  // The suggested scale is passed on when the report found a clash or something off the page;
  // otherwise it would offer a remedy for a layout that needs none.
  if (!answer.overlaps.empty() || !answer.off_sheet.empty()) answer.fits_at_scale = arranged.fits_at_scale;
  return answer;
}

// Where a view goes that is placed by default: `probe`, standing where its own rule puts it,
// weighed on its sheet.
Arrangement arranged_view(const doc::Document& document, const doc::Sheet& sheet, doc::View probe,
                          std::optional<double> sent_x, std::optional<double> sent_y, const FaceReader& faces) {
  // The coordinates the caller sent travel beside the probe, so the layout can tell a fixed
  // coordinate from a default one. Views placed by an offset pass neither.
  return arrange_sheet(document, with_newcomer(sheet, std::move(probe)), {doc::EntityKind::drawing_view, sent_x, sent_y},
                       faces);
}

// The view a child is made from, on the sheet and in the drawing that hold it.
struct ParentView {
  // The pointers are borrowed from the place that locate_parent found; the struct owns neither the
  // view nor the sheet.
  const doc::View* view = nullptr;
  const doc::Sheet* sheet = nullptr;
  doc::ProjectionAngle projection = doc::ProjectionAngle::first;
};

// The parent is looked up by number alone, and its sheet and projection angle come with it. An
// unknown number gives an empty result, which callers turn into a refusal before reading a field.
std::optional<ParentView> locate_parent(const doc::Document& document, doc::ViewNumber number) {
  const doc::DrawingPlace<doc::View> place = document.drawings().locate<doc::View>(number.value);
  if (!place) return std::nullopt;
  return ParentView{place.view, place.sheet, place.drawing->projection};
}

// These two keys are shared by many of the refusals below; callers add further keys to the
// returned set where a template needs them.
MessageArguments name_and_id(const doc::View& view) { return {{"name", view.name}, {"id", doc::id_of(view)}}; }

// Looks at the stored direction of parentless views alone, because a child's facing follows from
// the folds above it. A flat pattern is left out, since its picture is a blank and not a direction
// of sight.
bool is_isometric_base(const doc::View& view) {
  return !has_parent(view) && !view.flatPattern && view.direction == doc::ViewDirection::isometric;
}

// Why nothing can be projected or folded off `parent`: a detail, an auxiliary view or a view
// below one, an isometric base view. `folding` words it for an auxiliary view.
std::optional<DrawingRefusal> refuse_as_projection_parent(const doc::Sheet& sheet, const doc::View& parent,
                                                          bool folding) {
  // Tested first, so a detail made off an auxiliary view is refused as a detail, and its hint
  // points to the view it enlarges.
  if (parent.detail) {
    MessageArguments args = name_and_id(parent);
    args.set("parent", parent_id(parent));
    return make_refusal(off_detail, folding ? off_detail_fold_hint : off_detail_hint, std::move(args), {doc::id_of(parent)});
  }
  if (has_auxiliary_lineage(sheet, parent)) {
    MessageArguments args = name_and_id(parent);
    // A parent that is itself the auxiliary can name the view it was folded off as the
    // alternative. A view further down the chain has a parent that would be refused too, so the
    // hint speaks of a base view.
    args.set("from", parent.auxiliary ? "view" : "base");
    args.set("parent", parent_id(parent));
    return make_refusal(off_auxiliary, folding ? off_auxiliary_fold_hint : off_auxiliary_hint, std::move(args),
                        {doc::id_of(parent)});
  }
  if (is_isometric_base(parent)) {
    return make_refusal(off_isometric, folding ? off_isometric_fold_hint : off_isometric_hint, name_and_id(parent));
  }
  return std::nullopt;
}

// Returns nothing for an ordinary parent. `what` has to be a word that off_flat selects on; the
// callers here pass "detail" and "auxiliary".
std::optional<DrawingRefusal> refuse_flat_parent(const doc::View& parent, const char* what) {
  if (!parent.flatPattern) return std::nullopt;
  MessageArguments args = name_and_id(parent);
  args.set("what", what);
  return make_refusal(off_flat, off_flat_hint, std::move(args), {doc::id_of(parent)});
}

// The shapes a view with this body list would draw.
std::vector<const kernel::Solid*> shapes_of(const doc::Document& document, const std::vector<doc::BodyNumber>& bodies) {
  doc::View probe;
  probe.bodies = bodies;
  return view_source_shapes(document, probe);
}

double positive_or_gap(double offset) { return offset > 0.0 && std::isfinite(offset) ? offset : picture_gap; }

// Tells which axis of the parent a child is set off along; add_projected uses it to choose the
// axis a default cut is measured on.
bool horizontal(doc::ProjectionSide side) {
  return side == doc::ProjectionSide::left || side == doc::ProjectionSide::right;
}

// The offset that leaves both pictures' dimension room between them, from the parent's extent
// (pmin, pmax) and the child's (nmin, nmax) on the side's axis, each at its own scale.
double spaced_offset(doc::ProjectionSide side, double pmin, double pmax, double nmin, double nmax) {
  const bool forward = side == doc::ProjectionSide::right || side == doc::ProjectionSide::above;
  const double gap = projected_view_gap(side);
  return positive_or_gap(forward ? pmax - nmin + gap : nmax - pmin + gap);
}

// A child's picture at paper place (0, 0) and its scale.
PaperBox picture_at_origin(const std::vector<const kernel::Solid*>& shapes, const ViewBasis& basis, double scale) {
  const auto [x0, x1] = shapes_extent_along(shapes, basis.right);
  const auto [y0, y1] = shapes_extent_along(shapes, basis.up);
  return {scale * x0, scale * y0, scale * x1, scale * y1};
}


// What the child views share before their own arguments: the bodies, the scale and the line
// flags, each the parent's where none was sent.
struct ChildArguments {
  std::vector<doc::BodyNumber> bodies;
  std::optional<double> scale;
  bool hidden_lines = false;
  bool tangent_edges = false;
};

// Fills `child` as it goes, so after a refusal its contents may be half set and callers drop it.
// `from` is handed to the scale check to say what kind of view is being made.
std::optional<DrawingRefusal> read_child_arguments(const doc::Document& document, const ChildView& sent,
                                                   const doc::View& parent, std::string_view from,
                                                   ChildArguments& child) {
  if (sent.bodies) {
    if (auto refusal = check_view_bodies(document, *sent.bodies)) return refusal;
  }
  // A list that was sent replaces the parent's whole list; the two are not merged. Sent bodies are
  // checked above, while the parent's are taken as they stand.
  child.bodies = sent.bodies ? *sent.bodies : parent.bodies;
  if (auto refusal = check_view_scale(sent.scale, from)) return refusal;
  // Unlike the bodies and line flags, an unsent scale stays empty here and is not filled with the
  // parent's number. detail_view relies on that to tell when to use its own enlargement.
  child.scale = sent.scale;
  child.hidden_lines = sent.hidden_lines.value_or(parent.hiddenLines);
  child.tangent_edges = sent.tangent_edges.value_or(parent.tangentEdges);
  return std::nullopt;
}

// Takes the arguments by value so callers can move them in. Their body list is gone afterwards, so
// this has to come after child_probe has used it.
doc::ViewLook look_of(const std::string& name, ChildArguments child) {
  return {name, std::move(child.bodies), child.scale, child.hidden_lines, child.tangent_edges};
}

// The child as the layout weighs it before it is made: its look, hung from its parent.
doc::View child_probe(const std::string& name, const ChildArguments& child, const doc::View& parent) {
  // Leaves out what makes the child a projection, an auxiliary or a detail. The caller adds the
  // side, hinge or window and the offset or place before the layout sees it. The arguments are
  // copied, because the draft still needs them.
  doc::View probe;
  probe.name = name;
  probe.bodies = child.bodies;
  probe.scale = child.scale;
  probe.hiddenLines = child.hidden_lines;
  probe.tangentEdges = child.tangent_edges;
  probe.parent = doc::number_of(parent);
  return probe;
}

// Makes both projected and section views, which differ in the cut position and in the final
// document step. `cut_position` is read when `section` is true; if it is empty then, the cut goes
// through the middle of the parent's drawn extent.
ViewAnswer add_projected(doc::Document& document, const ProjectView& request, std::optional<double> cut_position,
                         bool section, doc::StepOptions options, const FaceReader& faces) {
  const std::optional<ParentView> parent = locate_parent(document, request.child.parent);
  if (!parent) return view_refused(record_left(named_here_left::view));
  const doc::View& from = *parent->view;
  const doc::Sheet& sheet = *parent->sheet;
  // No side can be assumed, so this is settled before the parent is judged. After it, `side` can
  // be read without testing again.
  if (!request.side) return view_refused(make_refusal(side_missing, side_missing_hint, {{"name", from.name}}));
  const doc::ProjectionSide side = *request.side;
  if (auto refusal = refuse_as_projection_parent(sheet, from, false)) return view_refused(std::move(*refusal));

  ChildArguments child;
  if (auto refusal = read_child_arguments(document, request.child, from, "projected", child)) {
    return view_refused(std::move(*refusal));
  }
  const ViewBasis parent_basis = view_basis_of(sheet, from, parent->projection);

  // A sent offset is checked before any layout work; without one the offset is worked out further
  // down.
  if (request.offset) {
    if (auto refusal = check_view_offset(*request.offset, false)) return view_refused(std::move(*refusal));
  }

  const doc::View* made = nullptr;
  double position = 0.0;
  if (section) {
    if (cut_position) {
      // NaN and both infinities are refused here, because such a position could not be placed on
      // the parent.
      if (!std::isfinite(*cut_position)) {
        return view_refused(make_refusal(bad_cut_position, bad_cut_position_hint, {{"name", from.name}}));
      }
      position = *cut_position;
    } else {
      // A child to the left or right has its cut placed along the parent's horizontal axis, and
      // one above or below along the vertical. The direction measured and the axis index, 0 or 1,
      // must change together, or the extent would be read on the wrong axis.
      const bool across = horizontal(side);
      const auto [low, high] = view_paper_extent(
          sheet, from,
          shapes_extent_along(view_source_shapes(document, from), across ? parent_basis.right : parent_basis.up),
          across ? 0 : 1);
      // The middle of the extent: with low at -10 and high at 50 the cut lies at 20.
      position = (low + high) / 2.0;
    }
  }
  Arrangement arranged;
  // For a view hung from its parent, at.x carries the offset and not a page coordinate. A sent
  // offset is used as it stands: the layout is skipped and the list of moves stays empty.
  arranged.at.x = request.offset.value_or(0.0);
  if (!request.offset) {
    doc::View probe = child_probe(request.child.name, child, from);
    probe.side = side;
    // The side goes on before this call because even_offset is handed the probe. The result is a
    // starting offset, which the layout may still change.
    probe.offset = even_offset(document, sheet, probe, parent->projection);
    // The cut goes on the probe too, so that what the layout weighs is a section like the one to
    // be made.
    if (section) probe.section = position;
    arranged = arranged_view(document, sheet, std::move(probe), std::nullopt, std::nullopt, faces);
  }
  // The probe has already copied what it needed, so `child` can be moved into the draft. byDefault
  // records that no offset was sent, and the moves go in with the same step as the new view.
  doc::ChildViewDraft draft{look_of(request.child.name, std::move(child)), side, arranged.at.x,
                            {.byDefault = !request.offset, .moves = arranged.moves}};
  if (section) {
    // The draft and the options are moved in one branch or the other, so neither may be used after
    // this choice.
    made = doc::section_view(document, doc::number_of(from), std::move(draft), position, std::move(options));
  } else {
    made = doc::project_view(document, doc::number_of(from), std::move(draft), std::move(options));
  }
  return view_made(document, made, named_here_left::view, arranged, faces);
}

// Every view made from `root` on the sheet, at any depth, breadth first: the direct children in
// sheet order, then the first child's, and so on. Each view is taken once, so a parent chain that
// loops back ends the walk.
std::vector<doc::ViewNumber> dependants_of(const doc::Sheet& sheet, doc::ViewNumber root) {
  std::vector<doc::ViewNumber> found;
  std::vector<bool> taken(sheet.views.size(), false);
  std::vector<doc::ViewNumber> work{root};
  // Indexed because the list grows inside the loop, which would invalidate an iterator. It ends
  // when no entry is left whose children have not been looked for. With B and C made off root A,
  // and D off B, the result is B, C, D.
  for (std::size_t next = 0; next < work.size(); ++next) {
    const doc::ViewNumber parent = work[next];
    for (std::size_t i = 0; i < sheet.views.size(); ++i) {
      const doc::View& view = sheet.views[i];
      // The root is skipped as well as views already taken; in a chain that loops back, the root
      // would otherwise be listed among its own dependants.
      if (taken[i] || view.parent != parent || doc::number_of(view) == root) continue;
      taken[i] = true;
      work.push_back(doc::number_of(view));
      found.push_back(doc::number_of(view));
    }
  }
  return found;
}

}  // namespace view_edits_detail

using namespace view_edits_detail;

// The body has to exist, since the lookup is dereferenced without a test; flat_pattern_view runs
// check_view_bodies first. An answer that is not refused means the blank can be developed, and it
// carries no view.
ViewAnswer refuse_undevelopable(const doc::Document& document, doc::BodyNumber number) {
  const doc::Body& body = *document.find(number);
  const std::string body_id = doc::id_text(number);
  // Tested before the kernel is called, because the fold factor and the thickness are both read
  // from the rule.
  if (!body.sheet_metal_rule) {
    return view_refused(
        make_refusal(doc::no_sheet_metal_rule, doc::no_sheet_metal_rule_hint, {{"id", body_id}}, {body_id}));
  }
  // Only whether the blank can be developed matters here; the picture is worked out on each read.
  kernel::KernelError error;
  kernel::flat_pattern(body.brep_solid(), body.sheet_metal_rule->kFactor, body.sheet_metal_rule->thickness, error);
  ViewAnswer answer;
  // A failure in the kernel is handed on as it came, in a field apart from the refusal, so the
  // kernel's own reason is kept.
  if (error.reports_failure()) answer.kernel_failure = std::move(error);
  return answer;
}

// Places a base view. Coordinates that were both sent are used as given, while a missing one
// brings in the layout, which starts from the sheet's centre on that axis.
ViewAnswer place_view(doc::Document& document, const PlaceView& request, doc::StepOptions options,
                      const FaceReader& faces) {
  const doc::Sheet* sheet = document.drawings().locate<doc::Sheet>(request.sheet.value).item;
  if (sheet == nullptr) return view_refused(record_left(named_here_left::sheet));
  if (auto refusal = check_view_bodies(document, request.bodies)) return view_refused(std::move(*refusal));
  if (auto refusal = check_view_position(request.x, request.y, PositionHint::base)) {
    return view_refused(std::move(*refusal));
  }
  if (auto refusal = check_view_scale(request.scale, "base")) return view_refused(std::move(*refusal));
  Arrangement arranged;
  // Holds the final place when both coordinates were sent. If either is missing the zero put here
  // is a filler, and the layout's result replaces the whole arrangement.
  arranged.at = {request.x.value_or(0.0), request.y.value_or(0.0)};
  if (!request.x || !request.y) {
    doc::View probe;
    probe.name = request.name;
    probe.bodies = request.bodies;
    probe.direction = request.direction;
    probe.scale = request.scale;
    probe.hiddenLines = request.hidden_lines;
    probe.tangentEdges = request.tangent_edges;
    // A missing coordinate starts at the middle of the sheet: on one 420 wide and 297 high the
    // probe starts at (210, 148.5). With x sent as 50 it starts at (50, 148.5).
    probe.x = request.x.value_or(sheet->width / 2.0);
    probe.y = request.y.value_or(sheet->height / 2.0);
    arranged = arranged_view(document, *sheet, std::move(probe), request.x, request.y, faces);
  }
  // byDefault needs both coordinates to be missing, whereas the layout runs if either is. A view
  // with just x sent is therefore arranged, yet not marked as placed by default.
  doc::ViewDraft draft{.look = {.name = request.name,
                                .bodies = request.bodies,
                                .scale = request.scale,
                                .hiddenLines = request.hidden_lines,
                                .tangentEdges = request.tangent_edges},
                       .direction = request.direction,
                       .x = arranged.at.x,
                       .y = arranged.at.y,
                       .placing = {.byDefault = !request.x && !request.y, .moves = arranged.moves}};
  // The sheet's number is passed on, not the pointer, and the moves worked out above go into the
  // same step as the new view.
  const doc::View* made = doc::place_view(document, doc::number_of(*sheet), std::move(draft), std::move(options));
  return view_made(document, made, named_here_left::sheet, arranged, faces);
}

// Makes a view of the unfolded blank of one body. It follows the same path as place_view, with an
// added check that the body can be developed, and has no direction or line flags to take.
ViewAnswer flat_pattern_view(doc::Document& document, const FlatPatternView& request, doc::StepOptions options,
                             const FaceReader& faces) {
  const doc::Sheet* sheet = document.drawings().locate<doc::Sheet>(request.sheet.value).item;
  if (sheet == nullptr) return view_refused(record_left(named_here_left::sheet));
  if (!request.body) return view_refused(make_refusal(body_missing, body_missing_hint));
  // Must come before refuse_undevelopable, which looks the body up and dereferences the result.
  if (auto refusal = check_view_bodies(document, {*request.body})) return view_refused(std::move(*refusal));
  // The whole answer is returned here, because it may hold a kernel failure in place of a worded
  // refusal.
  if (ViewAnswer undevelopable = refuse_undevelopable(document, *request.body); undevelopable.refused()) {
    return undevelopable;
  }
  if (auto refusal = check_view_position(request.x, request.y, PositionHint::base)) {
    return view_refused(std::move(*refusal));
  }
  if (auto refusal = check_view_scale(request.scale, "base")) return view_refused(std::move(*refusal));
  Arrangement arranged;
  arranged.at = {request.x.value_or(0.0), request.y.value_or(0.0)};
  if (!request.x || !request.y) {
    doc::View probe;
    probe.name = request.name;
    probe.bodies = {*request.body};
    probe.scale = request.scale;
    // Without this flag the layout would weigh the picture of the folded part, whose outline can
    // differ from that of the blank.
    probe.flatPattern = true;
    probe.x = request.x.value_or(sheet->width / 2.0);
    probe.y = request.y.value_or(sheet->height / 2.0);
    arranged = arranged_view(document, *sheet, std::move(probe), request.x, request.y, faces);
  }
  doc::FlatViewDraft draft{.name = request.name,
                           .body = *request.body,
                           .x = arranged.at.x,
                           .y = arranged.at.y,
                           .scale = request.scale,
                           .placing = {.byDefault = !request.x && !request.y, .moves = arranged.moves}};
  const doc::View* made = doc::flat_pattern_view(document, doc::number_of(*sheet), std::move(draft), std::move(options));
  return view_made(document, made, named_here_left::sheet, arranged, faces);
}

// No cut position is passed, and the false flag makes add_projected leave out the section work and
// end in doc::project_view.
ViewAnswer project_view(doc::Document& document, const ProjectView& request, doc::StepOptions options,
                        const FaceReader& faces) {
  return add_projected(document, request, std::nullopt, false, std::move(options), faces);
}

// The side, offset and child arguments travel in `request.projected`, so a section follows the
// same rules for them as a projected view.
ViewAnswer section_view(doc::Document& document, const SectionView& request, doc::StepOptions options,
                        const FaceReader& faces) {
  return add_projected(document, request.projected, request.position, true, std::move(options), faces);
}

// Lays the sent numbers over `window` and keeps the rest. The window is written after the checks
// have passed, so a refused change leaves it untouched. A window {40, 25, 10} sent a radius of 15
// becomes {40, 25, 15}.
std::optional<DrawingRefusal> apply_window_change(const WindowChange& change, std::string_view parent_name,
                                                  doc::DetailWindow& window) {
  const std::string name(parent_name);
  const std::pair<const char*, std::optional<double>> sent[] = {
      {"x", change.x}, {"y", change.y}, {"radius", change.radius}};
  // The first value that is not finite, in the order x, y, radius, is the one named in the
  // refusal.
  for (const auto& [key, value] : sent) {
    if (value && !std::isfinite(*value)) {
      return make_refusal(detail_not_number, detail_not_number_hint, {{"key", key}, {"parent_name", name}});
    }
  }
  if (change.radius && !(*change.radius > 0.0)) {
    return make_refusal(detail_radius, detail_radius_hint, {{"parent_name", name}});
  }
  window = {change.x.value_or(window.x), change.y.value_or(window.y), change.radius.value_or(window.radius)};
  return std::nullopt;
}

// Makes an enlargement of a round window on the parent. Window and place both have defaults read
// from the parent's drawn extent, so a request can leave out either or both.
ViewAnswer detail_view(doc::Document& document, const DetailView& request, doc::StepOptions options,
                       const FaceReader& faces) {
  const std::optional<ParentView> parent = locate_parent(document, request.child.parent);
  if (!parent) return view_refused(record_left(named_here_left::view));
  const doc::View& from = *parent->view;
  const doc::Sheet& sheet = *parent->sheet;
  // Details do not nest. The refusal points to the view this one enlarges, where a second detail
  // can be made instead.
  if (from.detail) {
    MessageArguments message_args = name_and_id(from);
    message_args.set("parent", parent_id(from));
    message_args.set("example", window_example);
    return view_refused(make_refusal(already_detail, already_detail_hint, std::move(message_args), {doc::id_of(from)}));
  }
  if (auto refusal = refuse_flat_parent(from, "detail")) return view_refused(std::move(*refusal));

  ChildArguments child;
  if (auto refusal = read_child_arguments(document, request.child, from, "detail", child)) {
    return view_refused(std::move(*refusal));
  }

  const ViewBasis basis = view_basis_of(sheet, from, parent->projection);
  const std::vector<const kernel::Solid*> shapes = view_source_shapes(document, from);
  // Extents are in the parent's own millimetres, before its scale is applied: index 0 is the
  // horizontal axis and 1 the vertical. Both the default window and the default place depend on
  // them.
  const auto [hmin, hmax] = view_paper_extent(sheet, from, shapes_extent_along(shapes, basis.right), 0);
  const auto [vmin, vmax] = view_paper_extent(sheet, from, shapes_extent_along(shapes, basis.up), 1);
  // The default window is centred on the parent's extent, with a quarter of the shorter side as
  // radius. An extent of 0 to 80 by 0 to 40 gives centre (40, 20) and radius 10.
  doc::DetailWindow window{(hmin + hmax) / 2.0, (vmin + vmax) / 2.0, 0.25 * std::min(hmax - hmin, vmax - vmin)};
  // Written as a negated comparison so that NaN is caught along with zero and negative radii.
  // Infinity needs the second test.
  if (!(window.radius > 0.0) || !std::isfinite(window.radius)) window.radius = empty_window_radius;
  // Laid over the default window, so a caller may send just a radius and keep the worked-out
  // centre.
  if (request.detail) {
    if (auto refusal = apply_window_change(*request.detail, from.name, window)) return view_refused(std::move(*refusal));
  }

  // The circle starts the gap right of the parent's drawn extent, level with its circle there.
  const double ps = view_effective_scale(sheet, from);
  // An unsent scale becomes a multiple of the parent's. The result is checked on the next line,
  // since the multiple was not seen by the earlier check on the sent scale.
  const double ds = child.scale.value_or(detail_scale_factor * ps);
  if (auto refusal = check_drawn_scale(from, ds, true)) return view_refused(std::move(*refusal));
  const Vec2 origin = view_page_position(sheet, from, parent->projection);
  // Subtracting ds * window.x is needed because the view's place is its origin, not the circle's
  // centre. With origin.x 100, ps 1, hmax 80, ds 2, radius 10 and window.x 40, x is 130. The
  // circle's centre is then at 210 and its left edge at 190, which is the parent's edge at 180
  // plus the gap of 10.
  const double x = origin.x + ps * hmax + picture_gap + ds * window.radius - ds * window.x;
  // Puts both circle centres at one height. With origin.y 100, ps 1, ds 2 and window.y 20, y is
  // 80, and the enlarged centre lies at 80 + 40 = 120, as it does on the parent.
  const double y = origin.y + ps * window.y - ds * window.y;
  if (auto refusal = check_view_position(request.x, request.y, PositionHint::detail)) {
    return view_refused(std::move(*refusal));
  }

  Arrangement arranged;
  // Here the arrangement holds a page place and not an offset, because a detail stands by its own
  // coordinates although it has a parent.
  arranged.at = {request.x.value_or(x), request.y.value_or(y)};
  if (!request.x || !request.y) {
    doc::View probe = child_probe(request.child.name, child, from);
    // Set on the probe so the layout takes it for a detail, with its own place and the window's
    // size. Without it the probe would count as a projected child.
    probe.detail = window;
    probe.x = request.x.value_or(x);
    probe.y = request.y.value_or(y);
    arranged = arranged_view(document, sheet, std::move(probe), request.x, request.y, faces);
  }
  doc::DetailViewDraft draft{.look = look_of(request.child.name, std::move(child)),
                             .window = window,
                             .x = arranged.at.x,
                             .y = arranged.at.y,
                             .placing = {.byDefault = !request.x && !request.y, .moves = arranged.moves}};
  const doc::View* made = doc::detail_view(document, doc::number_of(from), std::move(draft), std::move(options));
  return view_made(document, made, named_here_left::view, arranged, faces);
}

// Decides whether an auxiliary view can be folded off `parent` for this face, and if so at what
// angle. The tests run from reading the face, through its surface and body, to how it lies in the
// parent. The caller has to look at face_refused and refusal before it uses the hinge.
HingeCheck check_auxiliary_face(const doc::Document& document, std::string_view face_text, const doc::View& parent,
                                const ViewBasis& basis, const FaceReader& faces) {
  HingeCheck check;
  const std::string text(face_text);
  kernel::Face face;
  // Kept apart from the worded refusals: the flag says the face reader turned the text down, and
  // auxiliary_view passes that on without a message of its own.
  if (!faces.read(text, face)) {
    check.face_refused = true;
    return check;
  }
  // The normal is needed by the tests below, so a plane that comes without one is refused here as
  // well.
  if (face.surface != "plane" || !face.has_normal) {
    check.refusal =
        make_refusal(not_planar, not_planar_hint, {{"face", text}, {"surface", faces.surface_words(face)}}, {text});
    return check;
  }
  // The body is taken from the owner part of the face's id: "fc:1.6" leads to "bd:1", which is
  // then compared with the ids of the bodies the parent draws.
  const std::optional<doc::EntityId> parsed = doc::parse_entity_id(text);
  const std::string body_id =
      parsed && parsed->owner ? doc::format_entity_id(doc::make_entity_id(doc::EntityKind::body, *parsed->owner)) : "";
  bool drawn = false;
  for (const doc::Body* body : view_source_bodies(document, parent)) drawn = drawn || body->id == body_id;
  MessageArguments message_args = name_and_id(parent);
  message_args.set("face", text);
  if (!drawn) {
    message_args.set("body", body_id);
    check.refusal =
        make_refusal(face_not_drawn, face_not_drawn_hint, std::move(message_args), {text, body_id, doc::id_of(parent)});
    return check;
  }
  const Vec3 n = face.normal;
  // The absolute value makes a face turned towards the viewer and one turned away count alike. The
  // result is 1 for a face seen square on and 0 for one seen on edge.
  const double c = std::abs(dot3(n, basis.normal));
  if (c > square_on_cosine) {
    check.refusal = make_refusal(face_square, face_square_hint, std::move(message_args), {text, doc::id_of(parent)});
    return check;
  }
  if (c > on_edge_cosine) {
    // The lean is the angle between the normal and the paper, hence the arcsine: a cosine of 0.5
    // is reported as 30 degrees.
    message_args.set("degrees",
                     std::int64_t{static_cast<int>(std::lround(std::asin(std::min(c, 1.0)) * 180.0 / std::numbers::pi))});
    check.refusal = make_refusal(face_leans, face_leans_hint, std::move(message_args), {text, doc::id_of(parent)});
    return check;
  }
  // The direction of the face's normal on the parent's paper, anticlockwise from its right. A
  // normal with 0.6 along right and 0.8 along up gives about 53.13 degrees.
  double angle = std::atan2(dot3(n, basis.up), dot3(n, basis.right)) * 180.0 / std::numbers::pi;
  // Rounding to nine decimals has to come before the wrap below. Noise such as -1e-12 becomes zero
  // here; wrapped first, it would end up close to 360.
  angle = std::round(angle * 1e9) / 1e9;
  // Brings the angle into the range from 0 up to but not including 360, so -90 is stored as 270.
  if (angle < 0.0) angle += 360.0;
  if (angle >= 360.0) angle -= 360.0;
  // Negative zero compares equal to zero, so the assignment changes nothing but the sign.
  if (angle == 0.0) angle = 0.0;  // no negative zero
  check.hinge = {text, angle};
  return check;
}

// Folds a view off a parent that sees the named face on edge. The angle comes from
// check_auxiliary_face, and what remains to be chosen is the offset along it, sent or worked out
// by the layout.
ViewAnswer auxiliary_view(doc::Document& document, const AuxiliaryView& request, doc::StepOptions options,
                          const FaceReader& faces) {
  const std::optional<ParentView> parent = locate_parent(document, request.child.parent);
  if (!parent) return view_refused(record_left(named_here_left::view));
  const doc::View& from = *parent->view;
  const doc::Sheet& sheet = *parent->sheet;
  if (!request.face) return view_refused(make_refusal(face_missing, face_missing_hint, {{"name", from.name}}));
  if (auto refusal = refuse_as_projection_parent(sheet, from, true)) return view_refused(std::move(*refusal));
  // Comes after the shared parent test, which lets sections through because ordinary projections
  // off them are allowed.
  if (from.section) {
    MessageArguments message_args = name_and_id(from);
    message_args.set("parent", parent_id(from));
    return view_refused(make_refusal(off_section, off_section_hint, std::move(message_args), {doc::id_of(from)}));
  }
  if (auto refusal = refuse_flat_parent(from, "auxiliary")) return view_refused(std::move(*refusal));

  ChildArguments child;
  if (auto refusal = read_child_arguments(document, request.child, from, "auxiliary", child)) {
    return view_refused(std::move(*refusal));
  }
  const ViewBasis parent_basis = view_basis_of(sheet, from, parent->projection);
  HingeCheck hinge = check_auxiliary_face(document, *request.face, from, parent_basis, faces);
  // The flag is tested before the refusal, since a face the reader turned down leaves no refusal
  // to return and no hinge to use.
  if (hinge.face_refused) {
    ViewAnswer failed;
    failed.face_refused = true;
    return failed;
  }
  if (hinge.refusal) return view_refused(std::move(*hinge.refusal));

  Arrangement arranged;
  if (request.offset) {
    if (auto refusal = check_view_offset(*request.offset, true)) return view_refused(std::move(*refusal));
    arranged.at.x = *request.offset;
  } else {
    doc::View probe = child_probe(request.child.name, child, from);
    // Copied, not moved, because the document step below still needs the hinge. It has to be on
    // the probe before even_offset is handed it, as the fold's direction is part of it.
    probe.auxiliary = hinge.hinge;
    probe.offset = even_offset(document, sheet, probe, parent->projection);
    arranged = arranged_view(document, sheet, std::move(probe), std::nullopt, std::nullopt, faces);
  }

  // at.x is again an offset, here along the hinge's direction. `hinge` and `child` are both given
  // up in this call.
  const doc::View* made = doc::auxiliary_view(document, doc::number_of(from),
                                              {.look = look_of(request.child.name, std::move(child)),
                                               .offset = arranged.at.x,
                                               .placing = {.byDefault = !request.offset, .moves = arranged.moves}},
                                              std::move(hinge.hinge), std::move(options));
  return view_made(document, made, named_here_left::view, arranged, faces);
}

// Answers with what was removed and which views hung from it, so a caller can tell what the
// removal touches.
Answer<RemovedView> remove_view(doc::Document& document, doc::ViewNumber view, doc::StepOptions options) {
  const doc::DrawingPlace<doc::View> place = document.drawings().locate<doc::View>(view.value);
  if (!place) return refuse<RemovedView>(record_left(named_here_left::view));
  // Gathered before the step, because the name, the sheet and the chain of dependants are read
  // from records that the removal changes.
  RemovedView removed{view, place.view->name, doc::number_of(*place.sheet), doc::number_of(*place.drawing),
                      dependants_of(*place.sheet, view)};
  // A false result means the view was not removed; the facts gathered above are dropped and the
  // same refusal is given as for an unknown number.
  if (!doc::remove_view(document, view, std::move(options))) {
    return refuse<RemovedView>(record_left(named_here_left::view));
  }
  return {std::move(removed), std::nullopt};
}

}  // namespace kelvo::drawing
