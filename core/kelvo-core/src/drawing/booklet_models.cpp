/*
 * Builds the drawn content of a build-instructions booklet and writes it out as PDF bytes.
 * build_booklet makes the cover and parts list, then the optional exploded picture, then lays out
 * the pages and writes them; booklet_step_model separately works out what one step's page shows.
 * Each picture follows the same path: gather the shown bodies that have an exact solid, get their
 * drawn solids, and project them in the given frame. Bodies without such a solid are collected by
 * id in the shared undrawn set, where repeats collapse.
 */
#include "drawing/booklet_models.hpp"

#include <map>

#include "assembly/assembly_graph.hpp"
#include "document/body.hpp"
#include "document/reference_keys.hpp"
#include "drawing/drawn_solids.hpp"
#include "kernel/motion.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::drawing {
namespace booklet_models_detail {

// Pairs a message with its hint so that refused() can take both as one argument.
struct Sentences {
  MessageTemplate message;
  MessageTemplate hint;
};

constexpr Sentences unmoved_body{
    {"build_instructions_explode.unmoved_body", "Cannot draw {body} pulled apart by {state}: {reason}."},
    {"build_instructions_explode.unmoved_body.hint",
     "Change that body's offset (assembly.set_explode_offset), or export without explode."}};
constexpr Sentences undrawn_explode{
    {"build_instructions_explode.undrawn", "Cannot draw the exploded view {state}: {reason}."},
    {"build_instructions_explode.undrawn.hint", "Try another direction, or export without explode."}};
constexpr Sentences unwritten{
    {"build_instructions.unwritten", "Cannot write the build instructions: {reason}."},
    {"build_instructions.unwritten.hint", "Send preview: true to see which steps were found."}};

DrawingRefusal refused(const Sentences& sentences, MessageArguments args, std::vector<std::string> entities = {}) {
  return {ErrorCode::invalid_argument, sentences.message, sentences.hint, std::move(args), std::move(entities)};
}

// The body's visibility as the open document has it; a body it no longer holds keeps its own.
bool shown_in_document(const doc::Document& current, const doc::Body& body) {
  // Looked up by number in the open document because the body passed in may come from a rebuilt
  // one, whose visibility flag can differ.
  const doc::Body* live = current.find(doc::BodyNumber{body.number});
  return live ? live->visible : body.visible;
}

// Face numbers take precedence over face names when a body has both, matching the order face_maker
// looks in.
std::size_t face_count(const doc::Body& body) {
  return body.face_numbers.empty() ? body.face_names.size() : body.face_numbers.size();
}

// What made the face: the head of the durable name of the face's record.
std::string face_maker(const doc::Body& body, std::size_t index) {
  // A face number is an index into the face table: with face_numbers {2, 0}, face 0 takes its name
  // from entries[2]. A number past the table gives an empty maker, which matches no step, since
  // callers compare it with a non-empty feature id.
  if (index < body.face_numbers.size()) {
    const std::uint64_t number = body.face_numbers[index];
    if (number < body.face_table.entries.size()) return doc::parse_face_key(body.face_table.entries[number].name).head;
    return {};
  }
  return index < body.face_names.size() ? doc::parse_face_key(body.face_names[index]).head : std::string();
}

// Numbers the visible bodies from 1 in document order, which relies on parts arriving empty. A
// body without an exact solid still gets its row and number; it is merely missing from the
// picture.
BookletCover cover_of(const doc::Document& document, const kernel::PlaneFrame& frame,
                      std::vector<BookletPart>& parts, std::set<std::string>& undrawn,
                      std::vector<DrawnSolids::Unplain>& unplain) {
  BookletCover cover;
  std::vector<const doc::Body*> exact;
  for (const doc::Body& body : document.bodies()) {
    if (!body.visible) continue;
    const std::string item = std::to_string(parts.size() + 1);
    const std::string material = body.material ? body.material->name : std::string();
    // The printed row falls back to the body's id and to "-" for no material, while the entry in
    // parts keeps the name as it is and leaves the material unset.
    cover.parts.push_back({{item, body.name.empty() ? body.id : body.name, material.empty() ? "-" : material}, 0});
    parts.push_back({parts.size() + 1, body.id, body.name,
                     body.material ? std::optional<std::string>(material) : std::nullopt});
    if (body.find_brep_solid()) {
      exact.push_back(&body);
    } else {
      undrawn.insert(body.id);
    }
  }
  const DrawnSolids drawn = drawn_solids(document, exact);
  unplain = drawn.unplain;
  std::vector<kernel::MarkedBody> finished;
  for (const kernel::Solid* solid : drawn.solids) finished.push_back({solid, {}});
  kernel::KernelError error;
  kernel::MarkedViewCurves picture = kernel::project_marked_view(finished, frame, error);
  // A failed projection costs the cover its picture but does not stop the booklet, unlike the
  // exploded view, where it is a refusal.
  if (!error.reports_failure()) cover.picture = std::move(picture);
  return cover;
}

// The finished part with every body the state offsets moved by its offset; the refusal when a body
// cannot be moved or the picture cannot be drawn.
std::optional<DrawingRefusal> exploded_of(const doc::Document& document, const doc::ExplodeState& explode,
                                          const kernel::PlaneFrame& frame, std::set<std::string>& undrawn,
                                          std::optional<BookletExploded>& exploded) {
  const std::string state_id = doc::id_text(explode);
  BookletExploded page{explode.name.empty() ? state_id : explode.name, state_id, std::nullopt};
  std::map<std::uint64_t, Vec3> offsets;
  // Keyed by body number, so if a body is listed twice the later offset wins. Offsets of bodies
  // that are hidden or gone are never looked up.
  for (const doc::ExplodeOffset& offset : explode.offsets) offsets[offset.body.value] = offset.offset;
  std::vector<const doc::Body*> exact;
  for (const doc::Body& body : document.bodies()) {
    if (!body.visible) continue;
    if (body.find_brep_solid()) {
      exact.push_back(&body);
    } else {
      undrawn.insert(body.id);
    }
  }
  const DrawnSolids drawn = drawn_solids(document, exact);
  std::vector<kernel::Solid> moved;
  // Reserved whole, so the pointers taken into it stay good.
  moved.reserve(exact.size());
  std::vector<kernel::MarkedBody> apart;
  // exact and drawn.solids run in parallel: index b means the same body in both, so neither may be
  // filtered alone.
  for (std::size_t b = 0; b < exact.size(); ++b) {
    const doc::Body& body = *exact[b];
    const kernel::Solid* solid = drawn.solids[b];
    const auto offset = offsets.find(body.number);
    // A body without an offset is drawn from its unmoved solid, so moved can end up shorter than
    // exact.
    if (offset == offsets.end()) {
      apart.push_back({solid, {}});
      continue;
    }
    kernel::KernelError error;
    moved.push_back(kernel::translate_body(*solid, offset->second, error));
    if (error.reports_failure()) {
      return refused(unmoved_body, {{"body", body.id}, {"state", state_id}, {"reason", error.message}}, {body.id});
    }
    apart.push_back({&moved.back(), {}});
  }
  kernel::KernelError error;
  kernel::MarkedViewCurves picture = kernel::project_marked_view(apart, frame, error);
  if (error.reports_failure()) {
    return refused(undrawn_explode, {{"state", state_id}, {"reason", error.message}}, {state_id});
  }
  page.picture = std::move(picture);
  // Set once everything has succeeded, so a refusal leaves the caller's exploded page untouched;
  // undrawn may have grown by then.
  exploded = std::move(page);
  return std::nullopt;
}

}  // namespace booklet_models_detail

