#pragma once
// The models the build-instruction booklet draws, below the bus: one step's rebuilt model with
// the faces that step made marked, and the finished part's cover, exploded page and PDF. The
// rebuilds themselves need the replay and happen above; nothing here changes a document.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "document/assembly.hpp"
#include "document/document.hpp"
#include "drawing/drawing_refusal.hpp"
#include "drawing/drawn_solids.hpp"
#include "drawing/fabrication_pages.hpp"
#include "kernel/hidden_lines.hpp"
#include "kelvo/geometry.hpp"

namespace kelvo::drawing {

struct BookletStepModel {
  std::uint64_t made_faces = 0;  // none: the step gets no page and nothing was projected
  std::string made_names;        // the bodies a step without a feature made, ", " between
  std::vector<std::string> bodies;  // the ids of the bodies holding a made face
  kernel::MarkedViewCurves projection;
  std::string failure;  // the kernel's words when the projection failed
};

// The model `rebuilt` after one step, each body shown as `current` (the open document) shows it.
// Marked: the faces the step's feature (`feature`, 0 for none) made, and every face of the bodies
// an assembly step of that feature put in place; without a feature, every face of the bodies
// numbered in `made_bodies`. A body with no boundary solid is named in `undrawn`.
BookletStepModel booklet_step_model(const doc::Document& current, const doc::Document& rebuilt,
                                    const std::set<std::uint64_t>& made_bodies, std::uint64_t feature,
                                    const kernel::PlaneFrame& frame, std::set<std::string>& undrawn);

// A row of the cover's parts list: every visible body, numbered from 1.
struct BookletPart {
  std::uint64_t item = 0;
  std::string body;  // its id
  std::string name;
  std::optional<std::string> material;
};

struct Booklet {
  BookletPages pages;
  std::string bytes;
  std::vector<BookletPart> parts;
  std::optional<BookletExploded> exploded;
  std::vector<DrawnSolids::Unplain> unplain;  // the finished bodies whose modelled threads are outlined
  std::optional<DrawingRefusal> refusal;  // set, nothing else is to be used
};

// The cover, the step pages and, when `explode` names a state of the document (null for none), the
// exploded page, written as one PDF.
Booklet build_booklet(const doc::Document& document, const BookletHeader& header, const std::vector<BookletStep>& steps,
                      const doc::ExplodeState* explode, const kernel::PlaneFrame& frame,
                      std::set<std::string>& undrawn);

}  // namespace kelvo::drawing
