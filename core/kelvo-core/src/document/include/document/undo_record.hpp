#pragma once
// The memory of one change a document step made: the objects as they were before it and, where a
// redo needs them, as they became. Each kind of change has its own payload holding only what that
// kind needs; records are shared with the document, not copied, so a record costs what the change
// changed. Restores work on numbers and id texts, never on references, so a record stays valid
// while the document's lists grow, shrink and are rebuilt.
//
// The kinds are open: a payload is any struct that declares `static const UndoKindInfo
// undo_kind;`, and the domain that owns it defines that member in one of its sources together
// with the function that puts the payload's image back. No list of every kind exists, so a new
// kind of one domain is compiled by that domain alone.
#include <concepts>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace kelvo::doc {

class Document;

// What every record of one kind shares. A kind is known by the address of its one instance.
class UndoKindInfo {
public:
  // `restore` puts the payload's before-image back when `undo`, else its after-image.
  using Restore = void (*)(Document& document, const void* payload, bool undo);

  UndoKindInfo(std::string_view name, Restore restore);
  UndoKindInfo(const UndoKindInfo&) = delete;
  UndoKindInfo& operator=(const UndoKindInfo&) = delete;

  std::string_view name() const { return name_; }
  void restore(Document& document, const void* payload, bool undo) const { restore_(document, payload, undo); }

private:
  std::string_view name_;
  Restore restore_;
};

using UndoKind = const UndoKindInfo*;

// Every kind the program holds, in the order they were set up; each once.
const std::vector<UndoKind>& registered_undo_kinds();

template <typename Change>
concept UndoPayload = requires {
  { &Change::undo_kind } -> std::same_as<const UndoKindInfo*>;
};

template <UndoPayload Change>
inline constexpr UndoKind undo_kind = &Change::undo_kind;

// The restore function of a kind whose payload `Change` has its restore as
// `restore(Document&, const Change&, bool undo)`.
template <UndoPayload Change, void (*Apply)(Document&, const Change&, bool)>
void restore_payload(Document& document, const void* payload, bool undo) {
  Apply(document, *static_cast<const Change*>(payload), undo);
}

// One change of a step: its kind's payload and nothing else, held shared, so a record costs what
// its own kind keeps and copying one (a step, a saved rebuild step) costs a pointer. Read only.
class UndoRecord {
public:
  template <typename Change>
    requires UndoPayload<std::remove_cvref_t<Change>>
  UndoRecord(Change&& change)  // NOLINT(google-explicit-constructor)
      : kind_(undo_kind<std::remove_cvref_t<Change>>),
        held_(std::make_shared<const std::remove_cvref_t<Change>>(std::forward<Change>(change))) {}

  UndoKind kind() const { return kind_; }
  // The payload when the record is of that kind, else null.
  template <UndoPayload Change>
  const Change* as() const {
    return kind_ == undo_kind<Change> ? static_cast<const Change*>(held_.get()) : nullptr;
  }
  // Puts the before-image (`undo`) or the after-image back into the document.
  void restore(Document& document, bool undo) const { kind_->restore(document, held_.get(), undo); }

private:
  UndoKind kind_;
  std::shared_ptr<const void> held_;
};

}  // namespace kelvo::doc
