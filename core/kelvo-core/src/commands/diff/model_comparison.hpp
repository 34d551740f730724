#pragma once
// Two built versions of a model compared in the model's own terms: features matched by number,
// parameters by name, the remaining recorded steps side by side, and the geometry fingerprints.
// Works on the versions alone, so it touches no document, kernel or file and cannot fail.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/journal.hpp"
#include "document/timeline.hpp"
#include "kelvo/json.hpp"

namespace kelvo::bus {

struct ComparedVersion {
  std::string path;    // empty when the version is not a file
  std::string branch;  // empty when the version was not named by a branch
  std::vector<doc::Feature> features;
  std::vector<doc::DocumentParameter> parameters;
  std::vector<journal::Record> steps;
  std::vector<bool> effective;  // one per step; empty counts every step as in force
  std::string geometryDigest;   // empty when the version has none
};

// "changed", "added", "removed" to how often; a status that never occurred has no entry.
using CountMap = std::map<std::string, std::uint64_t>;

// Equal without tolerance; 2 equals 2.0, member order of objects does not matter.
bool json_values_equal(const json& a, const json& b);

json compare_features(const ComparedVersion& before, const ComparedVersion& after, CountMap& counts);
json compare_parameters(const ComparedVersion& before, const ComparedVersion& after, CountMap& counts);
json compare_other_steps(const ComparedVersion& before, const ComparedVersion& after);
json compare_geometry(const ComparedVersion& before, const ComparedVersion& after);
std::string digest_scheme(std::string_view digest);
std::string diff_summary(const CountMap& feature_counts, const CountMap& parameter_counts, const json& geometry,
                         const json& other);

}  // namespace kelvo::bus
