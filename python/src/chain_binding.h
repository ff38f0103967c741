// The native link and sweep (chain_binding.cpp), bound when the chain's
// named values are built.
#pragma once

#include <pybind11/pybind11.h>

#include <functional>

#include "chain/named.h"

namespace hfw::python {

// `guarded` runs a call and turns its failures into the module's exceptions.
void bindChain(pybind11::module_& m, pybind11::object (*guarded)(const std::function<pybind11::object()>&));

// A dict of link fields as the chain's named values (as hfw.link reads them).
chain::Record recordOf(pybind11::handle dict);

}  // namespace hfw::python
