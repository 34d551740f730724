#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "exchange/plain_zip.hpp"
#include "kernel/mesh_exchange.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

void put(std::string& out, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::uint32_t crc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char byte : bytes) {
    crc ^= static_cast<unsigned char>(byte);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Stored entries, framed plainly (version 2.0, 1980-01-01, no extra field) or the way lib3mf frames
// them: version 4.5, date zero, a zip64 field beside every size and offset, and a zip64 end record.
std::string stored_zip(const std::vector<std::pair<std::string, std::string>>& files, bool zip64) {
  std::string out, directory;
  const std::uint16_t version = zip64 ? 45 : 20, date = zip64 ? 0 : 0x21;
  for (const auto& [name, content] : files) {
    const std::uint64_t offset = out.size();
    std::string zip64_field;
    put(zip64_field, 0x0001, 2);
    put(zip64_field, 24, 2);
    put(zip64_field, content.size(), 8);
    put(zip64_field, content.size(), 8);
    put(zip64_field, offset, 8);
    const auto fields = [&](std::string& to, bool central) {
      put(to, version, 2);
      put(to, 0, 2);
      put(to, 0, 2);
      put(to, 0, 2);
      put(to, date, 2);
      put(to, crc32(content), 4);
      put(to, zip64 ? 0xFFFFFFFFu : content.size(), 4);
      put(to, zip64 ? 0xFFFFFFFFu : content.size(), 4);
      put(to, name.size(), 2);
      put(to, zip64 ? (central ? 28 : 20) : 0, 2);
    };
    put(out, 0x04034b50, 4);
    fields(out, false);
    out.append(name);
    if (zip64) out.append(zip64_field.substr(0, 20));
    out.append(content);
    put(directory, 0x02014b50, 4);
    put(directory, version, 2);
    fields(directory, true);
    put(directory, 0, 2);
    put(directory, 0, 2);
    put(directory, 0, 2);
    put(directory, 0, 4);
    put(directory, zip64 ? 0xFFFFFFFFu : offset, 4);
    directory.append(name);
    if (zip64) directory.append(zip64_field);
  }
  const std::uint64_t at = out.size();
  out.append(directory);
  if (zip64) {
    const std::uint64_t end64 = out.size();
    put(out, 0x06064b50, 4);
    put(out, 44, 8);
    put(out, 45, 2);
    put(out, 45, 2);
    put(out, 0, 4);
    put(out, 0, 4);
    put(out, files.size(), 8);
    put(out, files.size(), 8);
    put(out, directory.size(), 8);
    put(out, at, 8);
    put(out, 0x07064b50, 4);
    put(out, 0, 4);
    put(out, end64, 8);
    put(out, 1, 4);
  }
  put(out, 0x06054b50, 4);
  put(out, 0, 2);
  put(out, 0, 2);
  put(out, zip64 ? 0xFFFF : files.size(), 2);
  put(out, zip64 ? 0xFFFF : files.size(), 2);
  put(out, zip64 ? 0xFFFFFFFFu : directory.size(), 4);
  put(out, zip64 ? 0xFFFFFFFFu : at, 4);
  put(out, 0, 2);
  return out;
}

TEST(PlainZip, FramesTheSameEntriesWithoutZip64OrRefusesWhatItCannotRead) {
  const std::vector<std::pair<std::string, std::string>> files{
      {"[Content_Types].xml", "<Types/>"}, {"_rels/.rels", "<Relationships/>"}, {"3D/3dmodel.model", "<model/>"}};
  const std::string plain = stored_zip(files, false);
  EXPECT_EQ(plain_zip(stored_zip(files, true)), plain);
  EXPECT_EQ(plain_zip(plain), plain);

  const std::string framed = stored_zip(files, true);
  for (const auto& [what, bytes] : std::vector<std::pair<const char*, std::string>>{
           {"no archive", "not a zip at all, just some words"},
           {"an archive cut short", framed.substr(0, framed.size() - 30)},
           {"an archive missing its entries", framed.substr(framed.size() / 2)},
           {"nothing", ""}}) {
    EXPECT_EQ(plain_zip(bytes), std::nullopt) << what;
  }
}

// The 3MF writer's package opens in readers that know no zip64, and still reads back here.
TEST(PlainZip, FramesEvery3mfTheWriterMakes) {
  KernelError error;
  const MeshFile file = write_3mf({test::body(test::box_shape(2, 3, 4))}, {"Block"}, {}, {}, 0.1, error);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  EXPECT_EQ(plain_zip(file.bytes), file.bytes);
  EXPECT_EQ(file.bytes.substr(4, 2), std::string("\x14\x00", 2));  // version 2.0 needed
  const ImportedMesh back = read_3mf(file.bytes, error);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  EXPECT_EQ(back.max, (Vec3{2, 3, 4}));
}

}  // namespace
}  // namespace kelvo::kernel
