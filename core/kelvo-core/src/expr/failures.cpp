/*
 * Turns a message template, its arguments and the place of the failure into one ExpressionError,
 * and gives each failure kind its word.
 */
#include "failures.hpp"

#include <utility>

namespace kelvo::expr {

std::string_view failure_kind_word(FailureKind kind) {
  switch (kind) {
    case FailureKind::syntax: return "syntax";
    case FailureKind::unknownName: return "unknownName";
    case FailureKind::unknownFunction: return "unknownFunction";
    case FailureKind::wrongArity: return "wrongArity";
    case FailureKind::notFinite: return "notFinite";
    case FailureKind::domain: return "domain";
    case FailureKind::circular: return "circular";
  }
  // Reached only by a value that matches none of the cases above; a new kind needs its own case,
  // or it would read as syntax.
  return "syntax";
}

namespace failures {

ExpressionError make(const MessageTemplate& message, MessageArguments args, FailureKind kind,
                     std::size_t position, std::string_view name) {
  ExpressionError error;
  error.reason.set(message.id, message.text, std::move(args));
  error.kind = kind;
  error.position = position;
  error.name = name;
  return error;
}

}  // namespace failures

}  // namespace kelvo::expr
