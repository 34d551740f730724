#include "nested_files.hpp"

#include <cstdio>
#include <vector>

namespace kelvo::test {

std::string nested_step(std::size_t depth) {
  return "ISO-10303-21;\nHEADER;\nENDSEC;\nDATA;\n#1=CARTESIAN_POINT(''," + std::string(depth - 1, '(') + "0." +
         std::string(depth - 1, ')') + ");\nENDSEC;\nEND-ISO-10303-21;\n";
}

std::string dangling_step(std::size_t count) {
  std::string file = "ISO-10303-21;\nHEADER;\nENDSEC;\nDATA;\n";
  for (std::size_t k = 1; k <= count; ++k) {
    file += "#" + std::to_string(k) + "=VERTEX_POINT('',#" + std::to_string(k + count) + ");\n";
  }
  return file + "ENDSEC;\nEND-ISO-10303-21;\n";
}

namespace {

// One 80-column card: 72 columns of data, the section letter, the sequence number.
std::string card(const std::string& data, char section, std::size_t sequence) {
  char tail[16];
  std::snprintf(tail, sizeof tail, "%c%7zu\n", section, sequence);
  return (data + std::string(72, ' ')).substr(0, 72) + tail;
}

std::string eight(long value) {
  char text[16];
  std::snprintf(text, sizeof text, "%8ld", value);
  return text;
}

}  // namespace

std::string nested_iges(std::size_t depth, bool loop) {
  // Entity k (0-based) sits at directory line 2k + 1 and parameter line k + 1.
  std::vector<std::string> parameters;
  for (std::size_t k = 0; k + 1 < depth; ++k) {
    const std::size_t held = (k + 2 < depth || !loop) ? 2 * (k + 1) + 1 : 1;
    parameters.push_back("102,1," + std::to_string(held) + ";");
  }
  if (!loop || depth == 1) parameters.push_back("110,0.,0.,0.,10.,0.,0.;");
  std::string file = card("made for a test", 'S', 1);
  file += card("1H,,1H;,4Htest,8Htest.igs,4Htest,4Htest,32,38,6,308,15,4Htest,1.,2,2HMM,1,1.,", 'G', 1);
  file += card("15H20260101.000000,1E-06,1000.,4Htest,4Htest,11,0,15H20260101.000000;", 'G', 2);
  for (std::size_t k = 0; k < parameters.size(); ++k) {
    const long type = parameters[k].rfind("102,", 0) == 0 ? 102 : 110;
    file += card(eight(type) + eight(long(k + 1)) + eight(0) + eight(0) + eight(0) + eight(0) + eight(0) + eight(0) +
                     "00000000",
                 'D', 2 * k + 1);
    file += card(eight(type) + eight(0) + eight(0) + eight(1) + eight(0) + std::string(24, ' ') + eight(0), 'D', 2 * k + 2);
  }
  for (std::size_t k = 0; k < parameters.size(); ++k)
    file += card((parameters[k] + std::string(64, ' ')).substr(0, 64) + eight(long(2 * k + 1)), 'P', k + 1);
  file += card("S      1G      2D" + eight(long(2 * parameters.size())).substr(1) + "P" +
                   eight(long(parameters.size())).substr(1),
               'T', 1);
  return file;
}

}  // namespace kelvo::test
