#pragma once
// What a handler receives: its validated arguments, the session, the calling connection and a way
// to answer later.
#include <functional>
#include <string>

#include "bus/outcome.hpp"
#include "kelvo/json.hpp"

namespace kelvo::bus {

class Connection;
class Session;
struct DocumentSlot;

struct Context {
  json args = json::object();
  Session* session = nullptr;
  Connection* connection = nullptr;
  std::function<void(const Outcome&)> complete;
  std::string requestId;

  // The slot the calling client works on.
  DocumentSlot& document_slot() const;
};

}  // namespace kelvo::bus
