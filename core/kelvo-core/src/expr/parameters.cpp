/*
 * Evaluates a table of named expressions that may refer to one another, and finds or renames the
 * references inside them. `evaluate_all` runs a `TableWalk`, which first checks the names, then
 * parses each parameter it reaches, descends into the names it refers to and computes its value
 * once those are done. The first failure ends the walk and is returned with the index of its
 * parameter. Reference queries use the same parse step, while renaming works on tokens, so it also
 * handles text that does not parse.
 */
#include "expr/parameters.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>

#include "failures.hpp"

namespace kelvo::expr {

namespace {

// A parsed expression with the name nodes it refers through: each name once, at its first
// appearance. Name nodes are made as the parser reads on, so list order is text order.
struct Parsed {
  std::vector<ExpressionNode> nodes;
  std::size_t root = 0;
  // Indexes into `nodes`, not pointers, so they stay right when the whole struct is moved.
  std::vector<std::size_t> references;
};

// Most expressions name a handful of parameters; a set pays off only for long ones.
constexpr std::size_t kLinearSearchLimit = 16;

// Scans the references found so far while there are fewer than 16, then switches to a set. The set
// holds views of names inside `nodes`, which is not changed meanwhile.
std::vector<std::size_t> first_references(const std::vector<ExpressionNode>& nodes) {
  std::vector<std::size_t> references;
  std::set<std::string_view> seen;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const ExpressionNode& node = nodes[i];
    if (node.kind != NodeKind::name || node.name == "pi") continue;
    const std::string_view name = node.name;
    bool repeated = false;
    if (references.size() < kLinearSearchLimit) {
      repeated = std::any_of(references.begin(), references.end(),
                             [&](std::size_t known) { return nodes[known].name == name; });
    } else {
      // The set is empty just at the switch, so the references already collected are copied into
      // it once; without them an early name would be listed again.
      if (seen.empty()) {
        for (const std::size_t known : references) seen.insert(nodes[known].name);
      }
      repeated = !seen.insert(name).second;
    }
    if (!repeated) references.push_back(i);
  }
  return references;
}

// On failure `error` holds the syntax problem and `references` is left as it was.
bool parse_references(std::string_view text, Parsed& parsed, ExpressionError& error) {
  if (!parse(text, parsed.nodes, parsed.root, error)) return false;
  parsed.references = first_references(parsed.nodes);
  return true;
}

// Leaves `ok` false and `values` empty, so a failed table never hands out partial results.
TableEvaluation table_failure(ExpressionError error, std::size_t index) {
  TableEvaluation evaluation;
  evaluation.error = std::move(error);
  evaluation.index = index;
  return evaluation;
}

// The names must all be usable and distinct before any expression is read.
std::optional<TableEvaluation> check_names(
    const std::vector<Parameter>& parameters,
    std::unordered_map<std::string_view, std::size_t>& positions) {
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    const std::string& name = parameters[i].name;
    const MessageTemplate* problem = nullptr;
    // A name that is both reserved and not referenceable, such as "sin", gets the more specific
    // message; "2a" gets the general one. Of two equal names the later is blamed, because
    // `emplace` refuses the second insertion. The keys of `positions` are views into `parameters`,
    // which must stay alive and unchanged while the map is used.
    if (!is_referenceable_name(name)) {
      problem = is_reserved_name(name) ? &failures::reserved_name : &failures::unusable_name;
    } else if (!positions.emplace(name, i).second) {
      problem = &failures::duplicate_name;
    }
    if (problem) {
      return table_failure(failures::make(*problem, {{"name", name}}, FailureKind::syntax, 0), i);
    }
  }
  return std::nullopt;
}

// Walks the references depth first with a stack of its own, so that a long chain of
// parameters cannot exhaust the native stack; each parameter is evaluated once everything it
// names is done.
class TableWalk {
public:
  // Keeps a reference to the list, so the list must outlive the walk.
  explicit TableWalk(const std::vector<Parameter>& parameters)
      : parameters_(parameters),
        states_(parameters.size(), State::unvisited),
        values_(parameters.size(), 0.0) {
    positions_.reserve(parameters.size());
  }

