#pragma once
// Putting views on sheets and taking them off, from a command's arguments: base, flat-pattern,
// projected, section, detail and auxiliary views, and the removal of a view with every view made
// from it. Each reads and checks everything first, in a fixed order whose first refusal is the
// answer, then changes the document through one drawing step; a refusal leaves it untouched. The
// defaults that need the model's size (offsets, cutting positions, detail windows) come from the
// bodies' bounding boxes only: placing a view never projects it.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/document.hpp"
#include "document/undo_step.hpp"
#include "drawing/drawing_edits.hpp"
#include "drawing/drawing_refusal.hpp"
#include "drawing/view_frames.hpp"
#include "kelvo/json.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"

namespace kelvo::drawing {

// The answer of a view edit. A refusal the library could not word itself (a failed kernel
// development, or a face the command layer's face reader turned away) leaves `refusal` empty and
// sets one of the two below; nothing was changed then either.
struct ViewAnswer {
  DrawingAnswer answer;
  std::optional<kernel::KernelError> kernel_failure;
  bool face_refused = false;

  bool refused() const { return answer.refusal || kernel_failure || face_refused; }
};

// How the command layer reads a face id for the auxiliary view: the face measured, or false when
// it answered its own refusal; and the words naming a face's surface for a message argument.
struct FaceReader {
  std::function<bool(std::string_view text, kernel::Face& face)> read;
  std::function<MessagePhrase(const kernel::Face& face)> surface_words;
};

ViewAnswer place_view(doc::Document& document, const json& args, doc::StepOptions options);
ViewAnswer flat_pattern_view(doc::Document& document, const json& args, doc::StepOptions options);
// `view` and `side`; a section also reads `position`.
ViewAnswer project_view(doc::Document& document, const json& args, doc::StepOptions options);
ViewAnswer section_view(doc::Document& document, const json& args, doc::StepOptions options);
ViewAnswer detail_view(doc::Document& document, const json& args, doc::StepOptions options);
ViewAnswer auxiliary_view(doc::Document& document, const json& args, doc::StepOptions options, const FaceReader& faces);
// The reply's `projected` lists the views that went with it, breadth first in sheet order.
ViewAnswer remove_view(doc::Document& document, const json& args, doc::StepOptions options);

// --- What the other view commands share --------------------------------------------------------

// The view as query.drawings lists it, with `view`, `sheet` and `drawing`, and the event naming
// the drawing.
ViewAnswer view_created(const doc::Document& document, const doc::View& view);
// Nothing refused when `body_id`, a body the document holds, develops into a flat pattern; else
// the refusal when it carries no sheet-metal rule, or the kernel's failure.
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

// `detail` {x, y, radius}, any subset: each member read replaces its default in `window`.
std::optional<DrawingRefusal> read_detail_window(const json& value, std::string_view parent_name,
                                                 doc::DetailWindow& window);

struct HingeCheck {
  doc::AuxiliaryHinge hinge;
  std::optional<DrawingRefusal> refusal;
  bool face_refused = false;  // the face reader answered its own refusal
};
// Whether the face can hinge an auxiliary view off `parent` seen with `basis`: planar, on a body
// the parent draws and seen on edge; the angle is its direction on the parent's paper.
HingeCheck check_auxiliary_face(const doc::Document& document, const json& face_value, const doc::View& parent,
                                const ViewBasis& basis, const FaceReader& faces);

}  // namespace kelvo::drawing
