/*
 * Holds the failure sentences as templates whose braces name the arguments, next to the limits for
 * nesting and length. Code that fails picks a template and passes it to `make` with arguments of
 * matching names; the evaluator does this for names, calls and arithmetic. The sentences use ICU
 * message syntax, with select and plural choosing between wordings.
 */
#pragma once
// The failure sentences of the expression language, in one place.
#include <cstddef>
#include <string_view>

#include "expr/expression.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::expr::failures {

inline constexpr MessageTemplate empty{
    "expression.empty",
    "An expression cannot be empty - type a number, or a formula such as 2 * width"};
inline constexpr MessageTemplate stops_early{
    "expression.stops_early",
    "The expression stops early - something is missing after the last operator"};
// An apostrophe right before a brace would start quoted text and the argument would not be filled
// in, so it is doubled here; the reader sees one, as in '*' cannot start a value. The lone ones
// around the bracket need no doubling, since no brace follows them.
inline constexpr MessageTemplate cannot_start_value{
    "expression.cannot_start_value",
    "''{token}'' cannot start a value - expected a number, a parameter name or '('"};
inline constexpr MessageTemplate bracket_unclosed{"expression.bracket_unclosed",
                                                  "This '(' is never closed - add a ')'"};
inline constexpr MessageTemplate call_unclosed{"expression.call_unclosed",
                                               "''{name}('' is never closed - add a ')'"};
inline constexpr MessageTemplate unexpected_token{
    "expression.unexpected_token",
    "Unexpected ''{token}'' after a complete expression - check for a missing operator or an "
    "extra bracket"};
inline constexpr MessageTemplate too_deep{
    "expression.too_deep",
    "This expression is nested more than {depth} levels deep - split it across several "
    "parameters"};
inline constexpr MessageTemplate too_long{
    "expression.too_long",
    "This expression is {length} bytes long, more than the {maximum} an expression may hold - split it across "
    "several parameters"};
inline constexpr MessageTemplate unknown_parameter{
    "expression.unknown_parameter",
    "There is no parameter called ''{name}'' - check the spelling, or create it first"};
// Raised when the lookup does return a value but it is infinite or NaN, so the person is sent to
// that parameter and not to this expression.
inline constexpr MessageTemplate parameter_not_finite{
    "expression.parameter_not_finite",
    "Parameter ''{name}'' does not have a finite value - fix that parameter first"};
inline constexpr MessageTemplate unknown_function{
    "expression.unknown_function",
    "There is no function called ''{name}'' - ''{name}'' is not a parameter name either, because "
    "it is followed by '('"};
// `range` comes from the evaluator as exactly, at_least or between, the last falling to `other`. A
// function called f with minimum 1 and maximum 3, given 4 arguments, reads: 'f' takes 1 to 3
// arguments, not 4. The plural parts choose the singular for 1.
inline constexpr MessageTemplate wrong_arity{
    "expression.wrong_arity",
    "''{name}'' takes {range, select, exactly {{minimum, plural, one {# argument} other {# "
    "arguments}}} at_least {{minimum, plural, one {# or more arguments} other {# or more "
    "arguments}}} other {{minimum} to {maximum, plural, one {# argument} other {# arguments}}}}, "
    "not {given}"};
inline constexpr MessageTemplate not_implemented{"expression.not_implemented",
                                                 "''{name}'' is declared but not implemented"};
// Takes the function's name as an argument, so several functions can share it; the atan2 and sqrt
// sentences below have theirs written in.
inline constexpr MessageTemplate domain_unit_interval{
    "expression.domain.unit_interval", "''{name}'' only has an answer between -1 and 1"};
inline constexpr MessageTemplate domain_atan2{
    "expression.domain.atan2",
    "'atan2' has no answer when both arguments are zero - there is no direction from the origin "
    "to itself"};
inline constexpr MessageTemplate domain_sqrt{"expression.domain.sqrt",
                                             "'sqrt' has no real answer for a negative number"};
inline constexpr MessageTemplate domain_positive{
    "expression.domain.positive", "''{name}'' only has an answer for a number above zero"};
inline constexpr MessageTemplate mod_by_zero{"expression.mod_by_zero",
                                             "'mod' cannot divide by zero"};
// With the suggested guard, a divisor of 0 becomes 0.001.
inline constexpr MessageTemplate divides_by_zero{
    "expression.divides_by_zero",
    "This divides by zero - change the divisor, or guard it with max(divisor, 0.001)"};
inline constexpr MessageTemplate fractional_power{
    "expression.fractional_power",
    "A negative number cannot be raised to a fractional power - the answer is not a real number"};
// The keys must match what operation_word returns in the evaluator; a word without a branch is
// still shown, as itself and in quotes.
inline constexpr MessageTemplate not_finite{
    "expression.not_finite",
    "{operation, select, addition {This addition} subtraction {This subtraction} multiplication "
    "{This multiplication} division {This division} power {This power} other {''{operation}''}} "
    "does not have a finite answer - check for a division by zero or a number too large to "
    "represent"};
inline constexpr MessageTemplate unreadable_operator{"expression.unreadable_operator",
                                                     "This operator cannot be read"};
// The evaluator gives this for a node list that is not a well-formed tree, such as an index past
// the end or an operator with the wrong number of children.
inline constexpr MessageTemplate unreadable{"expression.unreadable",
                                            "This expression cannot be read"};

// Failures of a whole parameter table.
inline constexpr MessageTemplate duplicate_name{"expression.duplicate_name",
                                                "There is already a parameter called ''{name}''"};
inline constexpr MessageTemplate reserved_name{
    "expression.reserved_name",
    "''{name}'' is a word the expression language already means - choose another name"};
inline constexpr MessageTemplate unusable_name{
    "expression.unusable_name",
    "''{name}'' is not a usable parameter name - start with a letter or '_' and use only "
    "letters, digits and '_'"};
inline constexpr MessageTemplate circular{
    "expression.circular",
    "These parameters depend on each other in a loop ({loop}) - break the loop by replacing one "
    "of them with a number"};

// The nesting limit of the grammar, in parser levels.
inline constexpr std::size_t kMaxDepth = 64;
// The longest text read as an expression, in bytes: ten times a long formula a person would write.
// Every parameter is evaluated again on every change, so a longer one would slow every edit.
inline constexpr std::size_t kMaxLength = 4000;

// The name stays empty for a failure that is not about one named parameter or function, such as a
// division by zero.
ExpressionError make(const MessageTemplate& message, MessageArguments args, FailureKind kind,
                     std::size_t position, std::string_view name = {});

}  // namespace kelvo::expr::failures
