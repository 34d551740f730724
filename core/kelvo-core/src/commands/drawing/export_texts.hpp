#pragma once
// The words a window sends drawing.export to print in place of English: each view's caption and
// the sheet's fixed headings, read or turned away.
#include <optional>

#include "bus/command/outcome.hpp"
#include "document/document.hpp"
#include "document/drawing.hpp"
#include "drawing/sheet_composer.hpp"

namespace kelvo::bus {

// `captions` (view id to its caption) and `headings` (English heading to its words), each null
// when not sent; the first fault found is the refusal, captions before headings.
std::optional<Outcome> read_export_texts(const doc::Document& document, const json* captions_given,
                                         const json* headings_given, const doc::Sheet& sheet,
                                         drawing::ViewCaptions& captions, drawing::SceneTexts& headings);

}  // namespace kelvo::bus
