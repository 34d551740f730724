#pragma once
// What the drawing tests share in reading a sheet back: the outside readers run over a written
// file, a view's corner found by where it is drawn, and the one check every exported sheet passes:
// what a person would object to on the print, read from the PDF's words and the DXF's ink.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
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
  EXPECT_TRUE(found.is_object() || found.is_array()) << test::read_text(answer);
  return found;
}

// How many line and curve pieces each page of the PDF draws, read from the content streams qpdf
// writes out uncompressed, page by page; a string's words are no operators.
inline std::vector<std::size_t> pieces_per_page(const fs::path& pdf, const fs::path& scratch) {
  const fs::path plain = scratch / "pieces.pdf";
  program_output("/usr/bin/qpdf", {"--qdf", "--object-streams=disable", pdf.string(), plain.string()}, scratch);
  const std::string text = test::read_text(plain);
  std::vector<std::size_t> pages;
  const std::string marker = "%% Contents for page ";
  for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
    const std::size_t start = text.find("stream\n", at);
    std::istringstream words(text.substr(start + 7, text.find("endstream", start) - start - 7));
    std::size_t pieces = 0;
    for (std::string word; words >> word;) {
      if (word.front() == '(') {
        while (!(word.size() > 1 && word.back() == ')' && word[word.size() - 2] != '\\') && words >> word) {
        }
        continue;
      }
      if (word == "l" || word == "c") ++pieces;
    }
    pages.push_back(pieces);
  }
  return pages;
}

