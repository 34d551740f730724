/*
 * Checks that plain_zip turns a zip64-framed archive into its plain form byte for byte, hands an
 * already plain one back unchanged and answers nullopt to bytes it cannot read.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "exchange/plain_zip.hpp"
#include "kernel/mesh_exchange.hpp"
#include "stored_zip.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using test::stored_zip;

TEST(PlainZip, FramesTheSameEntriesWithoutZip64OrRefusesWhatItCannotRead) {
  const std::vector<std::pair<std::string, std::string>> files{
      {"[Content_Types].xml", "<Types/>"}, {"_rels/.rels", "<Relationships/>"}, {"3D/3dmodel.model", "<model/>"}};
  const std::string plain = stored_zip(files, false);
  EXPECT_EQ(plain_zip(stored_zip(files, true)), plain);
  EXPECT_EQ(plain_zip(plain), plain);

  const std::string framed = stored_zip(files, true);
  // The short cut drops 30 bytes, more than the 22 of a zip's end record, so that record is gone.
  // The halved archive keeps its tail but loses the entries at its front.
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
  // Bytes 4 and 5 of the first local header hold the needed version, low byte first: 0x14 is 20,
  // read as 2.0. The explicit length 2 keeps the zero byte in the string.
  EXPECT_EQ(file.bytes.substr(4, 2), std::string("\x14\x00", 2));  // version 2.0 needed
  const ImportedMesh back = read_3mf(file.bytes, error);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  EXPECT_EQ(back.max, (Vec3{2, 3, 4}));
}

}  // namespace
}  // namespace kelvo::kernel
