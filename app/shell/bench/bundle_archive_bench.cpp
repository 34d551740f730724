// The bundle's zip writer beside the bare compressor it wraps: the same log-like bytes deflated at
// the same level with their CRC, so that the ratio shows what the container itself costs.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "bundle_archive.hpp"

namespace {

using kelvo::shell::bundle_archive::BundleEntry;

// Twelve log files of about 340 KiB each, as a day of use leaves them.
std::vector<BundleEntry> log_like_entries() {
  // No numbers repeat among the ids below, since they run on across the files: file 1 starts at
  // 4000 and file 11 ends at 47999.
  std::vector<BundleEntry> entries;
  for (int file = 0; file < 12; ++file) {
    std::string text;
    for (int line = 0; line < 4000; ++line) {
      text += "2026-11-08T09:14:03.";
      text += std::to_string(100 + line % 900);
      text += "Z INFO  host[4242] id=c-" + std::to_string(file * 4000 + line) +
              " relayed doc.query for client cl:" + std::to_string(line % 7) + "\n";
    }
    entries.push_back({"logs/host." + std::to_string(file) + ".log", std::move(text)});
  }
  return entries;
}

void BM_WriteBundleArchive(benchmark::State& state) {
  const std::vector<BundleEntry> entries = log_like_entries();
  std::size_t bytes = 0;
  // Counts the bytes before compression, so that both benchmarks report throughput over the same
  // amount of input.
  for (const BundleEntry& entry : entries) bytes += entry.content.size();
  for (auto _ : state) {
    std::string archive = kelvo::shell::bundle_archive::write_bundle_archive(entries, 1794129243);
    benchmark::DoNotOptimize(archive.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WriteBundleArchive)->Unit(benchmark::kMillisecond);

void BM_BareRawDeflateWithCrc(benchmark::State& state) {
  const std::vector<BundleEntry> entries = log_like_entries();
  std::size_t bytes = 0;
  for (const BundleEntry& entry : entries) bytes += entry.content.size();
  for (auto _ : state) {
    for (const BundleEntry& entry : entries) {
      uLong crc = crc32_z(0, reinterpret_cast<const Bytef*>(entry.content.data()), entry.content.size());
      benchmark::DoNotOptimize(crc);
      z_stream stream{};
      // Negative window bits give a raw deflate stream, without zlib's header and checksum, as a
      // zip entry holds it. The arguments match the archive writer's and must change with them, or
      // the ratio compares different compressors.
      deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
      // Room for the worst case, so one call with Z_FINISH completes the stream. Allocating and
      // zero-filling the buffer is timed here, as it is in the archive writer.
      std::string out(deflateBound(&stream, entry.content.size()), '\0');
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(entry.content.data()));
      stream.avail_in = static_cast<uInt>(entry.content.size());
      stream.next_out = reinterpret_cast<Bytef*>(out.data());
      stream.avail_out = static_cast<uInt>(out.size());
      deflate(&stream, Z_FINISH);
      deflateEnd(&stream);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_BareRawDeflateWithCrc)->Unit(benchmark::kMillisecond);

}  // namespace
