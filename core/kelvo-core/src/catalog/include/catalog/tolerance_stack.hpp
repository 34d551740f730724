#pragma once
// A one-dimensional tolerance stack-up: a chain of sizes, each with its band and a direction, added
// into one result read at its worst case and as a statistical (RSS) spread about the bands' middles.
#include <optional>
#include <string>
#include <vector>

#include "kelvo/message_record.hpp"
#include "kelvo/message_template.hpp"

namespace kelvo::catalog {

struct StackSize {
  int sign = 1;  // 1 adds the size, -1 takes it away
  double nominal = 0.0;
  double upper = 0.0;  // deviations from the nominal, signed
  double lower = 0.0;
};

// What the result must stay within; an absent bound is no bound.
struct StackLimits {
  std::optional<double> min;
  std::optional<double> max;
};

struct ToleranceStackRequest {
  std::vector<StackSize> chain;
  std::optional<StackLimits> requirement;
};

struct StackBand {
  double max = 0.0;
  double min = 0.0;
  double upper = 0.0;  // max and min as deviations from the stack's nominal
  double lower = 0.0;
};

// How much of the variation one size is, by each method; they add up to 1 over a chain that varies.
struct StackShare {
  double worst = 0.0;
  double rss = 0.0;
};

struct StackJudgement {
  bool worst_case_met = false;
  bool rss_met = false;
};

struct ToleranceStack {
  double nominal = 0.0;
  StackBand worst_case;
  StackBand rss;
  double mean = 0.0;
  std::vector<StackShare> shares;  // one per size, in chain order
  std::optional<StackJudgement> requirement;
};

struct StackRefusal {
  MessageTemplate message;
  MessageTemplate hint;
  MessageArguments args;
};

// A requirement with neither bound, or whose min lies above its max, judges nothing.
std::optional<StackRefusal> check_stack_limits(const StackLimits& limits);

// Exactly one is set. Sizes whose sum leaves the doubles' range are refused with the result member
// that is not finite, in the reply's own spelling ("nominal", "worstCase.max", "contributors[2].rssShare").
struct ToleranceStackOutcome {
  std::optional<ToleranceStack> stack;
  std::optional<StackRefusal> refusal;
};
ToleranceStackOutcome add_up_tolerance_stack(const ToleranceStackRequest& request);

}  // namespace kelvo::catalog
