#pragma once
// The built-in functions behind `function_table`.
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "expr/expression.hpp"

namespace kelvo::expr::functions {

// The row of `function_table` with exactly this name.
std::optional<std::size_t> find(std::string_view name);

// Applies the function of `row` to its evaluated arguments (their count already checked):
// the domain rule first, then the finite check where the function has one. On failure `error`
// is set at `position`, the position of the call.
bool apply(std::size_t row, std::span<const double> arguments, std::size_t position,
           double& result, ExpressionError& error);

}  // namespace kelvo::expr::functions
