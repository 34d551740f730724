/*
 * Turns failed lib3mf results into exceptions and moves or releases owned instances so that each
 * handle lets go once.
 */
#include "exchange/lib3mf.hpp"

namespace kelvo::kernel {

void check_lib3mf(LIB3MFRESULT result, Lib3mfInstance instance) {
  if (result == LIB3MF_OK) return;
  std::string text;
  if (instance != nullptr) {
    DWORD code = 0;
    LPCSTR message = nullptr;
    // Assigning a null pointer to a string is undefined; a failed lookup leaves the text empty for
    // the fallback.
    if (NMR::lib3mf_getlasterror(instance, &code, &message) == LIB3MF_OK && message != nullptr) text = message;
  }
  if (text.empty()) text = "lib3mf failed with result " + std::to_string(static_cast<unsigned>(result));
  throw Lib3mfError(result, text);
}

Lib3mfHandle& Lib3mfHandle::operator=(Lib3mfHandle&& other) noexcept {
  if (this != &other) {
    reset();
    instance_ = other.instance_;
    other.instance_ = nullptr;
  }
  return *this;
}

void Lib3mfHandle::reset() {
  if (instance_ != nullptr) NMR::lib3mf_release(instance_);
  // Nulled so that a later reset, the destructor's included, releases nothing twice.
  instance_ = nullptr;
}

}  // namespace kelvo::kernel
