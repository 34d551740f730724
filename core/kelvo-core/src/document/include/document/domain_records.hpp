#pragma once
// One domain's record set as the document holds it: behind a pointer, so that the document's
// header names the set without seeing its records and a new record kind of one domain recompiles
// that domain's users alone. It copies as a value, and a set moved from is left empty, never
// null, so a document moved from still answers every lookup. Every member that needs the set
// whole is a template instantiated only where the document's own constructors are defined; the
// tables inside share their records, so a copy costs a pointer per table, as the tables do.
#include <memory>
#include <utility>

namespace kelvo::doc {

template <typename Set>
class DomainRecords {
public:
  DomainRecords() : held_(std::make_unique<Set>()) {}
  DomainRecords(const DomainRecords& other) : held_(std::make_unique<Set>(*other.held_)) {}
  DomainRecords(DomainRecords&& other) noexcept : held_(std::exchange(other.held_, std::make_unique<Set>())) {}
  DomainRecords& operator=(const DomainRecords& other) {
    if (this != &other) held_ = std::make_unique<Set>(*other.held_);
    return *this;
  }
  DomainRecords& operator=(DomainRecords&& other) noexcept {
    if (this != &other) held_ = std::exchange(other.held_, std::make_unique<Set>());
    return *this;
  }
  ~DomainRecords() = default;

  Set& operator*() { return *held_; }
  const Set& operator*() const { return *held_; }
  Set* operator->() { return held_.get(); }
  const Set* operator->() const { return held_.get(); }

private:
  std::unique_ptr<Set> held_;
};

}  // namespace kelvo::doc
