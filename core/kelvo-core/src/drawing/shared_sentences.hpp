#pragma once
// Sentences several of the drawing's readers and edits refuse in, each with a hint of its own
// where it is answered, declared once so that an id names one text.
#include "kelvo/message_template.hpp"

namespace kelvo::drawing {

inline constexpr MessageTemplate kNotCornerId{"drawing_annotation.corner_id", "\"{id}\" is not a corner ID."};
inline constexpr MessageTemplate kUnknownCorner{"entity.unknown_corner", "No corner {id} exists in this document."};
inline constexpr MessageTemplate kUnknownCircularEdge{"entity.unknown_circular_edge",
                                                      "No circular edge {id} exists in this document."};
inline constexpr MessageTemplate kScaleNotPositive{"drawing_refusal.scale_greater_zero",
                                                   "`scale` is not greater than zero."};
inline constexpr MessageTemplate kOffsetNotPositive{"drawing_view.offset_greater_zero",
                                                    "`offset` is not greater than zero."};
inline constexpr MessageTemplate kPositionNotNumber{"drawing_bom.position_not_number", "`{key}` is not a number."};

}  // namespace kelvo::drawing
