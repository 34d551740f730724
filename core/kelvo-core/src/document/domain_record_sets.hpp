#pragma once
// Every domain's record set, for the document library's own sources that walk them all.
#include "document/assembly_records.hpp"
#include "document/drawing_records.hpp"
#include "document/organisation_records.hpp"
