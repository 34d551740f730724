#pragma once
// The drawings a document holds, with their undo payload. What reads or changes drawings includes
// this header; the document's own header only names their table.
#include "document/drawing.hpp"
#include "document/drawing_table.hpp"
#include "document/drawing_undo.hpp"
