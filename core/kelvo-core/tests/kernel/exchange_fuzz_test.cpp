// Random and mutated files from a fixed seed through every reader of outside bytes: each is read
// or refused with a sentence, never a crash, a partial result or a scratch file left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>

#include "kernel/exact_exchange.hpp"
#include "kernel/exchange_scratch.hpp"
#include "kernel/kernel.hpp"
#include "kernel/mesh_exchange.hpp"
#include "nested_files.hpp"
#include "stored_zip.hpp"
#include "test_shapes.hpp"
#include "test_support.hpp"

namespace kelvo::kernel {
namespace {

using test::body;
// What a reader gave: whether it refused, and whether it gave anything.
struct Outcome {
  bool refused;
  bool gave;
};

struct Reader {
  const char* name;
  std::function<Outcome(std::string_view)> read;
  std::vector<std::string> seeds;
  // Packs a mutated seed as the file the reader takes; the seed itself by default.
  std::function<std::string(std::string)> wrap = [](std::string bytes) { return bytes; };
};

using test::three_mf_package;

// A tetrahedron, a components object placing it twice, and build items for both.
constexpr const char* kThreeMfModel =
    R"(<?xml version="1.0" encoding="UTF-8"?>)"
    R"(<model unit="inch" xml:lang="en-US" xmlns="http://schemas.microsoft.com/3dmanufacturing/core/2015/02">)"
    R"(<resources><object id="1" type="model"><mesh><vertices><vertex x="0" y="0" z="0"/><vertex x="1" y="0" z="0"/>)"
    R"(<vertex x="0" y="1" z="0"/><vertex x="0" y="0" z="1"/></vertices><triangles><triangle v1="0" v2="2" v3="1"/>)"
    R"(<triangle v1="0" v2="1" v3="3"/><triangle v1="0" v2="3" v3="2"/><triangle v1="1" v2="2" v3="3"/></triangles>)"
    R"(</mesh></object><object id="2" type="model"><components><component objectid="1"/>)"
    R"(<component objectid="1" transform="1 0 0 0 1 0 0 0 1 5 0 0"/></components></object></resources>)"
    R"(<build><item objectid="2"/><item objectid="1" transform="0 1 0 -1 0 0 0 0 1 0 0 9"/></build></model>)";

Outcome mesh_outcome(ImportedMesh (*read)(std::string_view, KernelError&), std::string_view bytes) {
  KernelError error;
  const ImportedMesh mesh = read(bytes, error);
  bool whole = mesh.indices.size() % 3 == 0;
  for (const std::uint32_t index : mesh.indices) whole = whole && index < mesh.positions.size() / 3;
  EXPECT_TRUE(whole) << "every triangle names vertices the mesh has";
  return {error.reports_failure(), !mesh.indices.empty() || !mesh.positions.empty()};
}

Outcome solids_outcome(const std::vector<Solid>& solids, const KernelError& error) {
  return {error.reports_failure(), !solids.empty()};
}

std::vector<Shape> seed_bodies() {
  return {body(test::box_shape(10, 10, 10)), body(test::cylinder_shape(3, 8)), body(test::sphere_shape(4))};
}

// A few bytes overwritten in place: a binary file keeps the size its counts promise.
std::string flipped(std::string bytes, kelvo::test::SeededChoices& choices) {
  for (std::uint64_t n = 1 + choices.below(8); n > 0 && !bytes.empty(); --n) {
    bytes[choices.below(bytes.size())] = static_cast<char>(choices.below(256));
  }
  return bytes;
}

// The seeds the same on every run: the writers' dates of writing become one fixed date.
std::string without_time_stamps(std::string bytes) {
  static const std::regex step_date(R"('\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d')");
  static const std::regex iges_date(R"(15H\d{8}\.\d{6})");
  bytes = std::regex_replace(bytes, step_date, "'2000-01-01T00:00:00'");
  return std::regex_replace(bytes, iges_date, "15H20000101.000000");
}

std::string mutated(std::string bytes, kelvo::test::SeededChoices& choices) {
  static const char inserts[] = {'\0', '\n', ' ', '-', '.', 'e', '9', '#', '(', ')', '\'', ';', ',', '\xff'};
  for (std::uint64_t n = 1 + choices.below(6); n > 0 && !bytes.empty(); --n) {
    const std::size_t at = choices.below(bytes.size());
    switch (choices.below(5)) {
      case 0: bytes.erase(at, 1 + choices.below(16)); break;
      case 1: bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), inserts[choices.below(sizeof inserts)]); break;
      case 2: bytes.resize(at); break;
      case 3: bytes.insert(at, bytes.substr(choices.below(bytes.size()), 1 + choices.below(64))); break;
      default: bytes[at] = static_cast<char>(choices.below(256)); break;
    }
  }
  return bytes;
}

