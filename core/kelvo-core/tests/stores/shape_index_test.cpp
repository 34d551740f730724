// The shape index answers a file only while its path, stamp and scheme all still match, keeps the
// most recently used first within its limit, and drops any file entry with a malformed body.
#include <gtest/gtest.h>

#include <random>

#include "shape_index_rows.hpp"
#include "stores/shape_index.hpp"
#include "kelvo/json.hpp"
#include "test_support.hpp"

namespace kelvo {
namespace {

namespace fs = std::filesystem;

// Checks the shape index at three levels: put and find in memory, the JSON of a single body, and
// the whole file saved and read back. The helpers build entries holding one measured body and one
// that gives a reason instead of a descriptor, so a round trip covers both forms. Files are then
// damaged by hand or at random, to show that reading drops what it cannot use and keeps the rest.
ShapeBodyRecord measured_body(std::uint64_t index) {
  ShapeDescriptor descriptor;
  // Values such as 1/3 have no exact decimal form, so the round trip below compares equal only if
  // the writer keeps enough digits.
  for (std::size_t bin = 0; bin < 32; ++bin) descriptor.histogram[bin] = 1.0 / static_cast<double>(bin + 3);
  descriptor.mean_distance = 12.345678901234567;
  descriptor.area = 600.1;
  return {"bd:" + std::to_string(index), index, "Bracket \xC3\xA4", descriptor, {}};
}

ShapeIndexFile indexed_file(const std::string& path, std::uint64_t size, std::int64_t write_time,
                            const std::string& scheme) {
  return {path, size, write_time, scheme, {measured_body(1), {"bd:2", 2, "", std::nullopt, "curve"}}};
}

TEST(ShapeIndex, FindsOnlyWhilePathStampAndSchemeMatch) {
  ShapeIndex index;
  index.put(indexed_file("/docs/a/../part.kelvo", 100, 7, "d2/v1"));
  // Same document and stamp as the first put, but another scheme, so both entries stay.
  index.put(indexed_file("/docs/part.kelvo", 100, 7, "d2/v2"));
  ASSERT_EQ(index.files.size(), 2u);
  // The first put is now last, and its path has lost "a/..". Comparing fs::path values does not
  // normalize them, so put must have stored the shortened form.
  EXPECT_EQ(index.files.back().path, fs::path("/docs/part.kelvo"));

  EXPECT_NE(index.find("/docs//x/../part.kelvo", {100, 7}, "d2/v1"), nullptr);
  // Each miss changes one part of the key: the write time, then the letter case of the path, then
  // the scheme.
  EXPECT_EQ(index.find("/docs/part.kelvo", {100, 8}, "d2/v1"), nullptr);
  EXPECT_EQ(index.find("/docs/Part.kelvo", {100, 7}, "d2/v1"), nullptr);
  EXPECT_EQ(index.find("/docs/part.kelvo", {100, 7}, "d2/v3"), nullptr);

  // Putting a found entry again renews it: d2/v1 moves ahead of d2/v2.
  index.put(*index.find("/docs/part.kelvo", {100, 7}, "d2/v1"));
  EXPECT_EQ(index.files.front().scheme, "d2/v1");
  // A moved write time replaces the entry of that scheme alone.
  index.put(indexed_file("/docs/part.kelvo", 100, 9, "d2/v1"));
  ASSERT_EQ(index.files.size(), 2u);
  EXPECT_NE(index.find("/docs/part.kelvo", {100, 9}, "d2/v1"), nullptr);
  EXPECT_NE(index.find("/docs/part.kelvo", {100, 7}, "d2/v2"), nullptr);
}

TEST(ShapeIndex, PutBeyondTheLimitDropsTheLeastRecentlyUsed) {
  ShapeIndex index;
  // The bound is inclusive, which makes one put too many: with a limit of 5000 the names run from
  // 0 to 5000, and 0, the oldest, is dropped.
  for (std::size_t i = 0; i <= max_shape_index_files; ++i) {
    index.put({"/d/" + std::to_string(i) + ".kelvo", 1, 1, "s", {}});
  }
  EXPECT_EQ(index.files.size(), max_shape_index_files);
  EXPECT_EQ(index.files.front().path, fs::path("/d/5000.kelvo"));
  EXPECT_EQ(index.files.back().path, fs::path("/d/1.kelvo"));
}

TEST(ShapeIndex, SavedFileReadsBackTheSameOnOneLine) {
  test::TempDir dir;
  const fs::path file = dir / "shape-index.json";
  // A negative write time and a size of 0 are valid stamps and must survive the round trip.
  const std::vector<ShapeIndexFile> files = {indexed_file("/docs/part.kelvo", 100, -5, "d2"),
                                             indexed_file("/docs/other.kelvo", 0, 1, "d2")};
  EXPECT_EQ(save_shape_index(files, file).status, files::AtomicWriteResult::replaced);
  const std::string text = test::read_text(file);
  // The first newline is also the last character, so the text is a single line that ends properly.
  EXPECT_EQ(text.find('\n'), text.size() - 1);
  EXPECT_NE(text.find("Bracket \xC3\xA4"), std::string::npos);
  // Searching backwards from position 0 can only match there, which makes this a test of how the
  // text begins.
  EXPECT_EQ(text.rfind(R"({"files":[{"bodies":[{"area":)", 0), 0u);
  EXPECT_EQ(read_shape_index(file), files);
  EXPECT_EQ(save_shape_index(files, "").status, files::AtomicWriteResult::replaced);
}

TEST(ShapeIndex, AMalformedBodyDropsItsWholeFileEntry) {
  const json good = shape_body_to_json(measured_body(1));
  // Copies the good body and replaces one member, so a refusal can only come from that member.
  auto with = [&good](const char* member, json value) {
    json body = good;
    body[member] = std::move(value);
    return body;
  };
  json short_histogram = good;
  // Leaves 31 of the 32 bins.
  short_histogram["histogram"].erase(0);
  json no_reason = {{"body", "bd:2"}, {"index", 2}, {"name", ""}, {"reason", ""}};
  const std::vector<json> bad_bodies = {short_histogram, with("meanDistance", 0), with("index", -1),
                                        with("histogram", json::array({1})), no_reason, json::array()};
  for (const json& bad : bad_bodies) {
    EXPECT_FALSE(shape_body_from_json(bad)) << bad;
    test::TempDir dir;
    const fs::path file = dir / "shape-index.json";
    json root = json::parse(shape_index_text({indexed_file("/a.kelvo", 1, 1, "s"), indexed_file("/b.kelvo", 1, 1, "s")}));
    // The bad body joins two good ones in the first entry. All of /a.kelvo must go, not just that
    // body, while /b.kelvo stays.
    root["files"][0]["bodies"].push_back(bad);
    test::write_text(file, root.dump());
    const std::vector<ShapeIndexFile> read = read_shape_index(file);
    ASSERT_EQ(read.size(), 1u) << bad;
    EXPECT_EQ(read[0].path, fs::path("/b.kelvo"));
  }
  // A whole number is accepted for the area, so being an integer is not what rules out the mean
  // distance of 0 above.
  EXPECT_TRUE(shape_body_from_json(with("area", 3)));
}

TEST(ShapeIndex, AForeignOrDamagedFileIsAnEmptyIndex) {
  test::TempDir dir;
  const fs::path file = dir / "shape-index.json";
  // The earlier texts fail at the root. In the last one the entries themselves are at fault, for
  // example a size of -1 or a write time of 1.5.
  for (const char* text : {"", "{", R"({"version": 2, "files": []})", R"({"version": 1, "files": {}})",
                           R"({"files": []})", R"({"version": 1.0, "files": [{"path": "", "size": 1, "writeTime": 1,
                           "scheme": "s", "bodies": []}, {"path": "/a", "size": -1, "writeTime": 1, "scheme": "s",
                           "bodies": []}, {"path": "/a", "size": 1, "writeTime": 1.5, "scheme": "s", "bodies": []}]})"}) {
    test::write_text(file, text);
    EXPECT_TRUE(read_shape_index(file).empty()) << text;
  }
  EXPECT_TRUE(read_shape_index(dir / "absent.json").empty());
  EXPECT_TRUE(read_shape_index("").empty());
}

