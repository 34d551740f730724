// The web viewer page as a browser's parser meets it: the title escaped in both of its places, the
// model payload intact inside its script element whatever the names in it hold, the number
// encodings the script decodes, and a template whose script Node accepts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "plot/web_viewer_page.hpp"
#include "test_support.hpp"

namespace kelvo::plot {
namespace {

constexpr std::string_view model_open = "<script type=\"application/json\" id=\"kelvo-model\">";

std::size_t count_of(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// The text of the model element as the HTML parser ends it: at the first "</script" after it opens.
std::string model_element_text(const std::string& page) {
  const std::size_t open = page.find(model_open);
  EXPECT_NE(open, std::string::npos);
  const std::size_t start = open + model_open.size();
  return page.substr(start, page.find("</script", start) - start);
}

TEST(WebViewerPage, EncodesNumbersAsTheScriptDecodesThem) {
  EXPECT_EQ(float32_base64({1.0}), "AACAPw==");
  EXPECT_EQ(uint32_base64({1}), "AQAAAA==");
  EXPECT_EQ(float32_base64({}), "");
  EXPECT_EQ(uint32_base64({}), "");
  // Narrowed to the nearest float32, not truncated: 0.1 is 0x3DCCCCCD.
  EXPECT_EQ(float32_base64({0.1}), "zczMPQ==");
  EXPECT_EQ(uint32_base64({0xFFFFFFFFu, 256}), "/////wABAAA=");
}

TEST(WebViewerPage, EscapesTheTitleInBothPlaces) {
  EXPECT_EQ(html_escape("Lid's <part> & {x}"), "Lid&#39;s &lt;part&gt; &amp; &#123;x}");
  EXPECT_EQ(html_escape("\"caf\xC3\xA9\""), "&quot;caf\xC3\xA9&quot;");

  const std::string page = web_viewer_page("Lid's <part> & {x}", json{{"title", "Lid's <part> & {x}"}});
  EXPECT_EQ(count_of(page, "Lid&#39;s &lt;part&gt; &amp; &#123;x}"), 2u);
  EXPECT_NE(page.find("<title>Lid&#39;s &lt;part&gt; &amp; &#123;x} - Kelvo</title>"), std::string::npos);
  // A title that names a token is only text once its brace is escaped.
  const std::string tokens = web_viewer_page("{{KELVO_MODEL}}", json::object());
  EXPECT_EQ(count_of(tokens, "&#123;&#123;KELVO_MODEL}}"), 2u);
  EXPECT_EQ(model_element_text(tokens), "{}");
}

TEST(WebViewerPage, NoNameCanEndOrReopenThePayloadElement) {
  struct Case {
    const char* what;
    std::string name;
  } cases[] = {
      {"a closing tag", "</script>"},
      {"a comment opening a script", "</script><!--<script>"},
      {"a comment alone", "<!--<script>"},
      {"capitals", "</SCRIPT >"},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.what);
    const json payload = {{"format", "kelvo-viewer"}, {"bodies", {{{"id", "bd:1"}, {"name", one.name}}}}};
    const std::string page = web_viewer_page("T", payload);
    const std::string inside = model_element_text(page);
    EXPECT_EQ(inside.find('<'), std::string::npos) << inside;
    EXPECT_EQ(json::parse(inside), payload);
    // The payload's element is closed by its own tag, and the viewer script's follows.
    const std::size_t after = page.find(model_open) + model_open.size() + inside.size();
    EXPECT_EQ(count_of(std::string_view(page).substr(after), "</script>"), 2u);
    EXPECT_EQ(page.compare(after, 18, "</script>\n<script>"), 0);
  }
}

TEST(WebViewerPage, NonAsciiIsEscapedInThePayloadAndKeptInTheTitle) {
  const std::string name = "Deckel \xC3\xBC \xE2\x82\xAC";
  const std::string page = web_viewer_page(name, json{{"title", name}});
  EXPECT_EQ(model_element_text(page), "{\"title\":\"Deckel \\u00fc \\u20ac\"}");
  EXPECT_EQ(count_of(page, name), 2u);
  // Bytes that are not UTF-8 never reach the page as they are.
  const std::string broken = model_element_text(web_viewer_page("x", json{{"name", std::string("a\xFF")}}));
  EXPECT_EQ(json::parse(broken)["name"], "a\xEF\xBF\xBD");
}

TEST(WebViewerPage, ThePayloadIsTheCompactDumpWithNoAngleBracket) {
  const json payload = {{"format", "kelvo-viewer"},
                        {"version", 1},
                        {"title", "<a>{b} \xC3\xBC"},
                        {"bodies",
                         {{{"id", "bd:1"},
                           {"name", "x</script>\t\"q\""},
                           {"visible", false},
                           {"positions", float32_base64({1.0, -2.5, 1e30})},
                           {"indices", ""},
                           {"color", {0.66, 0.5, 1}}}}},
                        {"none", nullptr}};
  std::string expected;
  for (char c : payload.dump(-1, ' ', true)) expected += c == '<' ? std::string("\\u003c") : std::string(1, c);
  EXPECT_EQ(model_element_text(web_viewer_page("t", payload)), expected);
}

TEST(WebViewerPage, ReplacesTokensOnlyInTheCountExpected) {
  std::string text = "a{{T}}b{{T}}";
  EXPECT_FALSE(replace_token_exactly(text, "{{T}}", "x", 1));
  EXPECT_EQ(text, "a{{T}}b{{T}}");
  EXPECT_TRUE(replace_token_exactly(text, "{{T}}", "{{T}}{{T}}", 2));
  EXPECT_EQ(text, "a{{T}}{{T}}b{{T}}{{T}}");
  std::string none = "plain";
  EXPECT_TRUE(replace_token_exactly(none, "{{T}}", "x", 0));
  EXPECT_FALSE(replace_token_exactly(none, "", "x", 0));
}

TEST(WebViewerPage, TheTemplateKeepsItsPromises) {
  const std::string& page = web_viewer_template();
  for (unsigned char c : page) ASSERT_LT(c, 0x80u) << "the template is ASCII";
  EXPECT_EQ(count_of(page, web_viewer_title_token), 2u);
  EXPECT_EQ(count_of(page, web_viewer_model_token), 1u);
  for (const char* id : {"view", "title", "size", "fit", "edges", "list", "bodies", "fail", "kelvo-model"}) {
    EXPECT_NE(page.find("id=\"" + std::string(id) + "\""), std::string::npos) << id;
  }
  EXPECT_NE(page.find("content=\"default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
                      "img-src data:\""),
            std::string::npos);
  EXPECT_NE(page.find("<meta name=\"generator\" content=\"Kelvo\">"), std::string::npos);
  EXPECT_NE(page.find("Drag to turn. Right-drag or Shift-drag to move. Scroll or pinch to zoom."), std::string::npos);
  EXPECT_NE(page.find("Made with <b>Kelvo</b>"), std::string::npos);
  // Names reach the page only as text: nothing parses markup.
  EXPECT_EQ(page.find("innerHTML"), std::string::npos);
  EXPECT_EQ(page.find("outerHTML"), std::string::npos);
  EXPECT_EQ(page.find("insertAdjacentHTML"), std::string::npos);

  // The viewer script, the last script element, is JavaScript Node reads without a syntax error.
  const std::size_t open = page.rfind("<script>");
  ASSERT_NE(open, std::string::npos);
  const std::size_t start = open + 8;
  const std::string script = page.substr(start, page.find("</script>", start) - start);
  test::TempDir folder;
  const auto file = folder / "viewer.js";
  test::write_text(file, script);
  const std::string command = "node --check '" + file.string() + "' > '" + (folder / "out").string() + "' 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << test::read_text(folder / "out");
}

}  // namespace
}  // namespace kelvo::plot
