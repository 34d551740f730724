#pragma once
// A part's recipe in the document file's own form: its steps as the file writes its operations,
// each {"command", "args"} with the arguments of any command at all, and a replayed step's refusal
// as that command worded it. The recipes a component keeps, a standard part is built from and a
// mirror writes pass through this library unread, so they keep the file's form: this header is
// the only one of the library that names the JSON library.
#include "kelvo/json.hpp"

namespace kelvo::assembly {

// The steps of a recipe (null for none), one step, or an argument of one.
using RecipeValue = json;
// The message object of the step a replay stopped at.
using RecipeFailurePayload = json;

}  // namespace kelvo::assembly
