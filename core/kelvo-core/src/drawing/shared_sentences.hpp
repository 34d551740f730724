/*
 * Pairs each refusal id with its English sentence as a compile-time constant, with braces marking
 * the slots to be filled with values. The constants are inline, so several source files can
 * include them without clashing definitions.
 */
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
inline constexpr MessageTemplate kScaleTooLarge{"drawing_refusal.scale_most",
                                               "`scale` is more than {max}, the largest scale a sheet can print."};
// The figures in this text hold for one limit only: a ten-millionth of a millimetre printed a
// tenth of a millimetre wide means a {max} of 1,000,000. Changing the limit means rewording the
// sentence.
inline constexpr MessageTemplate kScaleTooLargeHint{
    "drawing_refusal.scale_most.hint",
    "At {max}:1 the kernel's own tolerance of a ten-millionth of a millimetre already prints a tenth of a millimetre "
    "wide. A larger number is almost always a ratio typed the wrong way round - 0.5 is 1:2, 2 is 2:1."};
// Has four slots where kScaleTooLarge has one, because it must tell which view passes the limit
// and at what resulting scale.
inline constexpr MessageTemplate kViewScaleTooLarge{
    "drawing_refusal.view_scale_most",
    "{name} ({id}) would draw at {scale}, more than {max}, the largest scale a sheet can print."};
inline constexpr MessageTemplate kDetailScaleTooLarge{
    "drawing_refusal.detail_scale_most",
    "A detail of {name} ({id}) would draw at {scale}, more than {max}, the largest scale a sheet can print."};
inline constexpr MessageTemplate kOffsetNotPositive{"drawing_view.offset_greater_zero",
                                                    "`offset` is not greater than zero."};
// The field's name is a slot, so one id serves any key.
inline constexpr MessageTemplate kPositionNotNumber{"drawing_bom.position_not_number", "`{key}` is not a number."};

}  // namespace kelvo::drawing
