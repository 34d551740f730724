// IGES files the real core wrote itself (a box, two parts together), altered as a hostile file
// would be, and one made of entries that each claim the whole parameter section: each is refused by
// the look its read begins with, beside the command thread, with the words that name the entity and
// what is wrong with it, while a second client is answered, and the core lives on.
#include <chrono>
#include <iostream>

#include "base/base64.hpp"
#include "core_runner.hpp"
#include "nested_files.hpp"

namespace kelvo::e2e {
namespace {

using test::iges_parameter_written;

class HostileIges : public CoreSession {
protected:
  void SetUp() override { start(core_binary(), {{"KELVO_OPEN_EXTERNAL", "off"}}); }

  std::string exported(const std::string& name, const json& bodies) {
    const std::string path = (files.path() / name).string();
    ok("export.iges", {{"path", path}, {"bodies", bodies}});
    return test::read_text(path);
  }
  // Whether the core handed the request to a reader run apart, by its log.
  bool deferred(const std::string& id) {
    const std::string log = core->log();
    // Deferred to its read, not only handed to the command thread.
    std::size_t at = 0;
    while ((at = log.find("id=" + id + " import.iges deferred", at)) != std::string::npos) {
      const std::size_t end = log.find('\n', at);
      if (log.substr(at, end - at).find("awaiting its work") != std::string::npos) return true;
      at = end;
    }
    return false;
  }

  test::TempDir files;
};

TEST_F(HostileIges, EachIsRefusedAtOnceNamingTheEntityWhileAnotherClientIsAnswered) {
  ok("doc.new");
  const std::string box_id = result_of("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}})["bodyId"];
  const std::string other_id =
      result_of("body.box", {{"width", 5}, {"depth", 5}, {"height", 20}, {"origin", xyz(30, 0, 0)}})["bodyId"];
  const std::string box = exported("box.igs", {box_id});
  const std::string parts = exported("parts.igs", {box_id, other_id});
  ok("doc.new");
  const auto other_client = core->connect();

  const struct {
    const char* what;
    std::string bytes;
    const char* message_id;
    std::string words;
  } cases[] = {
      {"a point at 1.D400", iges_parameter_written(box, 116, 1, "1.D400"), "kernel.iges_file_number_not_finite",
       "That IGES file's point at directory line 9 (type 116) holds 1.D400, which is no finite number"},
      {"a direction of NaN", iges_parameter_written(parts, 123, 1, "NaN"), "kernel.iges_file_number_not_finite",
       "direction at directory line 11 (type 123) holds NaN"},
      {"a line from INF", iges_parameter_written(box, 110, 1, "INF"), "kernel.iges_file_number_not_finite",
       "line at directory line 19 (type 110) holds INF"},
      {"a vertex at -1.E999", iges_parameter_written(parts, 502, 2, "-1.E999"), "kernel.iges_file_number_not_finite",
       "vertex list at directory line 21 (type 502) holds -1.E999"},
      {"a transform of NaN", test::iges_of_parameters({"124,1.,0.,0.,0.,0.,1.,0.,NaN,0.,0.,1.,0.;"}),
       "kernel.iges_file_number_not_finite", "transformation matrix at directory line 1 (type 124) holds NaN"},
      {"an edge list of 10^9 edges", iges_parameter_written(box, 504, 1, "1000000000"),
       "kernel.iges_file_count_past_parameters",
       "edge list at directory line 17 (type 504) gives a count of 1000000000 where its parameters hold at most 12"},
      {"a face loop of 10^9 edges", iges_parameter_written(parts, 508, 1, "1000000000"),
       "kernel.iges_file_count_past_parameters", "loop at directory line 15 (type 508) gives a count of 1000000000"},
      {"a face of 10^9 loops", iges_parameter_written(box, 510, 2, "1000000000"),
       "kernel.iges_file_count_past_parameters", "face at directory line 5 (type 510) gives a count of 1000000000"},
      {"a product name of 10 MB", test::iges_product_name_of_length(box, 10'000'000), "kernel.iges_file_string_too_long",
       "That IGES file's global section holds a string of 10000000 characters, more than the 65536"},
      // 1.9 MB, whose look once took the square of its size on the command thread.
      {"8,000 entries each claiming every line", test::iges_claiming_every_line(8'000),
       "kernel.iges_file_lines_claimed_twice",
       "That IGES file's line at directory line 3 (type 110) claims parameter line 1, which its line at directory line "
       "1 (type 110) claims already"},
      {"an entry claiming lines past the section", test::iges_directory_field_written(box, 2, 13, 99'999'999),
       "kernel.iges_file_lines_past_section", "where its parameter section holds"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(c.bytes, box);
    const std::uint64_t at = revision();
    const std::string id = "iges " + std::to_string(++n);
    const auto sent = std::chrono::steady_clock::now();
    client->send(json{{"id", id}, {"cmd", "import.iges"}, {"args", {{"content", base64url_encode(c.bytes)}, {"heal", n % 2 == 0}}}});
    other_client->send(json{{"id", "version"}, {"cmd", "query.version"}, {"args", json::object()}});
    const std::optional<json> version = other_client->reply_to("version");
    const std::optional<json> reply = client->reply_to(id);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
    ASSERT_TRUE(reply.has_value()) << "no answer to the import";
    ASSERT_TRUE(version.has_value()) << "no answer to the other client";
    EXPECT_EQ((*version)["ok"], true);
    const json& error = (*reply)["error"];
    EXPECT_EQ(error["code"], "IMPORT_FAILED") << *reply;
    EXPECT_EQ(error["messageId"], c.message_id) << error;
    EXPECT_NE(error.value("message", "").find(c.words), std::string::npos) << error;
    ASSERT_TRUE(test::eventually([&] { return core->log().find("id=" + id + " import.iges failed") != std::string::npos; }));
    EXPECT_TRUE(deferred(id)) << "the look ran on the command thread";
    EXPECT_EQ(revision(), at);
    std::cout << "[ figures ] " << c.what << ": refused in " << seconds << " s\n";
  }
  EXPECT_TRUE(core->still_running());
  // The files as the core wrote them still read.
  EXPECT_EQ(result_of("import.iges", {{"content", base64url_encode(box)}})["bodyIds"].size(), 1u);
  EXPECT_EQ(result_of("import.iges", {{"content", base64url_encode(parts)}})["bodyIds"].size(), 2u);
}

}  // namespace
}  // namespace kelvo::e2e