std::string noise(kelvo::test::SeededChoices& choices) {
  std::string bytes(choices.below(2048), '\0');
  for (char& byte : bytes) byte = static_cast<char>(choices.below(256));
  return bytes;
}

TEST(ExchangeFuzz, EveryReaderReadsOrRefusesCleanly) {
  // As in the core: a fault inside Open CASCADE ends the call, not the process.
  install_fault_handlers();
  const kelvo::test::TempDir temporary;
  const kelvo::test::ScopedEnv appdata{"APPDATA", temporary.path().string()};

  KernelError made;
  const std::vector<Shape> bodies = seed_bodies();
  const std::string step = without_time_stamps(write_step(bodies, {"a", "b", "c"}, StepSchema::ap214, made));
  const std::string iges = without_time_stamps(write_iges(bodies, made));
  const std::string stl = write_stl(bodies, 0.5, StlEncoding::binary, made).bytes;
  const std::string stl_text = write_stl({bodies[0]}, 0.5, StlEncoding::text, made).bytes;
  const std::string obj = write_obj({bodies[0], bodies[1]}, {}, 0.5, made).bytes;
  const std::string clipboard = copy_bodies(bodies, made);
  ASSERT_FALSE(made.reports_failure()) << made.message;

  const auto step_reader = [](HealOptions options) {
    return [options](std::string_view bytes) {
      KernelError error;
      return solids_outcome(read_step(bytes, options, error).solids, error);
    };
  };
  // Beside the writer's own: a part mapped into its representation, a solid's name and its = on
  // two lines with a comment between; a solid placed by a transformation matrix.
  const std::string mapped = std::regex_replace(kelvo::test::step_part_mapped(step, "1.", "5.,0.,0."),
                                                std::regex(R"(\n#(\d+) = MANIFOLD_SOLID_BREP)"),
                                                "\n#$1 /* a solid */\n= MANIFOLD_SOLID_BREP");
  const std::string placed = kelvo::test::iges_entity_placed(iges, 0, "0.,-1.,0.,5.,1.,0.,0.,0.,0.,0.,1.,0.");
  const Reader readers[] = {
      {"STEP", step_reader({0.01, false}), {step, mapped}},
      {"STEP healed", step_reader({0.5, true}), {step}},
      {"IGES",
       [](std::string_view bytes) {
         KernelError error;
         return solids_outcome(read_iges(bytes, {0.01, true}, error).solids, error);
       },
       {iges, placed}},
      {"STL", [](std::string_view bytes) { return mesh_outcome(read_stl, bytes); }, {stl, stl_text}},
      {"OBJ", [](std::string_view bytes) { return mesh_outcome(read_obj, bytes); }, {obj}},
      {"3MF", [](std::string_view bytes) { return mesh_outcome(read_3mf, bytes); }, {three_mf_package(kThreeMfModel)}},
      {"3MF model", [](std::string_view bytes) { return mesh_outcome(read_3mf, bytes); }, {kThreeMfModel},
       three_mf_package},
      {"clipboard",
       [](std::string_view bytes) {
         KernelError error;
         return solids_outcome(paste_bodies(bytes, error), error);
       },
       {clipboard}},
  };
  // KELVO_FUZZ_INPUTS asks for a longer run by hand; anything but a larger count keeps the usual one.
  const char* asked = std::getenv("KELVO_FUZZ_INPUTS");
  const int kInputs = std::max(300, asked != nullptr ? std::atoi(asked) : 0);
  for (const Reader& reader : readers) {
    for (const std::string& seed : reader.seeds) {
      EXPECT_FALSE(reader.read(reader.wrap(seed)).refused) << reader.name << ": its seed reads";
    }
    kelvo::test::SeededChoices choices(0x5eed0000u + reader.seeds.front().size());
    int refused = 0;
    for (int i = 0; i < kInputs; ++i) {
      const std::string& seed = reader.seeds[choices.below(reader.seeds.size())];
      const std::string input =
          i % 10 == 0 ? noise(choices) : reader.wrap(i % 3 == 0 ? flipped(seed, choices) : mutated(seed, choices));
      const Outcome result = reader.read(input);
      EXPECT_NE(result.refused, result.gave) << reader.name << " input " << i << ": a refusal gives nothing, a read gives something";
      refused += result.refused ? 1 : 0;
    }
    EXPECT_GT(refused, 0) << reader.name << ": the mutations reach the refusals";
    const std::filesystem::path scratch = exchange_scratch_folder();
    EXPECT_TRUE(!std::filesystem::exists(scratch) || std::filesystem::is_empty(scratch)) << reader.name;
  }
}

