#pragma once
// The one answer of every check in the sketch layer: empty when the input was accepted, otherwise
// the first rule it broke, in English and as ids with arguments that a client can render itself.
// Wrong input is never thrown.
#include <cstdint>
#include <string>
#include <string_view>

#include "kelvo/message_record.hpp"
#include "kelvo/message_template.hpp"

namespace kelvo::sketch {

struct Sketch;

struct SketchError {
  // "INVALID_CONSTRAINT", "INVALID_ARGUMENT" or "UNKNOWN_ENTITY"; empty means accepted.
  std::string code;
  std::string message;  // the message template rendered with messageArgs
  std::string hint;     // the hint template rendered with the same arguments
  // Ids and templates are program constants: the record holds views of them, never copies.
  std::string_view messageId;
  std::string_view messageTemplate;
  std::string_view hintId;  // messageId followed by ".hint"
  std::string_view hintTemplate;
  MessageArguments messageArgs;
  // The renderings that belong to the ids. Code that rewords `message` or `hint` afterwards keeps
  // these, and the record then no longer carries its ids (still_identified).
  std::string messageRendering;
  std::string hintRendering;

  static SketchError accepted() { return {}; }

  // `message` and `hint` must name constants that outlive the record.
  void fill(std::string refusal_code, MessageTemplate message_template, MessageTemplate hint_template, MessageArguments args);

  // Whether the ids and arguments may still travel with the texts: there is a message id and both
  // texts are still the renderings of their templates.
  bool still_identified() const;
};

// A refusal of a constraint or a constraint edit.
SketchError invalid_constraint(MessageTemplate message, MessageTemplate hint, MessageArguments args);
// A refusal of a spline's or shape's numbers.
SketchError invalid_argument(MessageTemplate message, MessageTemplate hint, MessageArguments args);
// "This sketch has no curve cu:<sketch>.<curve>.", with the id minted even though the curve does
// not exist.
SketchError unknown_curve(const Sketch& sketch, std::uint64_t curve);

}  // namespace kelvo::sketch
