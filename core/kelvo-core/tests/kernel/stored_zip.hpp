#pragma once
// Zip archives of stored (uncompressed) entries for the tests of the package readers and writers:
// framed plainly (version 2.0, the date 1980-01-01, no extra field), or the way lib3mf frames them.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvo::kernel::test {

inline void put_le(std::string& out, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

inline std::uint32_t crc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char byte : bytes) {
    crc ^= static_cast<unsigned char>(byte);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Stored entries, framed plainly (version 2.0, 1980-01-01, no extra field) or the way lib3mf frames
// them: version 4.5, date zero, a zip64 field beside every size and offset, and a zip64 end record.
inline std::string stored_zip(const std::vector<std::pair<std::string, std::string>>& files, bool zip64 = false) {
  std::string out, directory;
  const std::uint16_t version = zip64 ? 45 : 20, date = zip64 ? 0 : 0x21;
  for (const auto& [name, content] : files) {
    const std::uint64_t offset = out.size();
    std::string zip64_field;
    put_le(zip64_field, 0x0001, 2);
    put_le(zip64_field, 24, 2);
    put_le(zip64_field, content.size(), 8);
    put_le(zip64_field, content.size(), 8);
    put_le(zip64_field, offset, 8);
    const auto fields = [&](std::string& to, bool central) {
      put_le(to, version, 2);
      put_le(to, 0, 2);
      put_le(to, 0, 2);
      put_le(to, 0, 2);
      put_le(to, date, 2);
      put_le(to, crc32(content), 4);
      put_le(to, zip64 ? 0xFFFFFFFFu : content.size(), 4);
      put_le(to, zip64 ? 0xFFFFFFFFu : content.size(), 4);
      put_le(to, name.size(), 2);
      put_le(to, zip64 ? (central ? 28 : 20) : 0, 2);
    };
    put_le(out, 0x04034b50, 4);
    fields(out, false);
    out.append(name);
    if (zip64) out.append(zip64_field.substr(0, 20));
    out.append(content);
    put_le(directory, 0x02014b50, 4);
    put_le(directory, version, 2);
    fields(directory, true);
    put_le(directory, 0, 2);
    put_le(directory, 0, 2);
    put_le(directory, 0, 2);
    put_le(directory, 0, 4);
    put_le(directory, zip64 ? 0xFFFFFFFFu : offset, 4);
    directory.append(name);
    if (zip64) directory.append(zip64_field);
  }
  const std::uint64_t at = out.size();
  out.append(directory);
  if (zip64) {
    const std::uint64_t end64 = out.size();
    put_le(out, 0x06064b50, 4);
    put_le(out, 44, 8);
    put_le(out, 45, 2);
    put_le(out, 45, 2);
    put_le(out, 0, 4);
    put_le(out, 0, 4);
    put_le(out, files.size(), 8);
    put_le(out, files.size(), 8);
    put_le(out, directory.size(), 8);
    put_le(out, at, 8);
    put_le(out, 0x07064b50, 4);
    put_le(out, 0, 4);
    put_le(out, end64, 8);
    put_le(out, 1, 4);
  }
  put_le(out, 0x06054b50, 4);
  put_le(out, 0, 2);
  put_le(out, 0, 2);
  put_le(out, zip64 ? 0xFFFF : files.size(), 2);
  put_le(out, zip64 ? 0xFFFF : files.size(), 2);
  put_le(out, zip64 ? 0xFFFFFFFFu : directory.size(), 4);
  put_le(out, zip64 ? 0xFFFFFFFFu : at, 4);
  put_le(out, 0, 2);
  return out;
}

// A 3MF package around the model part's text: its content types, its relationship to the model, and
// the model as 3D/3dmodel.model, all stored.
inline std::string three_mf_package(std::string model) {
  return stored_zip(
      {{"[Content_Types].xml",
        R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
        R"(<Default Extension="model" ContentType="application/vnd.ms-package.3dmanufacturing-3dmodel+xml"/></Types>)"},
       {"_rels/.rels",
        R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Target="/3D/3dmodel.model" Id="rel0" Type="http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel"/>)"
        R"(</Relationships>)"},
       {"3D/3dmodel.model", std::move(model)}});
}

}  // namespace kelvo::kernel::test
