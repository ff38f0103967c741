// Inside GNU Octave a MEX argument or result is an Octave value behind the
// C API. These reach that value directly, so that complex arrays, which
// Octave and the blocks both keep interleaved, cross without the C API's
// conversions to and from split storage. Only built for the Octave host.
#pragma once

#include <cstdint>

#include "runtime/dyn_array.h"

namespace hfw::gw::octave_native {

// A complex double argument (checked by the caller): a view of Octave's own
// storage when it holds a complex matrix, else a copy.
DynArray<cdouble> complexArgument(const void* a, int32_t rows, int32_t cols, int numDimensions);

// A new array for a record's field holding `a`, written once into storage
// that Octave then owns as its own value.
void* complexResult(const DynArray<cdouble>& a);
void* realResult(const DynArray<double>& a);
// The same for an array the caller is done with: its storage becomes Octave's
// value when it can (heap storage of exactly its size), else it is copied.
void* complexResultTaking(DynArray<cdouble>& a);
void* realResultTaking(DynArray<double>& a);

}  // namespace hfw::gw::octave_native