  TableEvaluation run() {
    if (std::optional<TableEvaluation> failure = check_names(parameters_, positions_)) {
      return std::move(*failure);
    }
    const Lookup lookup = [this](std::string_view name) { return done_value(name); };
    for (std::size_t i = 0; i < parameters_.size(); ++i) {
      // Earlier walks may have finished this parameter already. None can be in progress here,
      // since the stack is empty between walks.
      if (states_[i] != State::unvisited) continue;
      if (!open(i)) return std::move(failure_);
      // For a = "b+1" and b = "2", opening a puts it on the stack, the first step opens b, the
      // second computes b as 2 and the third computes a as 3.
      while (!frames_.empty()) {
        if (!step(lookup)) return std::move(failure_);
      }
    }
    TableEvaluation evaluation;
    evaluation.ok = true;
    // The results are moved out of the members here, and the failure likewise above, so one walk
    // object serves a single run.
    evaluation.values = std::move(values_);
    return evaluation;
  }

private:
  enum class State : std::uint8_t { unvisited, in_progress, done };

  struct Frame {
    std::size_t parameter = 0;
    Parsed parsed;
    std::size_t cursor = 0;  // into parsed.references
  };

  // Gives a value only for a finished parameter, so the 0.0 that fills `values_` at the start is
  // never mistaken for a result.
  std::optional<double> done_value(std::string_view name) const {
    const auto found = positions_.find(name);
    if (found == positions_.end() || states_[found->second] != State::done) return std::nullopt;
    return values_[found->second];
  }

  bool fail(ExpressionError error, std::size_t index) {
    failure_ = table_failure(std::move(error), index);
    return false;
  }

  // Parses before marking and pushing, so a parameter on the stack has a complete node list and is
  // in progress until its own evaluation.
  bool open(std::size_t parameter) {
    Frame frame;
    frame.parameter = parameter;
    ExpressionError error;
    if (!parse_references(parameters_[parameter].expression, frame.parsed, error)) {
      return fail(std::move(error), parameter);
    }
    states_[parameter] = State::in_progress;
    frames_.push_back(std::move(frame));
    return true;
  }

  // Does one unit of work on the top frame: follows its next reference, or evaluates it when none
  // remain. Returning false means `failure_` is set.
  bool step(const Lookup& lookup) {
    Frame& top = frames_.back();
    if (top.cursor < top.parsed.references.size()) {
      // The cursor moves on before the descent, so when this frame is on top again it continues
      // with the following reference.
      const std::string& name = top.parsed.nodes[top.parsed.references[top.cursor++]].name;
      const auto found = positions_.find(name);
      // Names outside the table are reported when the expression is evaluated.
      if (found == positions_.end()) return true;
      const std::size_t referenced = found->second;
      switch (states_[referenced]) {
        case State::done: return true;
        // A parameter still in progress is on the stack, so meeting it again closes a loop; a =
        // "a+1" is the shortest case. The failure is assigned to the parameter whose reference
        // closes the loop, while the error names the one met again.
        case State::in_progress: return fail(loop_failure(referenced), top.parameter);
        // Opening pushes a frame, which may reallocate the stack and invalidate `top`, so nothing
        // may use `top` afterwards.
        case State::unvisited: return open(referenced);
      }
      return true;
    }
    // The frame is moved out before the pop destroys it, since its nodes are still needed for the
    // evaluation.
    const Frame finished = std::move(top);
    frames_.pop_back();
    Evaluation evaluation = evaluate_nodes(finished.parsed.nodes, finished.parsed.root, lookup);
    if (!evaluation.ok) return fail(std::move(evaluation.error), finished.parameter);
    values_[finished.parameter] = evaluation.value;
    states_[finished.parameter] = State::done;
    return true;
  }

  // The loop runs from the frame of the parameter met again up to the top of the stack; the
  // frames below it only lead into the loop.
  ExpressionError loop_failure(std::size_t met_again) const {
    auto frame = std::find_if(frames_.rbegin(), frames_.rend(),
                              [&](const Frame& f) { return f.parameter == met_again; });
    std::string loop;
    // `base()` points one past the frame that the reverse search found, hence the step back. With
    // x, a, b on the stack and b naming a, the text is "a -> b -> a" and x is left out. The search
    // relies on `met_again` being on the stack, which its in-progress state guarantees.
    for (auto it = frame.base() - 1; it != frames_.end(); ++it) {
      loop += parameters_[it->parameter].name;
      loop += " -> ";
    }
    const std::string& name = parameters_[met_again].name;
    loop += name;
    return failures::make(failures::circular, {{"loop", loop}}, FailureKind::circular, 0, name);
  }

