#pragma once
// Putting a dimension on a view, changing it and taking it off: each checks what it is given first,
// in the fixed order its refusals are met, then changes the document through one drawing step (one
// undo step, one revision), or refuses with the document untouched. A dimension changes no geometry
// and adds nothing to the timeline.
#include <optional>
#include <string>
#include <vector>

#include "document/document.hpp"
#include "document/drawing.hpp"
#include "document/undo_step.hpp"
#include "drawing/dimension_arguments.hpp"
#include "drawing/dimension_tolerance.hpp"
#include "drawing/drawing_refusal.hpp"
#include "drawing/sheet_item.hpp"
#include "drawing/view_edits.hpp"

namespace kelvo::drawing {

// A dimension's fields as sent, each left out where it was (on add: aligned, placed where it reads
// clear of everything else - the mark placement's rule - no tolerance, the default rendering, one
// unit).
struct DimensionFields {
  std::optional<doc::DimensionKind> kind;
  std::optional<std::vector<std::string>> entities;
  std::optional<double> x;
  std::optional<double> y;
  std::optional<ToleranceSent> tolerance;
  std::optional<PrecisionSent> precision;
  std::optional<bool> dual_units;
};

// `replay_unresolved`: the ids a replay of the command could not find again, which the entities
// check takes unresolved; empty for a live command.
struct AddDimension {
  doc::ViewNumber view;
  DimensionFields fields;
};
// `faces` reads the faces of the threads the sheet's callouts name, which the placement
// keeps clear of. Left without a place where none is clear, it may move the dimensions on its view
// that were placed by default to make room, in its own step. The answer says what the dimension
// covers where it landed, whether it leaves the page, and what moved.
Answer<Placed<doc::DimensionNumber>> add_dimension(doc::Document& document, const AddDimension& request,
                                                   doc::StepOptions options,
                                                   const std::vector<std::string>& replay_unresolved,
                                                   const FaceReader& faces = {});
struct SetDimension {
  doc::DimensionNumber dimension;
  DimensionFields fields;
};
Answer<Placed<doc::DimensionNumber>> set_dimension(doc::Document& document, const SetDimension& request,
                                                   doc::StepOptions options,
                                                   const std::vector<std::string>& replay_unresolved,
                                                   const FaceReader& faces = {});

Answer<RemovedItem> remove_dimension(doc::Document& document, doc::DimensionNumber dimension,
                                          doc::StepOptions options);

}  // namespace kelvo::drawing
