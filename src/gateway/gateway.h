// The generic gateway every deliverable goes through: argument counts with
// their exact messages, import, the call, export and error translation.
//
// A C++ exception never leaves mexFunction: the call runs inside a function
// that catches everything, so that every C++ object of the call is gone before
// the host error is raised.
#pragma once

#include "gateway/mex_api.h"
#include "runtime/host.h"

namespace hfw::gw {

struct EntryPoint {
  const char* name;
  int numInputs;
};

// Imports the arguments, runs the block, returns the exported result.
using ApiFn = mxArray* (*)(const mxArray* const prhs[], Host& host);

void mexEntry(const EntryPoint& ep, int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[], ApiFn api);

// The properties record: Version and EntryPoints.
mxArray* fcnProperties(const EntryPoint& ep);

}  // namespace hfw::gw

// Defines mexFunction, emlrtMexFcnProperties and the _initialize/_terminate
// companions of a deliverable. The adapter defines NAME##_api and the entry
// function itself.
#define HFW_MEX_DELIVERABLE(NAME, NIN)                                                              \
  static mxArray* NAME##_api(const mxArray* const prhs[], ::hfw::Host& host);                       \
  static const ::hfw::gw::EntryPoint kHfwEntryPoint{#NAME, NIN};                                    \
  extern "C" HFW_EXPORT void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) { \
    ::hfw::gw::mexEntry(kHfwEntryPoint, nlhs, plhs, nrhs, prhs, &NAME##_api);                      \
  }                                                                                                 \
  extern "C" HFW_EXPORT mxArray* emlrtMexFcnProperties() { return ::hfw::gw::fcnProperties(kHfwEntryPoint); } \
  /* The companions keep no state: a call needs nothing set up or torn down. */                      \
  extern "C" HFW_EXPORT void NAME##_initialize() {}                                                 \
  extern "C" HFW_EXPORT void NAME##_terminate() {}
