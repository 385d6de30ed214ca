#pragma once

// The colour-scheme engine (AppPublic): what the engine knows about the game's colour
// schemes, the identifier definitions file, the P-code writer, the scheme stores and the
// operations on them. Callers include this one header.

#include "scheme_engine/definitions.h"
#include "scheme_engine/operations.h"
#include "scheme_engine/pcode_writer.h"
#include "scheme_engine/scheme_tables.h"
#include "scheme_engine/stores.h"
