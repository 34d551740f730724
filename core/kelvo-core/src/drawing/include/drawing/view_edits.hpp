#pragma once
// Putting views on sheets and taking them off: base, flat-pattern, projected, section, detail and
// auxiliary views, and the removal of a view with every view made from it. Each checks what it is
// given first, in a fixed order whose first refusal is the answer, then changes the document
// through one drawing step; a refusal leaves it untouched. The defaults that need the model's
// size (offsets, cutting positions, detail windows) come from the bodies' bounding boxes only:
// placing a view never projects it.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/document.hpp"
#include "document/drawing.hpp"
#include "document/undo_step.hpp"
#include "drawing/drawing_refusal.hpp"
#include "drawing/sheet_item.hpp"
#include "drawing/view_frames.hpp"
#include "kelvo/message_record.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"

namespace kelvo::drawing {

// Every body named exists now and is an exact solid, checked in the order given.
std::optional<DrawingRefusal> check_view_bodies(const doc::Document& document,
                                                const std::vector<doc::BodyNumber>& bodies);

// The answer of a view edit: the view it made or changed, what it (and what moved with it or to
// make room for it) prints over and what of them lies past the page. A refusal the library could not word itself (a failed
// kernel development, or a face the command layer's face reader turned away) leaves `refusal`
// empty and sets one of the two below; nothing was changed then either.
struct ViewAnswer {
  doc::ViewNumber view;
  std::vector<SheetItem> overlaps;
  std::vector<OffSheet> off_sheet;
  // What a default placement moved to make room for the view, and where the view or what moved
  // prints over something or leaves the page, the largest standard scale that would hold them.
  std::vector<SheetItem> moved;
  std::optional<double> fits_at_scale;
  std::optional<DrawingRefusal> refusal;
  std::optional<kernel::KernelError> kernel_failure;
  bool face_refused = false;

