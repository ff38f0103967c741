#include "gateway/gateway.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "channel/tap_process.h"
#include "gateway/mex_host.h"
#include "gateway/mx_handle.h"
#include "runtime/call_site.h"
#include "runtime/dyn_array.h"
#include "runtime/run_error.h"

namespace hfw::gw {

namespace {

// The pending error of the current call. It lives in static storage so that
// nothing of the call needs to survive while the host error is raised.
struct PendingError {
  ErrorKind kind;
  char identifier[128];
  char message[8192];
};
PendingError g_error;

void setError(ErrorKind kind, const char* id, const char* msg) noexcept {
  g_error.kind = kind;
  std::snprintf(g_error.identifier, sizeof g_error.identifier, "%s", id);
  std::snprintf(g_error.message, sizeof g_error.message, "%s", msg);
}

// Raises the pending error in the host. Program messages go through the host's
// error with the text alone, so the caller's err.message is exactly the text.
void raisePending() {
  mxArray* args[3];
  int n = 0;
  if (g_error.kind == ErrorKind::Program && g_error.identifier[0] == '\0') {
    const bool plain = std::strpbrk(g_error.message, "%\\") == nullptr;
    if (!plain) args[n++] = mxCreateString("%s");
    args[n++] = mxCreateString(g_error.message);
  } else {
    args[n++] = mxCreateString(g_error.identifier);
    args[n++] = mxCreateString("%s");
    args[n++] = mxCreateString(g_error.message);
  }
  mexCallMATLAB(0, nullptr, n, args, "error");
  // Not reached: the host's error does not return.
  mexErrMsgIdAndTxt(g_error.identifier, "%s", g_error.message);
}

// Runs the import step, the block and the export. Every C++ object of the call
// lives and dies inside this function.
mxArray* runApi(const EntryPoint& ep, const mxArray* const prhs[], ApiFn api) noexcept {
  const int32_t stackDepth = CallSiteStack::current().count();
  try {
    MexHost host(ep.name);
    MxHandle result(api(prhs, host));
    return result.release();
  } catch (const RunError& e) {
    setError(e.kind(), e.identifier().c_str(), e.message().c_str());
  } catch (const std::bad_alloc&) {
    setError(ErrorKind::Check, "hfw:runtime:outOfMemory",
             "Out of memory: the call needed more memory than the machine could give; nothing was returned.");
  } catch (const std::exception& e) {
    setError(ErrorKind::Check, "hfw:internal:unexpected", e.what());
  } catch (...) {
    setError(ErrorKind::Check, "hfw:internal:unexpected", "Unexpected failure inside the block.");
  }
  // Unwinding restores the stack; this guards against a scope that leaked.
  while (CallSiteStack::current().count() > stackDepth) CallSiteStack::current().pop();
  return nullptr;
}

// A call's arrays (its arguments' converted copies, its working storage, its
// results and the host's copies of them) are megabytes each. By default the C
// library maps every such block afresh and unmaps it when freed, so each call
// faults its memory in again page by page (tens of thousands of faults for the
// channel on a long signal), until the library's own adaptive threshold has
// grown past the sizes seen, some calls later. Fixing the threshold at its
// maximum and trimming the heap only past 256 MB keeps freed blocks for the
// next call from the first call on.
//
// Under Octave every array of a call comes from that heap too, so that a
// result's storage can become Octave's value as it is.
//
// The host runs one call at a time, so the channel's tap processes of a long
// signal may take every core (the same bits on any number of threads).
void tuneProcess() {
  static const bool done = [] {
#if defined(__GLIBC__)
    // A setting the user made for the process (the C library's environment
    // variables) is left as it is.
    if (std::getenv("MALLOC_MMAP_THRESHOLD_") == nullptr && std::getenv("MALLOC_TRIM_THRESHOLD_") == nullptr) {
      mallopt(M_MMAP_THRESHOLD, 32 << 20);
      mallopt(M_TRIM_THRESHOLD, 256 << 20);
    }
#endif
    setTapThreads(0);
#if defined(HFW_HOST_OCTAVE)
    // Results become Octave's values without a copy (DynArray::releaseStorage).
    detail::setHostStorage(true);
#endif
    return true;
  }();
  (void)done;
}

}  // namespace

void mexEntry(const EntryPoint& ep, int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[], ApiFn api) {
  if (nrhs != ep.numInputs) {
    char msg[256];
    std::snprintf(msg, sizeof msg, "%d input%s required for entry-point '%s'.", ep.numInputs,
                  ep.numInputs == 1 ? "" : "s", ep.name);
    setError(ErrorKind::Catalogue, "emlcoder:emlmex:WrongNumberOfInputs", msg);
    raisePending();
    return;
  }
  if (nlhs > 1) {
    char msg[256];
    std::snprintf(msg, sizeof msg, "Too many output arguments for entry-point '%s'.", ep.name);
    setError(ErrorKind::Catalogue, "emlcoder:emlmex:TooManyOutputArguments", msg);
    raisePending();
    return;
  }
  tuneProcess();
  mxArray* result = runApi(ep, prhs, api);
  if (result == nullptr) {
    raisePending();
    return;
  }
  plhs[0] = result;
}

mxArray* fcnProperties(const EntryPoint& ep) {
  const char* top[] = {"Version", "EntryPoints"};
  const char* entry[] = {"Name", "NumberOfInputs", "NumberOfOutputs", "ConstantInputs"};
  mxArray* props = mxCreateStructMatrix(1, 1, 2, top);
  mxSetFieldByNumber(props, 0, 0, mxCreateString("7.14.0.739 (R2012a)"));
  mxArray* e = mxCreateStructMatrix(1, 1, 4, entry);
  mxSetFieldByNumber(e, 0, 0, mxCreateString(ep.name));
  mxSetFieldByNumber(e, 0, 1, mxCreateDoubleScalar(ep.numInputs));
  mxSetFieldByNumber(e, 0, 2, mxCreateDoubleScalar(1));
  mxSetFieldByNumber(e, 0, 3, mxCreateLogicalMatrix(1, static_cast<mwSize>(ep.numInputs)));
  mxSetFieldByNumber(props, 0, 1, e);
  return props;
}

}  // namespace hfw::gw
