// What a live command's slot held before it ran goes once the reply is out: while the server's
// scope around a frame is open it is kept, and with none open it goes inside the command.
#include <memory>

#include "pipeline/command_pipeline.hpp"
#include "pipeline/timeline_entry.hpp"
#include "replay/rebuild_cache.hpp"
#include "timeline_fixture.hpp"

namespace kelvo::bus {
namespace {

using test::box;
using test::grow;

struct RetiredStatesTest : test::TimelineFixture {
  // The shape the live document's last body holds: no kept state shares it, the cache being off.
  std::weak_ptr<const kernel::Solid> last_shape() { return document().bodies().back().shape; }
  Outcome edit_grow(double by) {
    return run_in_process(session, registry, first, "feature.edit",
                          {{"feature", "ft:2"}, {"arguments", {{"body", "bd:1"}, {"by", by}}}});
  }
};

TEST_F(RetiredStatesTest, AReplacedDocumentOutlivesTheCommandOnlyWhileTheScopeIsOpen) {
  session.rebuild_cache->enabled = false;
  build({box(10), grow("bd:1", 1)});
  std::weak_ptr<const kernel::Solid> replaced = last_shape();
  {
    RetiredStates retired;
    ASSERT_TRUE(edit_grow(2).ok);
    EXPECT_FALSE(replaced.expired());
  }
  EXPECT_TRUE(replaced.expired());
  replaced = last_shape();
  ASSERT_TRUE(edit_grow(3).ok);
  EXPECT_TRUE(replaced.expired());
}

}  // namespace
}  // namespace kelvo::bus