// Mutated files from a fixed seed: each is read as some index or none, never a crash.
TEST(ShapeIndex, MutatedFilesAreReadWithoutCrashing) {
  test::TempDir dir;
  const fs::path file = dir / "shape-index.json";
  const std::string valid = shape_index_text({indexed_file("/a.kelvo", 1, 1, "s"), indexed_file("/b.kelvo", 2, 3, "s")});
  std::mt19937 random(20261217);
  for (int round = 0; round < 300; ++round) {
    std::string text = valid;
    const int edits = 1 + static_cast<int>(random() % 8);
    // Erasing can empty the text, and the remainder by its size would then divide by zero.
    for (int edit = 0; edit < edits && !text.empty(); ++edit) {
      const std::size_t at = random() % text.size();
      switch (random() % 3) {
        case 0: text[at] = static_cast<char>(random() % 256); break;
        // The count may reach past the end, where erase and substr simply stop.
        case 1: text.erase(at, 1 + random() % 16); break;
        default: text.insert(at, text.substr(random() % text.size(), 1 + random() % 24)); break;
      }
    }
    test::write_text(file, text);
    // The valid text holds two entries and an insert copies at most 24 characters, so no third
    // entry is expected.
    EXPECT_LE(read_shape_index(file).size(), 2u);
  }
}

TEST(ShapeIndex, StampFollowsLinksAndIsAbsentForMissingFiles) {
  test::TempDir dir;
  test::write_text(dir / "part.kelvo", "12345");
  fs::create_symlink(dir / "part.kelvo", dir / "link.kelvo");
  ASSERT_TRUE(file_stamp(dir / "link.kelvo"));
  // Five is the length of the text in part.kelvo, not a size of the link itself.
  EXPECT_EQ(file_stamp(dir / "link.kelvo")->size, 5u);
  EXPECT_EQ(file_stamp(dir / "link.kelvo"), file_stamp(dir / "part.kelvo"));
  EXPECT_FALSE(file_stamp(dir / "absent.kelvo"));
}

}  // namespace
}  // namespace kelvo
