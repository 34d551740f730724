#pragma once
// Long mesh operations take a stop token and end early once it is asked: whoever asked no longer
// wants the result (the client that sent the command has gone), and what was made so far is
// dropped. They look between their passes and joins; a single library call (one corefinement, one
// self-intersection check) runs to its end.
#include "kelvo/reason.hpp"

namespace kelvo::mesh {

// "mesh.stopped": the operation ended early, as asked.
void stopped_reason(Reason& reason);

}  // namespace kelvo::mesh
