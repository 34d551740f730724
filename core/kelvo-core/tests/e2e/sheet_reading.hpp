#pragma once
// What the drawing tests share in reading a sheet back: the outside readers run over a written
// file, and a view's corner found by where it is drawn.
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core_runner.hpp"
#include "kelvo/json.hpp"
#include "test_support.hpp"

namespace kelvo::e2e {

// What a reader script (`script`, given the file and then `extra`) found in `file`, run with a
// bare environment whose home is `out`; its answer and its complaints stay beside the file there.
inline json read_with(const char* script, const fs::path& file, const fs::path& out,
                      const std::vector<std::string>& extra = {}) {
  const fs::path answer = out / (file.filename().string() + ".readers");
  std::vector<std::string> texts{"PATH=/usr/bin:/bin", "HOME=" + out.string(), "LC_ALL=C.UTF-8"};
  std::vector<char*> env;
  for (std::string& text : texts) env.push_back(text.data());
  env.push_back(nullptr);
  std::vector<std::string> arguments{script, file.string()};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  const pid_t pid = spawn("/usr/bin/python3", arguments, env.data(), answer, out / "readers.stderr");
  EXPECT_GT(pid, 0);
  EXPECT_EQ(wait_exit(pid, std::chrono::minutes(2)), 0) << test::read_text(out / "readers.stderr");
  const json found = json::parse(test::read_text(answer), nullptr, false);
  EXPECT_TRUE(found.is_object()) << test::read_text(answer);
  return found;
}

// The id of the corner a view's picture draws at (x, y), the one nearest the eye where several
// are drawn there.
inline std::string corner_drawn_at(const json& picture, double x, double y) {
  std::string found;
  double nearest = 1e300;
  for (const json& row : picture["vertices"]) {
    if (std::abs(row["x"].get<double>() - x) > 1e-6 || std::abs(row["y"].get<double>() - y) > 1e-6) continue;
    if (row["depth"].get<double>() < nearest) {
      nearest = row["depth"].get<double>();
      found = row["id"].get<std::string>();
    }
  }
  EXPECT_FALSE(found.empty()) << "no corner at " << x << ", " << y;
  return found;
}

}  // namespace kelvo::e2e
