#pragma once
// The one-page web viewer: a self-contained HTML file that draws a model with WebGL in any browser,
// offline, with the model's triangles and edges carried inside the page as JSON. This is the page
// writer and its number encodings; what goes into the model payload is its caller's.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kelvo/json.hpp"

namespace kelvo::plot {

// The page's template, built once: ASCII only, the title token twice and the model token once.
const std::string& web_viewer_template();

inline constexpr std::string_view web_viewer_title_token = "{{KELVO_TITLE}}";
inline constexpr std::string_view web_viewer_model_token = "{{KELVO_MODEL}}";

// The page for the payload, headed with `title`. The payload is compact JSON with every character
// outside ASCII escaped and every "<" written \u003c, so no text in it can end or reopen the
// script element it sits in. Throws std::logic_error when the template lost its tokens.
std::string web_viewer_page(std::string_view title, const json& payload);

// & < > " ' { as entities; every other byte, UTF-8 included, as it is.
std::string html_escape(std::string_view text);

// Each number narrowed to float32, four little-endian bytes each, as standard base64 with padding.
std::string float32_base64(const std::vector<double>& numbers);
std::string uint32_base64(const std::vector<std::uint32_t>& numbers);

// Replaces every occurrence of `token`, never searching a replacement again; false (the text as it
// was) when there were not exactly `expected` of them.
bool replace_token_exactly(std::string& text, std::string_view token, std::string_view replacement,
                           std::size_t expected);

}  // namespace kelvo::plot