  const std::vector<Parameter>& parameters_;
  std::unordered_map<std::string_view, std::size_t> positions_;
  std::vector<State> states_;
  std::vector<double> values_;
  std::vector<Frame> frames_;
  TableEvaluation failure_;
};

}  // namespace

TableEvaluation evaluate_all(const std::vector<Parameter>& parameters) {
  return TableWalk(parameters).run();
}

Lookup table_lookup(const std::vector<Parameter>& parameters) {
  // The transparent comparator lets `find` take a `string_view` without building a string.
  auto values = std::make_shared<std::map<std::string, double, std::less<>>>();
  const TableEvaluation evaluation = evaluate_all(parameters);
  if (evaluation.ok) {
    for (std::size_t i = 0; i < parameters.size(); ++i) {
      values->emplace(parameters[i].name, evaluation.values[i]);
    }
  }
  // The returned function shares ownership of a map with its own copies of the names, so it stays
  // valid after `parameters` is gone and does not follow later changes to it. Copies of the
  // function share the one map.
  return [values = std::shared_ptr<const std::map<std::string, double, std::less<>>>(values)](
             std::string_view name) -> std::optional<double> {
    const auto found = values->find(name);
    if (found == values->end()) return std::nullopt;
    return found->second;
  };
}

NameReferences referenced_names(std::string_view expression) {
  NameReferences result;
  Parsed parsed;
  // `result.error` is filled directly by the parse, and `ok` keeps its default of false.
  if (!parse_references(expression, parsed, result.error)) return result;
  result.ok = true;
  result.names.reserve(parsed.references.size());
  for (const std::size_t node : parsed.references) result.names.push_back(parsed.nodes[node].name);
  return result;
}

std::string rename_identifier(std::string_view expression, std::string_view old_name,
                              std::string_view new_name) {
  const std::string unchanged(expression);
  if (!is_referenceable_name(new_name) || new_name == old_name) return unchanged;
  const std::vector<Token> tokens = tokenize(expression);
  const bool unreadable = std::any_of(tokens.begin(), tokens.end(), [](const Token& token) {
    return token.kind == TokenKind::unreadable;
  });
  if (unreadable) return unchanged;
  std::string renamed;
  renamed.reserve(expression.size());
  std::size_t copied = 0;
  // Stops before the end token, so `tokens[i + 1]` exists in every round. Text between references
  // is copied as it stands, spacing included: renaming a to width in "a*max(a, 2)" copies nothing,
  // then "*max(", then the tail ", 2)", giving "width*max(width, 2)".
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    const Token& token = tokens[i];
    const bool reference = token.kind == TokenKind::identifier && token.text == old_name &&
                           tokens[i + 1].kind != TokenKind::open;
    if (!reference) continue;
    renamed.append(expression.substr(copied, token.position - copied));
    renamed.append(new_name);
    copied = token.position + token.text.size();
  }
  renamed.append(expression.substr(copied));
  return renamed;
}

std::vector<Parameter> rename_in_parameters(const std::vector<Parameter>& parameters,
                                            std::string_view old_name, std::string_view new_name) {
  std::vector<Parameter> renamed = parameters;
  // The same test as in `rename_identifier`, made once here to spare tokenizing every expression
  // for nothing.
  if (!is_referenceable_name(new_name) || new_name == old_name) return renamed;
  for (Parameter& parameter : renamed) {
    parameter.expression = rename_identifier(parameter.expression, old_name, new_name);
  }
  return renamed;
}

std::vector<std::size_t> parameters_referencing(const std::vector<Parameter>& parameters,
                                                std::string_view name) {
  std::vector<std::size_t> indexes;
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    // Expressions that fail to parse are passed over. Asking for "pi" finds nothing, because
    // `first_references` leaves it out.
    const NameReferences references = referenced_names(parameters[i].expression);
    if (references.ok &&
        std::find(references.names.begin(), references.names.end(), name) != references.names.end()) {
      indexes.push_back(i);
    }
  }
  return indexes;
}

}  // namespace kelvo::expr
