#pragma once
// lib3mf's C interface as the 3MF reader, writer and walk call it: every call's result checked,
// every instance released once. lib3mf reports a failure by result code, with the text read back
// from the instance that failed; here that becomes one exception the callers turn into refusals.
//
// The typed calls (a mesh object's, a components object's) do not check what they are given, so an
// object is asked what it is before one is made on it.
#include <Model/COM/NMR_DLLInterfaces.h>

#include <stdexcept>
#include <string>

namespace kelvo::kernel {

using Lib3mfInstance = NMR::PLib3MFBase*;

class Lib3mfError : public std::runtime_error {
public:
  Lib3mfError(LIB3MFRESULT result, const std::string& text) : std::runtime_error(text), result_(result) {}
  LIB3MFRESULT result() const { return result_; }

private:
  LIB3MFRESULT result_;
};

// Throws Lib3mfError, with the instance's last error text, unless the call succeeded.
void check_lib3mf(LIB3MFRESULT result, Lib3mfInstance instance);

// Owns one instance and releases it.
class Lib3mfHandle {
public:
  Lib3mfHandle() = default;
  explicit Lib3mfHandle(Lib3mfInstance instance) : instance_(instance) {}
  Lib3mfHandle(Lib3mfHandle&& other) noexcept : instance_(other.instance_) { other.instance_ = nullptr; }
  Lib3mfHandle& operator=(Lib3mfHandle&& other) noexcept;
  Lib3mfHandle(const Lib3mfHandle&) = delete;
  Lib3mfHandle& operator=(const Lib3mfHandle&) = delete;
  ~Lib3mfHandle() { reset(); }

  Lib3mfInstance get() const { return instance_; }
  explicit operator bool() const { return instance_ != nullptr; }
  // Releases what is held and gives the slot a call writes its new instance into.
  Lib3mfInstance* slot() {
    reset();
    return &instance_;
  }

private:
  void reset();

  Lib3mfInstance instance_ = nullptr;
};

}  // namespace kelvo::kernel
