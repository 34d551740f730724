#pragma once
// The window's built-in page, carried inside the program: its files by name, with the content
// type and security policy they are served with.
#include <string_view>
#include <vector>

namespace kelvo::shell::host_page {

struct PageFile {
  std::string_view name;
  std::string_view bytes;
};

const std::vector<PageFile>& page_files();

// The file of a name; nothing for any other name.
const PageFile* find_page_file(std::string_view name);
std::string_view content_type(std::string_view name);

// Lets the page open no connection of its own: it reaches the program only through its commands.
inline constexpr std::string_view content_security_policy =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; connect-src 'self'";

// The script injected before the page's own, and the page the window opens.
inline constexpr std::string_view bridge_file = "bridge.js";
inline constexpr std::string_view start_page = "index.html";

}  // namespace kelvo::shell::host_page
