#pragma once
// The steps of the build-instruction booklet: every step of the timeline that made geometry, as
// the document's kept states hold it or else rebuilt from the timeline's prefix in a scratch
// session, so the open document, its timeline and its undo history are never touched, and drawn
// with the faces it made marked.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bus/command/context.hpp"
#include "bus/command/outcome.hpp"
#include "drawing/fabrication_pages.hpp"
#include "kelvo/geometry.hpp"
#include "kelvo/json.hpp"

namespace kelvo::bus {

struct BookletStepsFound {
  std::vector<drawing::BookletStep> pages;
  json steps = json::array();    // the reply's steps, a page each
  json skipped = json::array();  // the steps that made no face, with the reason
};

// The refusal when the timeline is too long, a step cannot be rebuilt or drawn, or no step made a
// face; else the pages in `found`, every body that could not be drawn named in `undrawn`.
std::optional<Outcome> read_booklet_steps(Context& context, const kernel::PlaneFrame& frame,
                                          std::set<std::string>& undrawn, BookletStepsFound& found);

}  // namespace kelvo::bus
