/*
 * Checks which instances a pattern is asked to leave out, and words the refusals for skips and for
 * copies that would run past the end of a path. Instance 0 is the original, so a pattern of
 * `count` instances has copies 1 to `count` - 1, and both the checks and the messages rest on that
 * numbering. check_skip_instances leaves its result in SkipInstances, as one flag per instance and
 * the number of copies that remain.
 */
#include "modelling/pattern_rules.hpp"

#include <cstdio>

#include "bus/command/arguments.hpp"

namespace kelvo::bus {
namespace pattern_rules_detail {

constexpr Refusal instance_outside{
    ErrorCode::invalid_argument, "sketch.pattern_skip_instance_outside",
    "`skipInstances` names instance {instance}, and this pattern's copies are instances 1 to {last}.",
    "Instance 0 is the thing being patterned \u2014 a pattern reads its operand and never edits it \u2014 and `count` "
    "counts it, so a count of {count} makes copies numbered 1 to {last}. Raise `count` to reach further, or skip an "
    "instance inside it."};
constexpr Refusal instance_twice{
    ErrorCode::invalid_argument, "sketch.skipinstances_names_instance_twice",
    "`skipInstances` names instance {instance} twice.",
    "It is the set of instances to leave out, so naming one twice leaves out no more than naming it once. Name each "
    "instance at most once."};
constexpr Refusal every_copy_skipped{
    ErrorCode::invalid_argument, "sketch.pattern_skip_every_copy",
    "`skipInstances` leaves out every copy, so this pattern would make nothing.",
    "A pattern of {count} instances makes {last} copies, and all of them are skipped. Leave at least one instance out "
    "of `skipInstances`, or raise `count`."};
constexpr Refusal path_overrun{
    ErrorCode::invalid_argument, "sketch.pattern_path_overrun",
    "The last copy would sit {span} mm along a path that is only {total} mm long.",
    "Shorten the spacing or the count, or extend the path. `spacing` is the arc length between ADJACENT instances "
    "\u2014 for equal spacing over the whole path, send its length divided by count minus 1."};

// A whole JSON number as an instance; anything else (a fraction, a text) reads as instance 0.
std::uint64_t instance_of(const json& entry) {
  // Unsigned is tested first because is_number_integer() is also true for unsigned values, and one
  // above the signed range would not survive the int64 read. -3, 2.0 and "2" all come out as 0,
  // which the caller refuses as outside the pattern.
  if (entry.is_number_unsigned()) return entry.get<std::uint64_t>();
  if (entry.is_number_integer()) {
    const std::int64_t value = entry.get<std::int64_t>();
    return value >= 1 ? static_cast<std::uint64_t>(value) : 0;
  }
  return 0;
}

}  // namespace pattern_rules_detail

// `maximum` bounds both the instance numbers and the length of the list, which agree because an
// instance may be named just once.
json skip_instances_schema(std::uint64_t maximum, const std::string& suffix) {
  return {{"type", "array"},
          {"description",
           "Instances to leave out, e.g. [2, 5] \u2014 per-instance suppression, so a patterned row can have a gap in "
           "it. Instance 0 is the curve or body being patterned and cannot be skipped, so the copies are numbered 1 up "
           "to `count` minus one. Name each instance at most once, and leave at least one copy standing. Skipping "
           "changes which copies are MADE, never where the others sit: instance 4 is four steps along whether or not "
           "1, 2 and 3 were skipped." +
               suffix},
          {"items",
           {{"type", "integer"}, {"description", "An instance number, counting the original as 0."}, {"minimum", 1},
            {"maximum", maximum}}},
          {"minItems", 1},
          {"maxItems", maximum}};
}

// Returns nothing when the skips are acceptable. `skip` is reset before anything can be refused,
// and after a refusal it may be partly filled, so it should be used only on success.
std::optional<Outcome> check_skip_instances(const json& args, std::uint64_t count, SkipInstances& skip) {
  using namespace pattern_rules_detail;
  skip.skipped.assign(count, false);
  // The test for zero keeps the unsigned subtraction from wrapping round to a huge number of
  // copies.
  skip.copies_left = count == 0 ? 0 : count - 1;
  // The patterns declare their own copies of this field, with their own bounds, for the schema.
  static const SchemaField skip_instances{"skipInstances", json::object()};
  const json* found = skip_instances.find(args);
  // Leaves before the test for no copies left, so a count of 1 without `skipInstances` is not
  // refused here.
  if (!found) return std::nullopt;
  const std::string last = std::to_string(count == 0 ? 0 : count - 1);
  if (found->is_array()) {
    for (const json& entry : *found) {
      const std::uint64_t instance = instance_of(entry);
      // This has to come before the flag is read, because `instance` is used as an index into a
      // vector of `count` entries.
      if (instance == 0 || instance >= count) {
        return Outcome::failure(instance_outside, {{"instance", instance}, {"last", last}, {"count", count}});
      }
      if (skip.skipped[instance]) return Outcome::failure(instance_twice, {{"instance", instance}});
      skip.skipped[instance] = true;
      --skip.copies_left;
    }
  }
  // With a count of 3, skipping [1] leaves one copy and passes, while skipping [1, 2] brings
  // `copies_left` from 2 to 0 and is refused.
  if (skip.copies_left == 0) return Outcome::failure(every_copy_skipped, {{"count", count}, {"last", last}});
  return std::nullopt;
}

Outcome refuse_path_overrun(double span, double total, std::vector<std::string> entities) {
  using namespace pattern_rules_detail;
  return Outcome::failure(path_overrun,
                          {{"span", format_number_trimmed(span)}, {"total", format_number_trimmed(total)}},
                          std::move(entities));
}

std::string format_number_trimmed(double value) {
  // Enough room for "%f" of the largest double.
  char text[400];
  // "%f" writes six decimals, so 12.5 becomes "12.500000" and ends as "12.5", while 0.0000001 is
  // written as "0.000000" and ends as "0".
  std::snprintf(text, sizeof text, "%f", value);
  std::string written(text);
  // Infinity and NaN are written without a point and are returned untouched. The test also means
  // that zeros are stripped only from a text with decimals.
  if (written.find('.') == std::string::npos) return written;
  while (written.back() == '0') written.pop_back();
  // A whole number has lost all its decimals by now, so 40 stands as "40." and the point goes too.
  // That point is also what stopped the stripping from eating into the 40.
  if (written.back() == '.') written.pop_back();
  return written;
}

}  // namespace kelvo::bus
