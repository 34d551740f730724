#pragma once
// One open part document and one client, for handler pieces called in-process over real Open
// CASCADE bodies.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/session/session.hpp"
#include "fake_connection.hpp"
#include "modelling/new_body_reply.hpp"

namespace kelvo::bus::test {

struct PartDocument {
  PartDocument() { session.documents[0].put_document(doc::Document("Part", "mm")); }

  doc::Document& document() { return *session.documents[0].document; }

  Context context(json args = json::object()) {
    Context made;
    made.args = std::move(args);
    made.session = &session;
    made.connection = &client;
    made.command = &running;
    return made;
  }

  // Adds the solid as a body named `name` (the default name when empty) and answers its id.
  std::string add(const std::string& name, kernel::Solid solid) {
    Context made = context(name.empty() ? json::object() : json{{"name", name}});
    const Outcome added = add_built_body(made, {.base_name = "box", .built = std::move(solid)});
    return added.ok ? added.result.value("bodyId", "") : "";
  }

  std::vector<const doc::Body*> every_body() {
    std::vector<const doc::Body*> bodies;
    for (const doc::Body& body : std::as_const(document()).bodies()) bodies.push_back(&body);
    return bodies;
  }

  Session session;
  FakeConnection client{"cl:1"};
  // The command the pieces run as, which names their steps.
  CommandDef running{.name = "feature.extrude"};
};

}  // namespace kelvo::bus::test
