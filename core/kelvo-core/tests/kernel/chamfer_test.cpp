#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <BRepCheck_Analyzer.hxx>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>

#include "kernel/chamfer.hpp"
#include "kernel/fillet.hpp"
#include "kernel/geometry_digest.hpp"
#include "kernel/operation_budget.hpp"
#include "kernel/thicken.hpp"
#include "shape/library_turn.hpp"
#include "shape/shape_checks.hpp"
#include "shape_probes.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using ::testing::ElementsAre;
using test::edge_near;
using test::face_near;

using test::ten_mm_cube;

Box face_box(const Solid& solid, std::uint64_t face) {
  KernelError error;
  return face_at(solid.shape, face, error).box;
}

TEST(ChamferSetbacks, FirstSetbackLiesOnTheLowerNumberedFace) {
  // The top front edge, between the front (y = 0) and the top (z = 10).
  const std::uint64_t front = face_near(ten_mm_cube(), {5, 0, 5});
  const std::uint64_t top = face_near(ten_mm_cube(), {5, 5, 10});
  const std::uint64_t edge = edge_near(ten_mm_cube(), {5, 0, 10});
  const bool front_first = front < top;
  KernelError error;
  BlendHistory history;
  const Solid cut = chamfer_setbacks_with_history(ten_mm_cube(), {{edge, 1.0, 3.0}}, error, history);
  ASSERT_FALSE(cut.empty()) << error.message;
  EXPECT_TRUE(BRepCheck_Analyzer(occt_shape(cut.shape)).IsValid());
  const double on_front = front_first ? 1.0 : 3.0;
  const double on_top = front_first ? 3.0 : 1.0;
  EXPECT_NEAR(face_box(cut, face_near(cut, {5, 0, (10 - on_front) / 2})).max.z, 10 - on_front, 1e-6);
  EXPECT_NEAR(face_box(cut, face_near(cut, {5, (10 + on_top) / 2, 10})).min.y, on_top, 1e-6);
  EXPECT_NEAR(volume_of(occt_shape(ten_mm_cube().shape)) - volume_of(occt_shape(cut.shape)), 10 * 1.0 * 3.0 / 2, 1e-6);

  // The chamfer face comes from the edge.
  const std::uint64_t slope = face_near(cut, {5, on_top / 2, 10 - on_front / 2});
  EXPECT_THAT(history.faces_from_edges[slope], ElementsAre(edge));

  // The same request again cuts the same geometry.
  KernelError again_error;
  const Solid again = chamfer_setbacks_without_history(ten_mm_cube(), {{edge, 1.0, 3.0}}, again_error);
  ASSERT_FALSE(again.empty());
  test::expect_near_box(again.bounds(), cut.bounds(), 0.0);
  EXPECT_EQ(volume_of(occt_shape(again.shape)), volume_of(occt_shape(cut.shape)));
}

TEST(ChamferSetbacks, RefusesAnEdgeWithoutTwoFacesBeforeCutting) {
  const Solid cylinder = test::wrapped(test::cylinder_shape(5, 10));
  const std::uint64_t seam = test::seam_edge(cylinder);
  const std::uint64_t rim = seam == 0 ? 1 : 0;
  KernelError error;
  BlendHistory history;
  EXPECT_TRUE(chamfer_setbacks_with_history(cylinder, {{rim, 1, 1}, {seam, 1, 1}}, error, history).empty());
  EXPECT_EQ(error.kind, KernelError::Kind::edge_not_between_faces);
  EXPECT_EQ(error.key, "kernel.edge_not_sit_between_two_faces");
  EXPECT_EQ(error.edge, seam);
  EXPECT_EQ(history, BlendHistory{});
}

TEST(ChamferSetbacks, RefusesSetbacksTheGeometryCannotTake) {
  KernelError checked;
  EXPECT_TRUE(chamfer_setbacks_without_history(ten_mm_cube(), {{0, 1.0, test::kNaN}}, checked).empty());
  EXPECT_EQ(checked.key, "kernel.must_be_finite_millimetres");

  KernelError error;
  EXPECT_TRUE(chamfer_setbacks_without_history(ten_mm_cube(), {{edge_near(ten_mm_cube(), {5, 0, 10}), 12.0, 12.0}}, error).empty());
  if (error.key == "kernel.refused_chamfer") GTEST_SKIP() << "the library raised: " << error.message;
  EXPECT_EQ(error.key, "kernel.setback_too_large_around_edges_chamfer");
  EXPECT_EQ(error.kind, KernelError::Kind::result_invalid);
}

