// The document file's reader and writer beside the JSON library's bare parse and print of the same
// text: what the reader's checks and record building, and the writer's record conversion, add.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_pairs.hpp"
#include "document_frame/document_file.hpp"
#include "kelvo/json.hpp"

namespace {

// Compares reading and writing a document file with the JSON library working on the same content.
// box_records() makes the input, file_text() turns it into text with the real writer, and both
// readers parse that text. The writer starts from records, while the library's print starts from a
// value parsed out of the same file.
std::vector<kelvo::journal::Record> box_records(std::int64_t count) {
  std::vector<kelvo::journal::Record> records;
  for (std::int64_t i = 0; i < count; ++i) {
    kelvo::journal::Record record;
    record.command = "body.box";
    record.clientId = "cl:1";
    // Widths run 10.5, 11.5, 12.5 and so on, so the records are not identical.
    record.args = {{"width", 10.5 + static_cast<double>(i)}, {"depth", 20}, {"height", 30}, {"name", "Box"}};
    // Feature and body numbers start at 1, one of each per record.
    record.feature = static_cast<std::uint64_t>(i + 1);
    record.bodies = {static_cast<std::uint64_t>(i + 1)};
    records.push_back(std::move(record));
  }
  return records;
}

// Uses fixed strings for the header values, so both readers are given the same input for a given
// count.
std::string file_text(std::int64_t count) {
  return kelvo::bus::serialise_document_file(box_records(count), "2026-05-03T09:30:05.000Z", "kelvo-core 1",
                                             "brep5-fnv1a64-0123456789abcdef", nullptr);
}

void BM_ReadDocumentFile(benchmark::State& state) {
  const std::string text = file_text(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(kelvo::bus::parse_document_file(text));
  // Total bytes over all passes, from which the library reports throughput; the bare parse counts
  // them the same way.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
// Runs at 16, 256 and 4,096 records.
BENCHMARK(BM_ReadDocumentFile)->RangeMultiplier(16)->Range(16, 4096);

void BM_ReadDocumentFileLibraryParse(benchmark::State& state) {
  const std::string text = file_text(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(kelvo::json::parse(text));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ReadDocumentFileLibraryParse)->RangeMultiplier(16)->Range(16, 4096);
KELVO_BENCH_PAIR("BM_ReadDocumentFile", "BM_ReadDocumentFileLibraryParse", "part");

void BM_WriteDocumentFile(benchmark::State& state) {
  // Built outside the loop, so only the conversion and printing are timed.
  const std::vector<kelvo::journal::Record> records = box_records(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(kelvo::bus::serialise_document_file(records, "2026-05-03T09:30:05.000Z", "kelvo-core 1",
                                                                 "brep5-fnv1a64-0123456789abcdef", nullptr));
  }
}
BENCHMARK(BM_WriteDocumentFile)->RangeMultiplier(16)->Range(16, 4096);

void BM_WriteDocumentFileLibraryDump(benchmark::State& state) {
  // Parsed once before timing, so the loop measures printing alone, with an indent of two and a
  // closing newline.
  const kelvo::json value = kelvo::json::parse(file_text(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(value.dump(2) + "\n");
}
BENCHMARK(BM_WriteDocumentFileLibraryDump)->RangeMultiplier(16)->Range(16, 4096);
KELVO_BENCH_PAIR("BM_WriteDocumentFile", "BM_WriteDocumentFileLibraryDump", "part");

}  // namespace
