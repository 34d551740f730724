#pragma once
// The undo payload of every change to whole records of one table: the record as it was before the
// step and as the step left it. An added record has no before-image, a removed one no
// after-image, an edited one both. Both images are the records the table shares, so a payload
// costs two pointers whatever the record holds.
//
// A table's payload is a kind of its own. The domain that owns the table declares its kind beside
// its other payloads (`template <> const UndoKindInfo RecordImages<Table>::undo_kind;`) and
// defines it in its source with `restore_record_images<Table>`, so a new table needs no central
// list.
#include <cstdint>
#include <type_traits>
#include <utility>

#include "document/shared_list.hpp"
#include "document/undo_record.hpp"

namespace kelvo::doc {

namespace undo {

template <typename Table>
struct RecordImages {
  using Record = std::remove_cvref_t<decltype(std::declval<const Table&>()[0])>;

  static const UndoKindInfo undo_kind;

  Shared<Record> before;
  Shared<Record> after;

  // The record as the step left it, or as it was when the step removed it; null for neither.
  const Record* record() const { return after ? after.get() : before.get(); }
};

// The record with the number, as the table holds it now, was added by the step.
template <typename Table>
RecordImages<Table> added(const Table& table, std::uint64_t number) {
  return {nullptr, table.share(number)};
}

// `before` is what the record with the same number was before the step changed it in the table.
template <typename Table>
RecordImages<Table> edited(const Table& table, Shared<typename RecordImages<Table>::Record> before) {
  const std::uint64_t number = before->number;
  return {std::move(before), table.share(number)};
}

// `before` is the record the step took out of the table.
template <typename Table>
RecordImages<Table> removed(const Table&, Shared<typename RecordImages<Table>::Record> before) {
  return {std::move(before), nullptr};
}

}  // namespace undo

}  // namespace kelvo::doc
