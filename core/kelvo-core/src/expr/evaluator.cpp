// Evaluation walks the node list with a stack of its own: a chain of n operators builds a tree
// n nodes deep, and the native stack must not grow with it.
#include <cmath>
#include <span>
#include <utility>

#include "expr/expression.hpp"
#include "failures.hpp"
#include "functions.hpp"

namespace kelvo::expr {

namespace {

// The double nearest to pi.
constexpr double kPi = 3.141592653589793;

// These words are the select keys of failures::not_finite, so a change here needs the same change
// there; anything but the four listed signs reads as power.
std::string_view operation_word(char op) {
  switch (op) {
    case '+': return "addition";
    case '-': return "subtraction";
    case '*': return "multiplication";
    case '/': return "division";
    default: return "power";
  }
}

// Evaluates one tree by a post-order walk. `pending_` holds the nodes still waiting for children
// and `values_` the results not yet used, so for 2 + 3 * 4 the values grow to 2, 3, 4, shrink to
// 2, 12 and end as 14. The stacks are not cleared between runs, so each evaluation takes a new
// object.
class Evaluator {
public:
  Evaluator(const std::vector<ExpressionNode>& nodes, const Lookup& lookup)
      : nodes_(nodes), lookup_(lookup) {
    constexpr std::size_t kTypicalDepth = 16;
    pending_.reserve(kTypicalDepth);
    values_.reserve(kTypicalDepth);
  }

  Evaluation run(std::size_t root) {
    Evaluation evaluation;
    if (!enter(root)) return failed();
    while (!pending_.empty()) {
      Pending& top = pending_.back();
      const ExpressionNode& node = nodes_[top.node];
      if (top.next_child < node.children.size()) {
        // The index moves on before `enter`, which may push to `pending_` and so invalidate `top`;
        // nothing after that call may use it.
        const std::size_t child = node.children[top.next_child++];
        // Children come before their parent in the list; anything else is not a tree we made.
        if (child >= top.node) {
          // Requiring a smaller index also rules out cycles: each step down lowers it, so the walk
          // must end.
          fail(failures::unreadable, {}, FailureKind::syntax, node.position);
          return failed();
        }
        if (!enter(child)) return failed();
        continue;
      }
      // Copied because the pop destroys the entry `top` refers to, and `finish` still needs it.
      const Pending done = top;
      pending_.pop_back();
      if (!finish(done)) return failed();
    }
    evaluation.ok = true;
    evaluation.value = values_.back();
    return evaluation;
  }

private:
  // A node whose children are being evaluated; their values collect on `values_`.
  struct Pending {
    std::size_t node = 0;
    std::size_t next_child = 0;
    std::size_t function = 0;  // the function_table row of a call
  };

  Evaluation failed() {
    Evaluation evaluation;
    evaluation.error = std::move(error_);
    return evaluation;
  }

  // Returns false so that a caller can record the error and stop in one statement; `run` then
  // hands the error out through `failed`.
  bool fail(const MessageTemplate& message, MessageArguments args, FailureKind kind, std::size_t position,
            std::string_view name = {}) {
    error_ = failures::make(message, std::move(args), kind, position, name);
    return false;
  }

  // Evaluates a leaf at once; anything with children waits on the stack. A call is checked
  // before its arguments, which are never evaluated for an unknown function or a wrong count.
  bool enter(std::size_t index) {
    if (index >= nodes_.size()) return fail(failures::unreadable, {}, FailureKind::syntax, 0);
    const ExpressionNode& node = nodes_[index];
    switch (node.kind) {
      case NodeKind::number: values_.push_back(node.value); return true;
      case NodeKind::name: return push_name(node);
      case NodeKind::call: return enter_call(index, node);
      case NodeKind::negate:
      case NodeKind::infix:
        // `finish` reads values by position, so a wrong child count is refused here before it
        // could reach a value that belongs to another node.
        if (node.children.size() != (node.kind == NodeKind::negate ? 1u : 2u)) break;
        pending_.push_back(Pending{index, 0, 0});
        return true;
    }
    return fail(failures::unreadable, {}, FailureKind::syntax, node.position);
  }

  bool push_name(const ExpressionNode& node) {
    // Tested before the lookup, so a parameter called pi cannot replace the constant.
    if (node.name == "pi") {
      values_.push_back(kPi);
      return true;
    }
    const std::optional<double> value = lookup_ ? lookup_(node.name) : std::nullopt;
    if (!value) {
      return fail(failures::unknown_parameter, {{"name", node.name}}, FailureKind::unknownName,
                  node.position, node.name);
    }
    if (!std::isfinite(*value)) {
      return fail(failures::parameter_not_finite, {{"name", node.name}}, FailureKind::notFinite,
                  node.position, node.name);
    }
    values_.push_back(*value);
    return true;
  }