// Whether the segment from (ax, ay) to (bx, by) runs through the inside of the box from (x0, y0)
// to (x1, y1); one along an edge does not.
inline bool segment_enters(double ax, double ay, double bx, double by, double x0, double y0, double x1, double y1) {
  double t0 = 0.0, t1 = 1.0;
  const double from[2] = {ax, ay}, step[2] = {bx - ax, by - ay}, lo[2] = {x0, y0}, hi[2] = {x1, y1};
  for (int k = 0; k < 2; ++k) {
    if (std::abs(step[k]) < 1e-12) {
      if (from[k] <= lo[k] || from[k] >= hi[k]) return false;
      continue;
    }
    double e = (lo[k] - from[k]) / step[k], f = (hi[k] - from[k]) / step[k];
    if (e > f) std::swap(e, f);
    t0 = std::max(t0, e);
    t1 = std::min(t1, f);
  }
  return t0 < t1;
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

// A read-only command asked of the core, answered with its result.
using Asker = std::function<json(const std::string& command, const json& args)>;

// What the sheet check reads beside a sheet's files: the sheet as query.drawings lists it, its
// drawing's standard and each view's query.view_geometry; with `title_block_in_corner`, the title
// block must stand in its corner.
inline json sheet_facts(const Asker& ask, const std::string& sheet, bool title_block_in_corner) {
  json facts{{"titleBlockInCorner", title_block_in_corner}, {"geometry", json::object()}};
  const json drawings = ask("query.drawings", json::object())["drawings"];
  for (const json& drawing : drawings) {
    for (const json& listed : drawing["sheets"]) {
      if (listed["id"] != sheet) continue;
      facts["sheet"] = listed;
      facts["standard"] = drawing["standard"];
      for (const json& view : listed["views"]) {
        facts["geometry"][view["id"].get<std::string>()] = ask("query.view_geometry", {{"view", view["id"]}});
      }
    }
  }
  EXPECT_TRUE(facts.contains("sheet")) << sheet << " is on no drawing";
  return facts;
}

// The sheet written as a PDF and a DXF under `out/<name>`, with its facts beside them: the entry
// the check reads it from, holding the two exports' answers (`answers`) and, for a person to look
// at, where its picture goes.
inline json export_for_check(const Asker& ask, const std::string& sheet, const fs::path& out, const std::string& name,
                             const fs::path& picture, bool title_block_in_corner = false) {
  json entry{{"facts", (out / (name + ".facts.json")).string()}, {"picture", picture.string()}, {"answers", json::array()}};
  for (const char* format : {"pdf", "dxf"}) {
    const fs::path file = out / (name + "." + format);
    entry[format] = file.string();
    entry["answers"].push_back(ask("drawing.export", {{"sheet", sheet}, {"format", format}, {"path", file.string()}}));
  }
  std::ofstream(entry["facts"].get<std::string>()) << sheet_facts(ask, sheet, title_block_in_corner).dump();
  return entry;
}

// The check run once over every entry (one reading of the outside programs for all of them), its
// answers in the entries' order.
inline json check_sheets(const json& entries, const fs::path& out) {
  const fs::path list = out / "sheets.check.json";
  std::ofstream(list) << entries.dump();
  const json found = read_with(KELVO_SHEET_CHECK, list, out, {});
  return found;
}

// What the print shows against what the exports said of it: both files sound, its picture drawn,
// and nothing a person would object to on a sheet the exports called clean; on a sheet they said
// holds items over one another or past the page, the print shows faults too.
inline void expect_print_agrees(const json& entry, const json& found) {
  SCOPED_TRACE(entry["pdf"].get<std::string>());
  EXPECT_TRUE(found.value("qpdfOk", false)) << found;
  EXPECT_TRUE(found.value("dxfOk", false)) << found;
  EXPECT_TRUE(found.value("pictureOk", false)) << found;
  bool clean = true;
  for (const json& answer : entry["answers"]) {
    clean = clean && answer["overlaps"].empty() && answer["offSheet"].empty();
  }
  if (clean) {
    EXPECT_EQ(found["findings"], json::array()) << "the exports called the sheet clean";
  } else {
    EXPECT_NE(found["findings"], json::array()) << "the exports named " << entry["answers"][0];
  }
}

// Every sheet a test exports, read back in one go when the test asks: each written again as both
// files (beside the test's own, under `out`/checks) and checked as expect_print_agrees does, its
// picture kept under the e2e artefacts' sheet_checks.
class SheetChecks {
public:
  SheetChecks(Asker ask, const fs::path& out) : ask_(std::move(ask)), out_(out / "checks") {
    fs::create_directories(out_);
    fs::create_directories(pictures());
  }
  void add(const std::string& sheet, const std::string& name) {
    entries_.push_back(export_for_check(ask_, sheet, out_, name, pictures() / (name + ".png")));
  }
  void expect_all() {
    if (entries_.empty()) return;
    const json found = check_sheets(entries_, out_);
    ASSERT_TRUE(found.is_array() && found.size() == entries_.size()) << found;
    for (std::size_t i = 0; i < entries_.size(); ++i) expect_print_agrees(entries_[i], found[i]);
    entries_ = json::array();
  }

private:
  static fs::path pictures() { return fs::path(KELVO_E2E_ARTEFACTS) / "sheet_checks"; }

  Asker ask_;
  fs::path out_;
  json entries_ = json::array();
};

// A session whose sheets are checked as SheetChecks does: where the test asks, or (checked_later)
// every one the test added, once it is done.
class SheetSession : public CoreSession {
protected:
  // A core that draws, opening nothing outside, with a new document, and the folder for the
  // pictures of the sheets made: answers the folder made for the exports.
  fs::path start_drawing(const fs::path& pictures) {
    start(geometry_core_binary(), {{"KELVO_OPEN_EXTERNAL", "off"}});
    result_of("doc.new");
    fs::create_directories(pictures);
    fs::path exports = core->dir / "out";
    fs::create_directories(exports);
    return exports;
  }
  Asker asker() {
    return [this](const std::string& command, const json& args) { return result_of(command, args); };
  }
  SheetChecks& checked_later(const fs::path& out) {
    if (!later_) later_.emplace(asker(), out);
    return *later_;
  }
  void TearDown() override {
    if (later_) later_->expect_all();
  }

private:
  std::optional<SheetChecks> later_;
};

}  // namespace kelvo::e2e
