#pragma once
// What the commands that add curves made from others share (fillet, chamfer, mirror, offset,
// pattern), and with them the move that changes curves in place: the feature number a real call
// records its edit under, the check that nothing they computed overflowed, and the real call's
// ending.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bus/command/arguments.hpp"
#include "bus/command/context.hpp"
#include "bus/command/outcome.hpp"
#include "curve_cut_edit.hpp"
#include "sketch_edit_support.hpp"
#include "document/document.hpp"
#include "kelvo/json.hpp"
#include "kelvo/message_template.hpp"
#include "sketch/sketch.hpp"

namespace kelvo::bus {

// The number the edit is recorded under as a timeline feature: the document's next one for a
// command that derives curves, none (0) for any other, and none while a journal replay re-runs a
// record that carried none, so that the numbers after it come out as they first did.
std::uint64_t reserve_derived_feature_number(const Context& context, doc::Document& document);

// Arguments multiplied out past what a double holds (a huge spacing over many instances, a scale
// of a scale) would store infinities or NaNs, which JSON writes as null: the saved file and the
// journal would lose the curve. A refusal when any curve of the sketch holds such a number.
std::optional<Outcome> refuse_non_finite_curves(const sketch::Sketch& sketch);
Outcome non_finite_refusal();

// A derived edit's real call: the feature number reserved, `featureId` written into the result,
// the copy stored as one step labelled `label`, and the result with one sketch.changed.
Outcome finish_derived_edit(Context& context, SketchEdit& edit, json result, std::string label);

// Within 1e-12 radians of a whole number of turns, zero included: a turn that moves nothing.
bool whole_turns_of(double degrees);
// The first of `keys` the arguments hold refused as not belonging to a motion of kind `type`
// ({key, kind}), with the kind's own hint.
std::optional<Outcome> refuse_stray_key(const json& args, const std::vector<const ArgumentField*>& keys,
                                        const MessageTemplate& message, const MessageTemplate& hint,
                                        const std::string& type);

// "Mirror 2 curves in Sketch1": the verb, the count of curves and the sketch's name.
std::string counted_curves_label(const std::string& verb, std::size_t count, const sketch::Sketch& sketch);

// What the commands that copy curves (offset, pattern) say of a tolerance sent without `preview`,
// and their `tolerance` field.
inline constexpr MessageTemplate copies_tolerance_hint{
    "sketch.tolerance_given_without_preview.hint",
    "A tolerance flattens the copies into points for a picture, and a real call does not flatten anything \u2014 it "
    "makes curves and answers with their IDs. Add `preview: true` beside it to be shown the copies instead, or leave "
    "the tolerance out to make them."};
NumberField copies_tolerance_field();
// A copying call's dry run: `tolerance` and the curves `shown`, flattened and unnamed, in `result`.
Outcome preview_copies(const CutEdit& cut, json result, const std::vector<std::uint64_t>& shown);
// A copying call's real ending: `curveIds` the copies, `curveCount` the sketch's, and the edit
// stored as one step labelled "<verb> N curves in <sketch>" for the `source_count` curves copied.
Outcome finish_copies(Context& context, CutEdit& cut, json result, const std::vector<std::uint64_t>& copies,
                      const std::string& verb, std::size_t source_count);

}  // namespace kelvo::bus
