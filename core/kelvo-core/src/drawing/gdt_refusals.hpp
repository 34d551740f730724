/*
 * Holds message templates as compile-time constants, mostly in pairs: a sentence saying what is
 * wrong and a hint saying what to send instead. The code that refuses picks a pair and supplies
 * the values for the names in braces, so renaming a placeholder here means changing the callers
 * too. Being constexpr at namespace scope, each constant is local to the source file that includes
 * it, and several can include this header without clashing.
 */
#pragma once
// The sentences GD&T symbols are refused in, shared by the symbol check, the argument readers and
// the edits, so that "`label` is required on a datum." is written once whichever step finds it.
#include "kelvo/message_template.hpp"

namespace kelvo::drawing::gdt_refusals {

using Template = MessageTemplate;

// The characteristic's wire word in {characteristic}; angularity alone takes "An".
#define KELVO_GDT_CHARACTERISTIC "{characteristic, select, angularity {An angularity} other {A {characteristic}}}"

// The macro is joined to the text by literal concatenation, which is why it is a macro and not a
// constant.
constexpr Template zone_never_cylindrical{
    "drawing_gdt.zone_never_cylindrical",
    KELVO_GDT_CHARACTERISTIC " tolerance zone is never cylindrical - `diameter` cannot be true on it."};
// Asks for the correction "in this same call" because set_gdt keeps stored fields that a call
// leaves out: changing only the characteristic of a frame stored with `diameter` true would still
// leave it true.
constexpr Template zone_never_cylindrical_hint{
    "drawing_gdt.zone_never_cylindrical.hint",
    "A \u2300 zone is around an AXIS: straightness of an axis, angularity, perpendicularity, parallelism, position "
    "or concentricity take one. Send `diameter: false` in this same call, or choose one of those."};
constexpr Template takes_no_modifier{"drawing_gdt.takes_no_modifier",
                                     KELVO_GDT_CHARACTERISTIC " tolerance takes no material-condition modifier."};
// This list is shorter than the one for ⌀ zones: concentricity appears there but not here.
constexpr Template takes_no_modifier_hint{
    "drawing_gdt.takes_no_modifier.hint",
    "\u24C2 and \u24C1 apply to a feature of SIZE - straightness of an axis, angularity, perpendicularity, "
    "parallelism or position. Send `modifier: \"none\"` in this same call, or choose one of those."};
// {count} is the number of references found, so four of them read "not 4".
constexpr Template too_many_references{"drawing_gdt.feature_control_frame_references",
                                       "A feature control frame references at most 3 datums, not {count}."};
constexpr Template too_many_references_hint{
    "drawing_gdt.feature_control_frame_references.hint",
    "Primary, secondary and tertiary fix all six degrees of freedom; a fourth says nothing. Send `datums` with three "
    "or fewer, primary first."};
constexpr Template form_takes_no_datum{
    "drawing_gdt.form_takes_no_datum",
    KELVO_GDT_CHARACTERISTIC " tolerance is a FORM tolerance and takes no datum reference."};
constexpr Template form_takes_no_datum_hint{
    "drawing_gdt.form_takes_no_datum.hint",
    "Form controls a feature against itself (ASME Y14.5 \u00A75, ISO 1101). Send `datums: []` in this same call, or "
    "choose an orientation, location or runout characteristic that relates it to a datum."};
// For angularity this reads "An angularity tolerance needs a datum reference", for concentricity
// "A concentricity tolerance needs a datum reference".
constexpr Template needs_datum{"drawing_gdt.needs_datum",
                               KELVO_GDT_CHARACTERISTIC
                               " tolerance needs a datum reference - it states a relationship."};
// In ICU message syntax, which the select forms here follow, single quotes make braces literal.
// Without them the JSON example would be read as a placeholder.
constexpr Template needs_datum_hint{
    "drawing_gdt.needs_datum.hint",
    "Orientation, runout, concentricity and symmetry are relative to a datum: send `datums` naming at least one, "
    "e.g. ['{\"label\": \"A\"}']. A datum symbol with that letter need not exist yet - query.view_geometry reports "
    "it missing until it does."};
constexpr Template referenced_twice{"drawing_gdt.datum_referenced_twice",
                                    "Datum {label} is referenced twice in one frame."};
constexpr Template referenced_twice_hint{
    "drawing_gdt.datum_referenced_twice.hint",
    "Each of the primary, secondary and tertiary references is a different datum. Name each letter once."};
constexpr Template datum_corner_count{"drawing_gdt.datum_points_exactly_corner",
                                      "A datum points at exactly 1 corner, not {count}."};
constexpr Template datum_corner_count_hint{
    "drawing_gdt.datum_points_exactly_corner.hint",
    "Send `entities` naming the one corner of the feature this datum identifies - the triangle is drawn there. A "
    "feature control frame may point at any number of corners or none."};
constexpr Template label_required{"drawing_gdt.label_required", "`label` is required on a datum."};
// Has a key of its own instead of one derived from a single message, because several refusals
// share it: a missing label, a malformed label and a malformed reference label.
constexpr Template datum_label_hint{
    "drawing_gdt.datum_label.hint",
    "A datum label is one or two CAPITAL letters, never I, O or Q (ISO 5459, ASME Y14.5 - the three that read as "
    "digits): \"A\", \"B\", \"AA\". A frame's datum references name datum symbols by that letter, and a letter no "
    "datum symbol in the drawing carries yet is accepted and reported as missing on query.view_geometry until one "
    "does."};
constexpr Template datum_already_drawing{"drawing_gdt.datum_already_drawing",
                                         "Datum {label} is already {id} in this drawing."};
// Uses {id} as the sentence does, so one set of arguments must serve both.
constexpr Template datum_already_drawing_hint{
    "drawing_gdt.datum_already_drawing.hint",
    "A datum label is unique within its drawing - two symbols saying A would leave every frame referencing A "
    "pointing at both. Choose another letter, or re-letter {id} with drawing.set_gdt first."};

#undef KELVO_GDT_CHARACTERISTIC

}  // namespace kelvo::drawing::gdt_refusals
