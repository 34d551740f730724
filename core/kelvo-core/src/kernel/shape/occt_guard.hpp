#pragma once
// How kernel code meets Open CASCADE failures: every entry point runs its Open CASCADE work
// through run_guarded, so that a thrown Standard_Failure, or a fault converted into one, becomes
// the entry point's own failure result.
#include <Standard_ErrorHandler.hxx>
#include <Standard_Failure.hxx>

#include <string>

namespace kelvo::kernel {

// The "because" argument of a kernel sentence: ": " and the failure's text, or the kind of failure
// when it has no text.
std::string failure_reason(const Standard_Failure& failure);

// Objects made inside `work` before a fault are not destroyed (the fault jumps over them); that
// leak is the price of living on after a fault.
template <class Work, class OnFailure>
auto run_guarded(Work&& work, OnFailure&& on_failure) -> decltype(work()) {
  try {
    OCC_CATCH_SIGNALS
    return work();
  } catch (const Standard_Failure& failure) {
    return on_failure(failure);
  }
}

}  // namespace kelvo::kernel
