#pragma once
// Timeline features, user parameters and part metadata: plain values held in the document's
// lists and shared with the undo records that keep them.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/keyed_list.hpp"
#include "document/recorded.hpp"
#include "kelvo/values.hpp"

namespace kelvo::doc {

// The note somebody wrote beside a feature or a parameter.
struct IntentNote {
  std::string note;
  std::string at;      // UTC time stamp
  std::string author;  // the client id of the connection that wrote it
  std::string author_kind;
  std::string author_name;
  std::vector<std::string> entities;  // the ids the note is about

  bool operator==(const IntentNote&) const = default;
};

// Carried from the edit step that made a feature; only its makers give the numbers a meaning.
struct StepTransform {
  RigidMotion motion;
  std::array<double, 6> numbers{};
  std::string text;

  bool operator==(const StepTransform&) const = default;
};

// Why a recorded step builds nothing: the refusal its command met the last time the recipe was
// built (opening a file, recovering a journal, rebuilding after an edit). The step keeps its record
// in the recipe and its feature in the timeline, so that it can be edited, suppressed or undone
// like any other, and a save keeps it.
struct StepRefusal {
  std::string code;
  std::string message;
  std::string message_id;  // empty when the sentence is not one of the identified ones
  Recorded message_args;   // the arguments of the identified sentence; null for none

  bool operator==(const StepRefusal&) const = default;
};

struct Feature {
  std::uint64_t number = 0;  // ft:<number>
  std::string command;
  std::string label;
  Recorded arguments;         // the command's arguments as recorded
  Recorded label_args;        // the arguments of the label, most often {"name": ...}
  Recorded recipe_arguments;  // null, or the arguments that rebuild a command whose reported
                                 // ones only describe its request
  bool suppressed = false;
  std::uint64_t group_index = 0;  // the tg:<n> it belongs to; 0 = none
  std::optional<IntentNote> intent;
  std::optional<StepTransform> transform;
  // Engaged exactly while the feature's step builds nothing.
  std::optional<StepRefusal> refusal;

  bool operator==(const Feature&) const = default;
};

// A quantity, never a display unit: values are always millimetres and degrees.
enum class ParameterKind : std::uint8_t { length = 0, angle = 1, count = 2 };

// Exactly "length", "angle" or "count".
std::optional<ParameterKind> parse_parameter_kind(std::string_view text);
// Any value other than angle and count is written "length".
std::string_view parameter_kind_name(ParameterKind kind);

// Its value is not stored: it is worked out from the whole list when asked for.
struct DocumentParameter {
  std::string name;
  std::string expression;
  ParameterKind kind = ParameterKind::length;
  std::optional<IntentNote> intent;

  bool operator==(const DocumentParameter&) const = default;
};

// The timeline, in timeline order, found by feature number.
using FeatureList = KeyedList<Feature, &Feature::number>;
// The user parameters in the user's order, found by name.
using ParameterList = KeyedList<DocumentParameter, &DocumentParameter::name>;

// Held by the document for itself and by every component; empty texts and false mean unset.
struct PartMetadata {
  std::string partNumber;
  std::string description;
  std::string material;
  std::string revision;
  bool excludeFromBom = false;
  std::map<std::string, std::string> custom;

  bool operator==(const PartMetadata&) const = default;
};

}  // namespace kelvo::doc