// The entity types of an IGES file's directory, in order.
std::vector<int> iges_types(const std::string& iges) {
  std::vector<int> types;
  std::size_t at = 0;
  while (at < iges.size()) {
    std::size_t end = iges.find('\n', at);
    if (end == std::string::npos) end = iges.size();
    const std::string line = iges.substr(at, end - at);
    at = end + 1;
    if (line.size() >= 80 && line[72] == 'D' && std::stoul(line.substr(73)) % 2 == 1) types.push_back(std::stoi(line.substr(0, 8)));
  }
  return types;
}

// The core's own IGES with one parameter of a random entity written as a hostile file writes it (a
// NaN, a number past a double's range, a count past any list, a string past any name): each is read
// or refused with a sentence, never a crash; every number no double holds is refused before any
// reader starts.
TEST(ExchangeFuzz, HostileIgesParametersAreReadOrRefusedAndNonFiniteOnesAtOnce) {
  install_fault_handlers();
  const kelvo::test::TempDir temporary;
  const kelvo::test::ScopedEnv appdata{"APPDATA", temporary.path().string()};
  KernelError made;
  const std::string iges = without_time_stamps(write_iges(seed_bodies(), made));
  ASSERT_FALSE(made.reports_failure()) << made.message;
  const std::vector<int> types = iges_types(iges);
  ASSERT_FALSE(types.empty());
  const struct {
    const char* text;
    bool finite;
  } values[] = {{"NaN", false},        {"-INF", false},        {"Infinity", false},  {"1.D400", false},
                {"-1.E999", false},     {"1000000000", true},   {"4294967296", true}, {"99999999999999999999", true},
                {"-1", true},           {"0", true},            {"2", true},          {"1.7976931348623157E308", true}};
  kelvo::test::SeededChoices choices(0x1e95u);
  int altered = 0;
  for (int i = 0; i < 120; ++i) {
    const auto& value = values[choices.below(sizeof values / sizeof values[0])];
    const int type = types[choices.below(types.size())];
    const std::size_t index = 1 + choices.below(12);
    const std::string input = i % 8 == 0 ? kelvo::test::iges_product_name_of_length(iges, 60'000 + choices.below(20'000))
                                         : kelvo::test::iges_parameter_written(iges, type, index, value.text);
    if (input == iges) continue;
    ++altered;
    KernelError error;
    const ImportedSolids read = read_iges(input, {0.01, true}, error);
    EXPECT_NE(error.reports_failure(), !read.solids.empty()) << type << " " << index << " " << value.text;
    if (i % 8 != 0 && !value.finite) {
      EXPECT_EQ(error.key, "kernel.iges_file_number_not_finite") << type << " " << index << " " << value.text;
    }
  }
  EXPECT_GT(altered, 60);
  const std::filesystem::path scratch = exchange_scratch_folder();
  EXPECT_TRUE(!std::filesystem::exists(scratch) || std::filesystem::is_empty(scratch));
}

}  // namespace
}  // namespace kelvo::kernel