  bool refused() const { return refusal || kernel_failure || face_refused; }
};

// How the command layer reads a face id for the auxiliary view: the face measured, or false when
// it answered its own refusal; and the words naming a face's surface for a message argument.
struct FaceReader {
  std::function<bool(std::string_view text, kernel::Face& face)> read;
  std::function<MessageRecord(const kernel::Face& face)> surface_words;
};

// What a view draws where one is placed on a sheet. Bodies left out, every solid body, which
// keeps being true as the part grows; scale left out, the sheet's. x and y left out, the middle of
// the sheet where its room lies on the page and clears what stands there, else the clear place
// nearest it, items placed by default before it moving to make room where none is left
// (sheet_arrangement.hpp); a sent coordinate stays. `faces` reads the faces of the threads the
// sheet's callouts name, which the reply's account of what the view covers reads.
struct PlaceView {
  doc::SheetNumber sheet;
  std::string name;  // empty: View<n> counting within the sheet
  std::vector<doc::BodyNumber> bodies;
  doc::ViewDirection direction{};
  std::optional<double> x;
  std::optional<double> y;
  std::optional<double> scale;
  bool hidden_lines{};
  bool tangent_edges{};
};
ViewAnswer place_view(doc::Document& document, const PlaceView& request, doc::StepOptions options,
                      const FaceReader& faces = {});

// Placed as a base view is, by the box of the blank it draws.
struct FlatPatternView {
  doc::SheetNumber sheet;
  std::string name;
  std::optional<doc::BodyNumber> body;  // required
  std::optional<double> x;
  std::optional<double> y;
  std::optional<double> scale;
};
ViewAnswer flat_pattern_view(doc::Document& document, const FlatPatternView& request, doc::StepOptions options,
                             const FaceReader& faces = {});

// What a view made from another takes: bodies left out, the parent's (an empty list, every solid
// body); a scale or a line setting left out follows the parent.
struct ChildView {
  doc::ViewNumber parent;
  std::string name;
  std::optional<std::vector<doc::BodyNumber>> bodies;
  std::optional<double> scale;
  std::optional<bool> hidden_lines;
  std::optional<bool> tangent_edges;
};

// Offset left out, spaced from the bodies' size so that the two pictures' rooms just clear, the
// parent's group moving to free room for it where that is taken, else further along its side past
// what stands in its room while it stays on the page; a section's position left out, through the
// middle of the part.
struct ProjectView {
  ChildView child;
  std::optional<doc::ProjectionSide> side;  // required
  std::optional<double> offset;
};
ViewAnswer project_view(doc::Document& document, const ProjectView& request, doc::StepOptions options,
                        const FaceReader& faces = {});
struct SectionView {
  ProjectView projected;
  std::optional<double> position;
};
ViewAnswer section_view(doc::Document& document, const SectionView& request, doc::StepOptions options,
                        const FaceReader& faces = {});

// A detail window as sent: each member left out keeps what it would otherwise be.
struct WindowChange {
  std::optional<double> x;
  std::optional<double> y;
  std::optional<double> radius;
};
// Window left out, a circle a quarter of the parent's smaller extent across its middle; place left
// out, just right of the parent's drawn extent, level with its circle there, or the clear place
// nearest that, as the layout finds it.
struct DetailView {
  ChildView child;
  std::optional<WindowChange> detail;
  std::optional<double> x;
  std::optional<double> y;
};
ViewAnswer detail_view(doc::Document& document, const DetailView& request, doc::StepOptions options,
                       const FaceReader& faces = {});

// Offset left out, spaced from the bodies' size along the face's direction, placed as a projected
// view is.
struct AuxiliaryView {
  ChildView child;
  std::optional<std::string> face;  // required: as sent, read through the command layer's face reader
  std::optional<double> offset;
};
ViewAnswer auxiliary_view(doc::Document& document, const AuxiliaryView& request, doc::StepOptions options,
                          const FaceReader& faces);

// What a removal took away: the view and every view made from it (`projected`, breadth first in
// sheet order), and where it stood.
struct RemovedView {
  doc::ViewNumber view;
  std::string name;
  doc::SheetNumber sheet;
  doc::DrawingNumber drawing;
  std::vector<doc::ViewNumber> projected;
};
Answer<RemovedView> remove_view(doc::Document& document, doc::ViewNumber view, doc::StepOptions options);

// --- What the other view commands share --------------------------------------------------------

// Nothing refused when `body`, a body the document holds, develops into a flat pattern; else the
// refusal when it carries no sheet-metal rule, or the kernel's failure.
ViewAnswer refuse_undevelopable(const doc::Document& document, doc::BodyNumber body);

// The bodies a view draws: its listed ones still in the document, or every body when it lists
// none, keeping exact closed solids only, in order.
std::vector<const doc::Body*> view_source_bodies(const doc::Document& document, const doc::View& view);
// Their exact shapes in the same order.
std::vector<const kernel::Solid*> view_source_shapes(const doc::Document& document, const doc::View& view);
// The lowest and highest corner of the shapes' boxes along `direction` (used as given, not
// normalised); (0, 0) for no shapes.
std::pair<double, double> shapes_extent_along(const std::vector<const kernel::Solid*>& shapes, const Vec3& direction);
// The extent as drawn, when the view's effective break runs along `axis` (0 the paper's x, 1 y).
std::pair<double, double> view_paper_extent(const doc::Sheet& sheet, const doc::View& view,
                                            std::pair<double, double> extent, int axis);

// The members sent replace theirs in `window`; `parent_name` names the view it enlarges.
std::optional<DrawingRefusal> apply_window_change(const WindowChange& change, std::string_view parent_name,
                                                  doc::DetailWindow& window);

struct HingeCheck {
  doc::AuxiliaryHinge hinge;
  std::optional<DrawingRefusal> refusal;
  bool face_refused = false;  // the face reader answered its own refusal
};
// Whether the face can hinge an auxiliary view off `parent` seen with `basis`: planar, on a body
// the parent draws and seen on edge; the angle is its direction on the parent's paper.
HingeCheck check_auxiliary_face(const doc::Document& document, std::string_view face, const doc::View& parent,
                                const ViewBasis& basis, const FaceReader& faces);

}  // namespace kelvo::drawing
