#pragma once
// A refusal of an assembly check, as data: the command that ran the check hands it back as its own
// refusal unchanged.
#include <optional>
#include <string>
#include <vector>

#include "kelvo/error_code.hpp"
#include "kelvo/message_record.hpp"
#include "kelvo/message_template.hpp"
#include "kernel/kernel_error.hpp"

namespace kelvo::assembly {

struct PhraseArgument;

// A sentence that stands as an argument of another (a joint's motion, its freedoms): its text, and
// the id of the template it is still the rendering of, empty once it is not. A phrase rendered with
// arguments keeps them, those that are phrases themselves (a list of joints) in `parts`.
struct Phrase {
  std::string text;
  std::string id;
  MessageArguments args;
  std::vector<PhraseArgument> parts;

  bool operator==(const Phrase&) const;
};

struct PhraseArgument {
  std::string name;
  Phrase phrase;

  bool operator==(const PhraseArgument&) const = default;
};

inline bool Phrase::operator==(const Phrase&) const = default;

struct AssemblyRefusal {
  ErrorCode code = ErrorCode::invalid_argument;
  MessageTemplate message;
  MessageTemplate hint;  // its id is the message's followed by ".hint" unless a check says otherwise
  MessageArguments args;
  std::vector<std::string> entities;
  std::vector<PhraseArgument> phrases;
  // The kernel failure behind the refusal, its sentence standing as the argument `reason`.
  std::optional<kernel::KernelError> reason;
  // The sentences of a refusal that has no template, written out: used when `message` is empty.
  std::string text;
  std::string hint_text;
};

// The sentences of a list of placements that an assembly check reads and that commands read for
// themselves, each with a hint of its own where it is answered.
inline constexpr MessageTemplate not_placement_id{"assembly_edit.component_placement_id",
                                                  "\"{text}\" is not a component placement ID."};
inline constexpr MessageTemplate placement_named_twice{"assembly_edit.placement_named_twice_occurrences",
                                                       "Placement {text} is named twice in `occurrences`."};

// A refusal whose sentences are written out whole, without a template.
inline AssemblyRefusal spelled_refusal(ErrorCode code, std::string text, std::string hint,
                                       std::vector<std::string> entities = {}) {
  AssemblyRefusal refusal;
  refusal.code = code;
  refusal.entities = std::move(entities);
  refusal.text = std::move(text);
  refusal.hint_text = std::move(hint);
  return refusal;
}

}  // namespace kelvo::assembly
