#pragma once
// What a client is told of the document's joints and rigid groups: one row per record, in the
// order made, each naming the placements it relates. The origins are the stored face texts, never
// the positions they work out to.
#include "kelvo/json.hpp"

namespace kelvo::doc {
class Document;
}

namespace kelvo::assembly {

// [{id, name, type, parent, child, parentOrigin, childOrigin, offset, angle, flip, values, limits,
//   featureId}], values and limits one entry per freedom.
json joints_listing(const doc::Document& document);
// [{id, name, occurrences, featureId}], the members read from the placements in their order.
json rigid_groups_listing(const doc::Document& document);

}  // namespace kelvo::assembly
