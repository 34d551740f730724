#pragma once
// An Open CASCADE algorithm that takes a progress range asks it between its steps whether to break
// off: this one answers from a stop token, so that work whose result nobody wants any more ends at
// the algorithm's next step. Kernel-private.
#include <Message_ProgressIndicator.hxx>
#include <Message_ProgressScope.hxx>

#include <stop_token>
#include <utility>

namespace kelvo::kernel {

class StopProgress final : public Message_ProgressIndicator {
public:
  explicit StopProgress(std::stop_token stop) : stop_(std::move(stop)) {}

  Standard_Boolean UserBreak() override { return stop_.stop_requested(); }
  void Show(const Message_ProgressScope&, const Standard_Boolean) override {}

private:
  std::stop_token stop_;
};

}  // namespace kelvo::kernel
