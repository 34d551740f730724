#pragma once
// Annotations on drawing views: notes, centre marks and centrelines, surface finishes, welds,
// hole and thread callouts, balloons and bend callouts. An annotation names the model, never the
// picture, so what it prints and where its leaders land are worked out on every read; a reference
// removed later leaves it in place, dangling, still saying what it said. Here are the readers of
// the arguments the annotation commands share, the rules of each kind, the rows a view's picture
// answers, and the edits themselves: each reads and checks everything first, then changes the
// document through one drawing step, or refuses with the document untouched.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/document.hpp"
#include "document/drawing.hpp"
#include "document/undo_step.hpp"
#include "drawing/dimension_references.hpp"
#include "drawing/drawing_edits.hpp"
#include "drawing/drawing_refusal.hpp"
#include "drawing/sheet_item.hpp"
#include "drawing/table_readers.hpp"
#include "drawing/view_edits.hpp"
#include "drawing/view_frames.hpp"
#include "kelvo/geometry.hpp"

namespace kelvo::drawing {

// The longest `text` one annotation holds, in code points.
inline constexpr std::size_t max_annotation_text = 10000;

// Stored exactly as sent: no trimming, no normalising; the empty text is a value. Refused past
// the longest text one annotation holds.
std::optional<DrawingRefusal> check_annotation_text(const std::optional<std::string>& text);

// What the replay of a recorded command knows: whether one runs, and the ids it names that no
// longer resolve. A client's own command has neither.
struct AnnotationReplay {
  bool replaying = false;
  std::vector<std::string> unresolved;
};

// The most leaders one note draws.
inline constexpr std::size_t max_note_leaders = 1000;

// How many things a kind points at.
std::optional<DrawingRefusal> check_points_at_count(doc::AnnotationKind kind, std::size_t count);

struct AnnotationEntities {
  bool given = false;
  std::vector<std::string> ids;  // as sent
  std::optional<DrawingRefusal> refusal;
  std::vector<std::string> unresolved;  // the accepted ids a replay could not resolve, in order
};
// `entities` for an annotation of `kind`: the list, the count, and each id's kind and existence.
AnnotationEntities parse_annotation_entities(const doc::Document& document,
                                             const std::optional<std::vector<std::string>>& sent,
                                             doc::AnnotationKind kind, const AnnotationReplay& replay,
                                             const FaceReader& faces);

// What a balloon's corner stands for now.
struct BalloonResolution {
  std::string text;  // the item number, or empty
  std::optional<Vec3> corner;
  bool dangling = true;
  std::optional<std::uint64_t> item;
  std::string placement;  // "oc:<n>", empty for a loose body
  std::string component;  // "cp:<n>"
};
BalloonResolution resolve_balloon_corner(const doc::Document& document, std::string_view corner);
BalloonResolution resolve_balloon_corner(ReferenceResolver& references, const doc::Document& document,
                                         std::string_view corner);
// The same for every corner of one body at once, without resolving any: its placement, component
// and item number (corner empty, not dangling).
BalloonResolution resolve_balloon_owner(const doc::Document& document, const doc::Body& body);

// Where a corner kind's mark lands in the model now: a centre mark on a circular edge at the
// circle's centre, everything else on its corner; nothing when that is gone.
std::optional<Vec3> annotation_landing(ReferenceResolver& references, doc::AnnotationKind kind,
                                       std::string_view entity);
// Whether a kind's leaders land on what it names (all but the three whose words the model supplies).
bool lands_on_corners(doc::AnnotationKind kind);

// The per-kind rules of the commands.
std::optional<DrawingRefusal> check_annotation_words(doc::AnnotationKind kind, std::string_view text, bool replaying);
std::optional<DrawingRefusal> check_annotation_view(const doc::View& view, doc::AnnotationKind kind,
                                                    const std::vector<std::string>& sent);
std::optional<DrawingRefusal> check_annotation_operands(doc::AnnotationKind kind,
                                                        const std::vector<std::string>& entities);

// An annotation's fields as sent, each left out where it was (on add: a note pointing at nothing,
// its words placed where they read clear of everything else by the mark placement's rule; a
// centre mark or a centreline on what it marks).
struct AnnotationFields {
  std::optional<doc::AnnotationKind> kind;
  std::optional<std::string> text;
  std::optional<std::vector<std::string>> entities;
  std::optional<double> x;
  std::optional<double> y;
};
struct AddAnnotation {
  doc::ViewNumber view;
  AnnotationFields fields;
};
// The answer says what the annotation covers where it landed and whether it leaves the page.
Answer<Placed<doc::AnnotationNumber>> add_annotation(doc::Document& document, const AddAnnotation& request,
                                                     doc::StepOptions options, const AnnotationReplay& replay,
                                                     const FaceReader& faces);
// Checked as the annotation will be.
struct SetAnnotation {
  doc::AnnotationNumber annotation;
  AnnotationFields fields;
};
Answer<Placed<doc::AnnotationNumber>> set_annotation(doc::Document& document, const SetAnnotation& request,
                                                     doc::StepOptions options, const AnnotationReplay& replay,
                                                     const FaceReader& faces);
Answer<RemovedItem> remove_annotation(doc::Document& document, doc::AnnotationNumber annotation,
                                            doc::StepOptions options);

// One balloon for each placement the view draws that is on the parts list and has none there yet,
// all in one step, each `standoff` sheet millimetres up and to the right of its placement's
// topmost corner. Left out, 10 where that stands clear of everything else on the sheet and on the
// page, else where the mark placement's rule finds it room, each weighed with those before it.
// Nothing to balloon makes none (`balloons` empty) and changes nothing.
struct AddBalloons {
  doc::ViewNumber view;
  std::optional<double> standoff;
};
struct BalloonsMade {
  std::vector<Placed<doc::AnnotationNumber>> balloons;  // in the order made, each with what it covers
  std::size_t already_ballooned = 0;
};
Answer<BalloonsMade> add_balloons(doc::Document& document, const AddBalloons& request, doc::StepOptions options,
                                  const FaceReader& faces);

}  // namespace kelvo::drawing
