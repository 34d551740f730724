# Writes the page's files into one C++ source as byte arrays (cmake -P script).
# Inputs: OUT, PAGE_DIR, FILES (a ;-list of names inside PAGE_DIR).
set(arrays "")
set(rows "")
set(index 0)
foreach(name IN LISTS FILES)
  file(READ ${PAGE_DIR}/${name} hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "const unsigned char page_file_${index}[] = {${bytes}0x00};\n")
  string(APPEND rows "    {\"${name}\", {reinterpret_cast<const char*>(page_file_${index}), ${size}}},\n")
  math(EXPR index "${index} + 1")
endforeach()
set(text "// Generated from the page's files at build time; do not edit.
#include \"host_page.hpp\"
namespace kelvo::shell::host_page {
namespace {
${arrays}}  // namespace
const std::vector<PageFile>& page_files() {
  static const std::vector<PageFile> files{
${rows}  };
  return files;
}
}  // namespace kelvo::shell::host_page
")
# Touches the file only when its text changed, so that nothing recompiles needlessly.
file(CONFIGURE OUTPUT ${OUT} CONTENT "${text}" @ONLY)