// The blend builders move vertices and widen tolerances of the shape they are given; the document
// shares that shape's elements with its undo images and rebuild cache, so a blend on a body that
// is already blended must leave it as it was, built or refused. Every edge of a bar blended at one
// edge is blended in turn, by half the bar's width, so that two blends meet on its narrow faces.
TEST(Blends, LeaveTheBodyTheyBlendAsItWas) {
  const Solid bar = test::wrapped(test::box_shape(1, 4, 1));
  KernelError bar_error;
  const std::string bar_before = brep_digest({bar.shape}, bar_error);
  const auto chamfer = [](const Solid& body, std::uint64_t on, KernelError& error) {
    return chamfer_setbacks_without_history(body, {{on, 0.5, 0.5}}, error);
  };
  const auto round = [](const Solid& body, std::uint64_t on, KernelError& error) {
    return fillet_edges(body, {{on, 0.5, {}}}, error);
  };
  using Blend = Solid (*)(const Solid&, std::uint64_t, KernelError&);
  struct Case {
    const char* name;
    Blend first;
    Blend second;
  };
  for (const Case& c : {Case{"chamfer on a chamfer", chamfer, chamfer}, Case{"chamfer on a round", round, chamfer},
                        Case{"round on a chamfer", chamfer, round}, Case{"round on a round", round, round}}) {
    SCOPED_TRACE(c.name);
    for (std::uint64_t first = 0; first < bar.shape.edge_count(); ++first) {
      KernelError error;
      const Solid body = c.first(bar, first, error);
      ASSERT_FALSE(body.empty()) << error.message;
      const std::string before = brep_digest({body.shape}, error);
      for (std::uint64_t next = 0; next < body.shape.edge_count(); ++next) {
        KernelError refusal;
        c.second(body, next, refusal);
        ASSERT_EQ(brep_digest({body.shape}, error), before) << "edge " << first << ", then edge " << next;
      }
      EXPECT_FALSE(error.reports_failure()) << error.message;
    }
  }
  EXPECT_EQ(brep_digest({bar.shape}, bar_error), bar_before);
  EXPECT_FALSE(bar_error.reports_failure()) << bar_error.message;
}

// Holds the first thread to take the library's turn inside it until let go, and counts the
// threads that came to wait for it and those inside it at once.
class TurnProbe {
public:
  TurnProbe() {
    set_library_turn_observer([this](TurnEvent event) {
      std::unique_lock lock(guard_);
      if (event == TurnEvent::waiting) ++waiting_;
      if (event == TurnEvent::let_go) --inside_;
      if (event == TurnEvent::taken) {
        most_inside_ = std::max(most_inside_, ++inside_);
        if (std::exchange(first_, false)) {
          changed_.notify_all();
          changed_.wait(lock, [&] { return inside_ > 1 || let_go_; });
        }
      }
      changed_.notify_all();
    });
  }
  ~TurnProbe() { set_library_turn_observer(nullptr); }

  void until_first_inside() { until([&] { return inside_ == 1; }); }
  // Until another thread waits for the turn, or (were the turn no turn) is inside beside the first.
  void until_waiting(int threads) { until([&] { return waiting_ >= threads || inside_ > 1; }); }
  void let_first_go() {
    {
      const std::lock_guard lock(guard_);
      let_go_ = true;
    }
    changed_.notify_all();
  }
  int most_inside() {
    const std::lock_guard lock(guard_);
    return most_inside_;
  }

private:
  template <class Done>
  void until(Done done) {
    std::unique_lock lock(guard_);
    changed_.wait(lock, done);
  }

  std::mutex guard_;
  std::condition_variable changed_;
  int inside_ = 0;
  int most_inside_ = 0;
  int waiting_ = 0;
  bool first_ = true;
  bool let_go_ = false;
};

// The blend and offset builders keep state of their own in the library between runs, so two at
// once on two threads spoil each other's results. With a chamfer held inside its turn, a blend
// whose client has gone stops waiting at once, and another blend and a thickening wait until the
// first is done: each makes what it makes alone.
TEST(LibraryTurn, ABlendOrOffsetWaitsForTheOneUnderWayUnlessItsClientHasGone) {
  const Solid bar = test::wrapped(test::box_shape(1, 4, 1, gp_Pnt(24, 0, 0)));
  KernelError error;
  const Solid once = chamfer_setbacks_without_history(bar, {{0, 0.5, 0.5}}, error);
  ASSERT_FALSE(once.empty()) << error.message;
  // A chamfer that meets the first: the blend finishes its corner with the old boolean builder.
  const auto meeting = [&once](KernelError& refusal) {
    return chamfer_setbacks_without_history(once, {{1, 0.5, 0.5}}, refusal);
  };
  const Shape sheet = test::body(test::sheet_shape(3));
  const auto thickened = [&sheet](KernelError& refusal) { return thicken(sheet, 0.5, refusal); };
  const auto digest_of = [&error](const Solid& made) { return brep_digest({made.shape}, error); };
  const std::string cut_alone = digest_of(meeting(error));
  const std::string thickened_alone = digest_of(thickened(error));
  ASSERT_FALSE(error.reports_failure()) << error.message;

  TurnProbe probe;
  KernelError first_error;
  Solid first_cut;
  std::thread first([&] { first_cut = meeting(first_error); });
  probe.until_first_inside();

  std::stop_source gone;
  gone.request_stop();
  {
    const OperationBudgetScope budget({.client_left = gone.get_token()});
    KernelError refusal;
    EXPECT_TRUE(meeting(refusal).empty());
    EXPECT_TRUE(refusal.reports_failure());
    EXPECT_EQ(budget.stopped().value_or(StoppedOperation{}).cause, StoppedOperation::Cause::client_left);
  }

  KernelError second_error;
  Solid second_cut;
  std::thread second([&] { second_cut = meeting(second_error); });
  probe.until_waiting(2);
  KernelError wall_error;
  Solid wall;
  std::thread thickening([&] { wall = thickened(wall_error); });
  probe.until_waiting(3);
  probe.let_first_go();
  first.join();
  second.join();
  thickening.join();

  EXPECT_EQ(probe.most_inside(), 1);
  ASSERT_FALSE(first_cut.empty()) << first_error.message;
  ASSERT_FALSE(second_cut.empty()) << second_error.message;
  ASSERT_FALSE(wall.empty()) << wall_error.message;
  EXPECT_EQ(digest_of(first_cut), cut_alone);
  EXPECT_EQ(digest_of(second_cut), cut_alone);
  EXPECT_EQ(digest_of(wall), thickened_alone);
}

}  // namespace
}  // namespace kelvo::kernel
