#pragma once
// Why a drawing operation turned its arguments away, as data: the code, the two sentences by id
// and template, their arguments and the ids the refusal names. The command layer turns it into
// the reply's error unchanged; nothing was changed when one is given.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "document/record_numbers.hpp"
#include "kelvo/error_code.hpp"
#include "kelvo/message_record.hpp"
#include "kelvo/message_template.hpp"

namespace kelvo::drawing {

struct DrawingRefusal {
  ErrorCode code = ErrorCode::invalid_argument;
  MessageTemplate message;
  MessageTemplate hint;
  MessageArguments args;
  std::vector<std::string> entities;
};

// The record an edit resolved was gone when the edit was made, after every check passed: the
// Document added or changed nothing. Every drawing record shares the one hint, so a client reads
// the drawings again whichever it was.
namespace named_here_left {
inline constexpr MessageTemplate drawing{"named_here_left.drawing", "The drawing named here left the document."};
inline constexpr MessageTemplate sheet{"named_here_left.sheet", "The sheet named here left the document."};
inline constexpr MessageTemplate view{"named_here_left.view", "The view named here left the document."};
inline constexpr MessageTemplate dimension{"named_here_left.dimension", "The dimension named here left the document."};
inline constexpr MessageTemplate bend_table{"named_here_left.bend_table",
                                            "The bend table named here left the document."};
inline constexpr MessageTemplate bom_table{"named_here_left.bom_table", "The BOM table named here left the document."};
inline constexpr MessageTemplate revision_table{"named_here_left.revision_table",
                                                "The revision table named here left the document."};
inline constexpr MessageTemplate title_block{"named_here_left.title_block",
                                             "The title block named here left the document."};
inline constexpr MessageTemplate hole_table{"named_here_left.hole_table",
                                            "The hole table named here left the document."};
inline constexpr MessageTemplate annotation{"named_here_left.annotation",
                                            "The annotation named here left the document."};
inline constexpr MessageTemplate gd_t_symbol{"named_here_left.gd_t_symbol",
                                             "The GD&T symbol named here left the document."};
inline constexpr MessageTemplate hint{"named_here_left.hint_drawings", "Re-read query.drawings and try again."};
}  // namespace named_here_left

// What an edit answers: what it made or changed, or only the refusal, with the document untouched.
template <typename Result>
struct Answer {
  Result result{};
  std::optional<DrawingRefusal> refusal;
};

template <typename Result>
Answer<Result> refuse(DrawingRefusal refusal) {
  Answer<Result> answer;
  answer.refusal = std::move(refusal);
  return answer;
}

// What the removal of a record a view or a sheet holds took away: where it stood, looked up before
// it went (`view` none for what a sheet holds).
struct RemovedItem {
  doc::ViewNumber view;
  doc::SheetNumber sheet;
  doc::DrawingNumber drawing;
};

inline DrawingRefusal record_left(const MessageTemplate& record, std::vector<std::string> entities = {}) {
  return {ErrorCode::unknown_entity, record, named_here_left::hint, {}, std::move(entities)};
}

}  // namespace kelvo::drawing
