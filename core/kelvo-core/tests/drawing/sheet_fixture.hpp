/*
 * Each test gets its own document, which SetUp gives a drawing and then a sheet before the test
 * body runs. The test adds solids as bodies, places views on that sheet and can look a view up
 * again by number. A derived fixture picks the standard, projection angle and shape text through
 * the constructor.
 */
#pragma once
// A drawing of one 420 x 297 sheet and the bodies a test puts on it, under the drafting standard and
// projection the test's views are read in.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "document/body_creation.hpp"
#include "document/document.hpp"
#include "document/drawing_steps.hpp"
#include "kernel/solid.hpp"
#include "step_options.hpp"

namespace kelvo::drawing::testing {

class SheetOfBodies : public ::testing::Test {
protected:
  SheetOfBodies(doc::DraftingStandard standard, doc::ProjectionAngle angle, std::string shape_text)
      : standard_(standard), angle_(angle), shape_text_(std::move(shape_text)) {}

  void SetUp() override {
    doc::add_drawing(document, "", standard_, angle_, options());
    doc::add_sheet(document, doc::DrawingNumber{1}, {"", 420, 297, 1}, options());
  }

  std::string add_body(kernel::Solid solid) {
    doc::BodyDraft draft;
    // Every body carries the same text, whatever solid it is given.
    draft.shape_text = shape_text_;
    draft.shape = std::make_shared<const kernel::Solid>(std::move(solid));
    // Counted through draft.shape, since solid has been moved from by now; each face gets one
    // empty name.
    draft.face_names.assign(draft.shape->shape.face_count(), "");
    draft.command = "body.test";
    draft.client_id = "cl:1";
    return document.create_body(std::move(draft)).id;
  }

  // The placement must succeed, as its result is dereferenced unchecked. Repeated calls use the
  // same spot, (100, 100).
  const doc::View& place(doc::ViewDirection direction = doc::ViewDirection::front) {
    return *doc::place_view(document, doc::SheetNumber{1}, {{"", {}, std::nullopt, false, false}, direction, 100, 100}, options());
  }

  // The number must be that of a view already placed: 1 looks up "vw:1".
  const doc::View& view(std::uint64_t number) {
    return *doc::find_drawing_view(document, "vw:" + std::to_string(number));
  }

  doc::Document document{"Part", "mm"};

private:
  doc::DraftingStandard standard_;
  doc::ProjectionAngle angle_;
  std::string shape_text_;
};

}  // namespace kelvo::drawing::testing