// Marks the faces one step made on the bodies of the rebuilt document. Feature 0 means there is no
// feature to match, so every face of the bodies in made_bodies counts as made; otherwise a face
// counts when its maker is the feature or the feature placed its body.
BookletStepModel booklet_step_model(const doc::Document& current, const doc::Document& rebuilt,
                                    const std::set<std::uint64_t>& made_bodies, std::uint64_t feature,
                                    const kernel::PlaneFrame& frame, std::set<std::string>& undrawn) {
  using namespace booklet_models_detail;
  BookletStepModel model;
  const std::string feature_id = feature != 0 ? doc::format_entity_id(doc::make_entity_id(doc::EntityKind::feature, feature)) : "";
  // A component made, placed or jointed keeps its faces' names, yet the step is the one that put
  // those parts where they stand: all of them are what its page shows.
  const std::vector<std::uint64_t> placed = assembly::bodies_placed_by(rebuilt, feature);
  const std::set<std::uint64_t> placed_bodies(placed.begin(), placed.end());
  std::vector<const doc::Body*> exact;
  std::vector<std::vector<std::uint64_t>> made;
  for (const doc::Body& body : rebuilt.bodies()) {
    // Geometry comes from the rebuilt document but visibility from the current one, so a body
    // hidden now stays off earlier steps' pages too.
    if (!shown_in_document(current, body)) continue;
    if (!body.find_brep_solid()) {
      undrawn.insert(body.id);
      continue;
    }
    std::vector<std::uint64_t> faces;
    if (feature_id.empty()) {
      if (made_bodies.contains(body.number)) {
        for (std::uint64_t i = 0; i < face_count(body); ++i) faces.push_back(i);
        model.made_names += (model.made_names.empty() ? "" : ", ") + body.name;
      }
    } else {
      const bool placed_here = placed_bodies.contains(body.number);
      for (std::uint64_t i = 0; i < face_count(body); ++i) {
        if (placed_here || face_maker(body, i) == feature_id) faces.push_back(i);
      }
    }
    // The count and the emptiness test must come before faces is moved from below. A body with no
    // made faces is still drawn, as unmarked surroundings: two bodies with 6 and 0 made faces give
    // made_faces 6, one id in bodies and two solids in the picture.
    model.made_faces += faces.size();
    if (!faces.empty()) model.bodies.push_back(body.id);
    exact.push_back(&body);
    made.push_back(std::move(faces));
  }
  // A step that made no visible face returns without a projection and without a failure;
  // made_faces at 0 is how the caller can tell.
  if (model.made_faces == 0) return model;
  // A modelled thread's walls drawn plain, marked where the step made their grooves or any face.
  const DrawnSolids plain = drawn_solids(rebuilt, exact, made);
  std::vector<kernel::MarkedBody> drawn;
  for (std::size_t b = 0; b < exact.size(); ++b) drawn.push_back({plain.solids[b], plain.marked[b]});
  kernel::KernelError error;
  model.projection = kernel::project_marked_view(drawn, frame, error);
  if (error.reports_failure()) model.failure = error.message;
  return model;
}

// The cover comes first because it fills the parts list and the unplain list. A refused explode
// returns at once, with no pages or bytes. After a failed write the pages are still there, so the
// refusal has to be checked before the bytes are used.
Booklet build_booklet(const doc::Document& document, const BookletHeader& header, const std::vector<BookletStep>& steps,
                      const doc::ExplodeState* explode, const kernel::PlaneFrame& frame,
                      std::set<std::string>& undrawn) {
  using namespace booklet_models_detail;
  Booklet booklet;
  const BookletCover cover = cover_of(document, frame, booklet.parts, undrawn, booklet.unplain);
  if (explode != nullptr) {
    booklet.refusal = exploded_of(document, *explode, frame, undrawn, booklet.exploded);
    if (booklet.refusal) return booklet;
  }
  booklet.pages = booklet_pages(header, cover, steps, booklet.exploded);
  Reason reason;
  booklet.bytes = fabrication_pdf(booklet.pages.sheets, reason);
  if (!reason.empty()) booklet.refusal = refused(unwritten, {{"reason", reason.to_message()}});
  return booklet;
}

}  // namespace kelvo::drawing
