// Named values (chain/named.h) to and from the host's arrays: the one place
// the native link and sweep meet the MEX API.
#pragma once

#include "chain/named.h"
#include "gateway/mex_api.h"

namespace hfw::gw {

// A 1-by-1 struct as named values: a char row is a text, a real numeric
// scalar a number, a real numeric vector Numbers, a cell of char rows Texts,
// anything else Other (described for messages). Anything but a 1-by-1 struct
// is an import error naming `function` and `argument`.
chain::Record importNamedValues(const mxArray* a, const char* function, const char* argument);

// Named values as a 1-by-1 struct: numbers as doubles, texts as char rows,
// Numbers as a row or column (their shape), Texts as a cell column, records
// as structs, lists of records as struct rows.
mxArray* exportNamedValues(const chain::Record& r);

// Records as a struct row; with none, a 1-by-0 struct with the fields of
// `empty`.
mxArray* exportRecordRow(const std::vector<chain::Record>& rs, const chain::Record& empty);

}  // namespace hfw::gw
