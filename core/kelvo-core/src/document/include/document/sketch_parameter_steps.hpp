#pragma once
// What the sketch and parameter commands hand to the document's steps.
#include <cstdint>
#include <functional>
#include <string>

#include "document/recorded.hpp"
#include "sketch/sketch.hpp"

namespace kelvo::doc {

struct SketchDraft {
  sketch::Support support;
  std::string name;  // empty: "Sketch" and the number
  std::string command;
  std::string client_id;
  std::string group;
  // Adds curves and constraints to the new sketch, which already sits in the document's list.
  std::function<void(sketch::Sketch&)> fill;
  std::string label;  // empty: "Create <name>"
};

struct SketchEditStep {
  std::string command;
  std::string label;  // empty: "Edit <name before the edit>"
  std::string client_id;
  std::string group;
  std::uint64_t feature_number = 0;  // 0: the edit adds no timeline feature
  Recorded args;
};

struct ParameterStep {
  std::string command;
  std::string label;  // empty: "Set parameters"
  std::string client_id;
  std::string group;
  std::string rename_from;  // a renamed parameter's former name; empty when none was renamed
  std::string rename_to;
};

}  // namespace kelvo::doc