  bool enter_call(std::size_t index, const ExpressionNode& node) {
    const std::optional<std::size_t> row = functions::find(node.name);
    if (!row) {
      return fail(failures::unknown_function, {{"name", node.name}}, FailureKind::unknownFunction,
                  node.position, node.name);
    }
    const FunctionSpec& function = function_table[*row];
    const std::size_t given = node.children.size();
    // A maximum of 0 means no upper limit: with minimum 1 and maximum 0, five arguments pass and
    // an empty list fails.
    if (given < function.minimum || (function.maximum != 0 && given > function.maximum)) {
      // The word picks the sentence in failures::wrong_arity; `between` has no branch of its own
      // there and lands in `other`.
      const char* range = function.minimum == function.maximum ? "exactly"
                          : function.maximum == 0          ? "at_least"
                                                       : "between";
      return fail(failures::wrong_arity,
                  {{"name", node.name},
                   {"range", range},
                   {"minimum", function.minimum},
                   {"maximum", function.maximum},
                   {"given", given}},
                  FailureKind::wrongArity, node.position, node.name);
    }
    pending_.push_back(Pending{index, 0, *row});
    return true;
  }

  // Every child of `done` has its value on top of `values_`; they are replaced by the result.
  bool finish(const Pending& done) {
    const ExpressionNode& node = nodes_[done.node];
    const std::size_t count = node.children.size();
    // With 2, 3, 4 on the stack and two children, `first` is 1: the node reads 3 and 4, and its
    // result takes their place above the 2.
    const std::size_t first = values_.size() - count;
    double result = 0.0;
    bool ok = true;
    if (node.kind == NodeKind::negate) {
      result = -values_[first];
    } else if (node.kind == NodeKind::infix) {
      ok = apply_infix(node, values_[first], values_[first + 1], result);
    } else {
      ok = functions::apply(done.function, std::span<const double>(values_).subspan(first, count),
                            node.position, result, error_);
    }
    if (!ok) return false;
    values_.resize(first);
    values_.push_back(result);
    return true;
  }

  bool apply_infix(const ExpressionNode& node, double left, double right, double& result) {
    switch (node.op) {
      case '+': result = left + right; break;
      case '-': result = left - right; break;
      case '*': result = left * right; break;
      case '/':
        // Caught before dividing so that it gets its own message; negative zero compares equal to
        // 0.0 and is caught too.
        if (right == 0.0) {
          return fail(failures::divides_by_zero, {}, FailureKind::notFinite,
                      node.position);
        }
        result = left / right;
        break;
      case '^':
        result = std::pow(left, right);
        // A negative base with a fractional exponent, such as (-8) ^ 0.5, makes std::pow return
        // NaN. This test must come before the finite check, which would also catch NaN but give
        // the more general message.
        if (std::isnan(result)) {
          return fail(failures::fractional_power, {}, FailureKind::domain,
                      node.position);
        }
        break;
      default:
        return fail(failures::unreadable_operator, {}, FailureKind::syntax,
                    node.position);
    }
    // Overflow ends here: 1e308 * 10 is infinite, and so is 0 ^ -1, which passes the NaN test.
    if (!std::isfinite(result)) {
      return fail(failures::not_finite, {{"operation", operation_word(node.op)}},
                  FailureKind::notFinite, node.position);
    }
    return true;
  }

  // Both are references, so the node list and the lookup must outlive the evaluator.
  const std::vector<ExpressionNode>& nodes_;
  const Lookup& lookup_;
  std::vector<Pending> pending_;
  std::vector<double> values_;
  ExpressionError error_;
};

}  // namespace

Evaluation evaluate_nodes(const std::vector<ExpressionNode>& nodes, std::size_t root,
                          const Lookup& lookup) {
  return Evaluator(nodes, lookup).run(root);
}

Evaluation evaluate(std::string_view text, const Lookup& lookup) {
  std::vector<ExpressionNode> nodes;
  std::size_t root = 0;
  Evaluation evaluation;
  // The parser writes its failure straight into `evaluation`, so it is returned as it stands.
  if (!parse(text, nodes, root, evaluation.error)) return evaluation;
  return evaluate_nodes(nodes, root, lookup);
}

}  // namespace kelvo::expr
