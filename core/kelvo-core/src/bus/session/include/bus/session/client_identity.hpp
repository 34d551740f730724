#pragma once
// Who a client said it is (core.identify): what the session keeps of it and activity reports name.
#include <string>

namespace kelvo::bus {

struct ClientIdentity {
  std::string kind;
  std::string name;
};

}  // namespace kelvo::bus
