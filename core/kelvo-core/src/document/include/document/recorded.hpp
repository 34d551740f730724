#pragma once
// A value of the document file's recipe, as a step records it: a command's arguments, a label's
// arguments, a component's stored recipe, or the refusal a replay of a recipe met, as the refused
// command worded it. The document keeps it whole and hands it back as it was given, byte for byte,
// and never looks inside; what reads or writes one includes document/recipe_json.hpp. Copies share
// the value, which never changes once made.
#include <memory>

namespace kelvo::doc {

class Recorded {
public:
  struct Held;  // seen where the JSON is: document/recipe_json.hpp

  // Null, as a feature's arguments are before a step sets them.
  Recorded() = default;
  explicit Recorded(std::shared_ptr<const Held> held) : held_(std::move(held)) {}
  // The empty object {}, the arguments of a step made with none.
  static Recorded object();

  bool is_null() const;
  bool operator==(const Recorded& other) const;
  const Held* held() const { return held_.get(); }

private:
  std::shared_ptr<const Held> held_;
};

}  // namespace kelvo::doc
