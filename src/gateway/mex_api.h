// The one include of the host's C MEX API. Both GNU Octave and MATLAB provide
// mex.h; we use the separate-storage complex API that both support.
#pragma once

#include <mex.h>

#if defined(__GNUC__)
#define HFW_EXPORT __attribute__((visibility("default")))
#else
#define HFW_EXPORT
#endif
