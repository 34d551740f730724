#include "base/build_info.hpp"

namespace kelvo {

// Apart from the rest of build_info.cpp, in a library of its own with the generated values: only
// the programs that show the identity link it, so a new commit relinks those and nothing else.
const BuildInfo& build_info() {
  static const BuildInfo info = [] {
    BuildInfo made;
    made.version = build_values::version;
    made.commit = build_values::commit;
    made.commits = build_values::commits;
    made.dirty = build_values::dirty;
    made.builtAt = build_values::built_at;
    made.build = build_values::build;
    made.id = made.version + "+" + std::to_string(made.commits) + ".g" + made.commit;
    if (made.dirty) made.id += std::string(".dirty.") + build_values::dirty_hash;
    return made;
  }();
  return info;
}

}  // namespace kelvo
