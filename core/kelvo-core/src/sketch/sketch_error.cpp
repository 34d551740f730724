/*
 * Each factory pairs a refusal code with a message and a hint template and goes through fill,
 * which stores the template ids, texts and arguments next to the rendered strings. Both rendered
 * strings are kept twice, so still_identified can later tell whether the visible text is still the
 * one the id and arguments describe.
 */
#include "sketch/sketch_error.hpp"

#include <utility>

#include "kelvo/messages.hpp"
#include "sketch/sketch.hpp"

namespace kelvo::sketch {
namespace {

SketchError filled_error(std::string code, MessageTemplate message, MessageTemplate hint, MessageArguments args) {
  SketchError error;
  error.fill(std::move(code), message, hint, std::move(args));
  return error;
}

constexpr MessageTemplate kUnknownCurve{"sketch.constraint.unknown_curve", "This sketch has no curve {curve}."};
constexpr MessageTemplate kUnknownCurveHint{
    "sketch.constraint.unknown_curve.hint",
    "Call query.sketch for the curves this sketch actually holds; curve indices are never reused, so an ID from a "
    "deleted curve stays gone."};

}  // namespace

void SketchError::fill(std::string refusal_code, MessageTemplate message_template, MessageTemplate hint_template,
                       MessageArguments args) {
  code = std::move(refusal_code);
  messageId = message_template.id;
  messageTemplate = message_template.text;
  hintId = hint_template.id;
  hintTemplate = hint_template.text;
  messageArgs = std::move(args);
  // Reads messageArgs, not args, which was moved from just above. Both templates render from this
  // one set, so a placeholder may stand in either.
  const json rendered_with = message_arguments_json(messageArgs);
  message = render_message(messageTemplate, rendered_with);
  hint = render_message(hintTemplate, rendered_with);
  messageRendering = message;
  hintRendering = hint;
}

// False for an error that never went through fill with a non-empty id, and false once message or
// hint has been edited.
bool SketchError::still_identified() const {
  return !messageId.empty() && message == messageRendering && hint == hintRendering;
}

SketchError invalid_constraint(MessageTemplate message, MessageTemplate hint, MessageArguments args) {
  return filled_error("INVALID_CONSTRAINT", message, hint, std::move(args));
}

SketchError invalid_argument(MessageTemplate message, MessageTemplate hint, MessageArguments args) {
  return filled_error("INVALID_ARGUMENT", message, hint, std::move(args));
}

SketchError unknown_curve(const Sketch& sketch, std::uint64_t curve) {
  return filled_error("UNKNOWN_ENTITY", kUnknownCurve, kUnknownCurveHint, MessageArguments{{"curve", curve_id(sketch, curve)}});
}

}  // namespace kelvo::sketch
