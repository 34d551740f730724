/*
 * Checks how the core's command line is turned into options, and what its usage text says. The
 * parsing tests hand their arguments to one helper, which puts a program name in front and calls
 * the parser in-process, so no core is started. They cover flags in short and long form, the
 * number rules for the parent pid, and which argument is reported when several are not understood.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core_entry.hpp"

namespace kelvo::entry {
namespace {

CommandLineOptions parse(std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "kelvo-core");
  return parse_command_line(static_cast<int>(arguments.size()), arguments.data());
}

TEST(CommandLine, Options) {
  CommandLineOptions none = parse({});
  EXPECT_FALSE(none.safe_mode || none.version || none.help || none.quiet || none.allow_remote_shutdown ||
               none.bad_option);
  EXPECT_EQ(none.parent_pid, 0u);

  // Flags and an option with a value are mixed here, so the value 42 must be consumed and not
  // reported as an unknown argument.
  CommandLineOptions all = parse({"--safe-mode", "-V", "-h", "-q", "--allow-remote-shutdown", "--parent-pid", "42"});
  EXPECT_TRUE(all.safe_mode && all.version && all.help && all.quiet && all.allow_remote_shutdown);
  EXPECT_EQ(all.parent_pid, 42u);
  EXPECT_FALSE(all.bad_option);

  CommandLineOptions long_forms = parse({"--version", "--help", "--quiet", "--quiet"});
  EXPECT_TRUE(long_forms.version && long_forms.help && long_forms.quiet);
}

TEST(CommandLine, ParentPidValues) {
  struct Case {
    std::vector<const char*> arguments;
    std::uint32_t pid;
    // A later unknown argument replaces an earlier one. After "--parent-pid 0" is refused, "0" is
    // read again, is unknown itself and becomes the text; "--quiet" is a known option, so there
    // the pair stays.
    const char* bad;  // nullptr: accepted
  } cases[] = {
      {{"--parent-pid", "7"}, 7, nullptr},
      {{"--parent-pid", " 7"}, 7, nullptr},
      {{"--parent-pid", "+7"}, 7, nullptr},
      {{"--parent-pid", "-1"}, 4294967295u, nullptr},  // as strtoul reads it, cut to 32 bits
      {{"--parent-pid", "4294967303"}, 7, nullptr},
      {{"--parent-pid", "5", "--parent-pid", "9"}, 9, nullptr},
      // Not accepted: the value is looked at again as an argument of its own.
      {{"--parent-pid"}, 0, "--parent-pid "},
      {{"--parent-pid", "0"}, 0, "0"},
      {{"--parent-pid", "4294967296"}, 0, "4294967296"},
      {{"--parent-pid", "7x"}, 0, "7x"},
      {{"--parent-pid", ""}, 0, ""},
      {{"--parent-pid", "--quiet"}, 0, "--parent-pid --quiet"},
  };
  for (const Case& c : cases) {
    CommandLineOptions options = parse(c.arguments);
    std::string name = c.arguments.size() > 1 ? c.arguments[1] : "(none)";
    EXPECT_EQ(options.parent_pid, c.pid) << name;
    // The flag is checked apart from the text because an empty value is refused with an empty
    // text.
    EXPECT_EQ(options.bad_option, c.bad != nullptr) << name;
    if (c.bad) {
      EXPECT_EQ(options.bad_option_text, c.bad) << name;
    }
  }
  // The refused value still takes effect as an option when it is read again.
  EXPECT_TRUE(parse({"--parent-pid", "--quiet"}).quiet);
}

TEST(CommandLine, LastUnrecognisedArgumentIsReported) {
  // Names must match exactly, case included, and "=on" is not split off. The -h between the
  // unknown arguments still counts.
  CommandLineOptions options = parse({"--first", "-h", "--Help", "--safe-mode=on"});
  EXPECT_TRUE(options.bad_option);
  EXPECT_TRUE(options.help);
  EXPECT_EQ(options.bad_option_text, "--safe-mode=on");
  // Short options cannot be bundled: -qV is one unknown argument, not -q and -V.
  EXPECT_EQ(parse({"-qV"}).bad_option_text, "-qV");
}

TEST(CommandLine, UsageTextSaysTheLinuxTruth) {
  const std::string usage = usage_text();
  // The version is part of the expected text, so a new version number has to be entered here too.
  EXPECT_TRUE(usage.starts_with("kelvo-core 1.1.0 \u2014 Kelvo geometry core\n\nUsage: kelvo-core [options]\n"));
  EXPECT_TRUE(usage.ends_with("                Keep no command journal. Same effect as --safe-mode's half.\n"));
  for (const char* windows_only : {"Windows", "%APPDATA%", "ADR"}) {
    EXPECT_EQ(usage.find(windows_only), std::string::npos) << windows_only;
  }
  for (const char* option : {"--safe-mode", "--quiet", "--allow-remote-shutdown", "--parent-pid <pid>", "--version",
                             "--help", "KELVO_LOG_DIR", "KELVO_LOG=off", "KELVO_JOURNAL_DIR", "KELVO_JOURNAL=off"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace kelvo::entry
