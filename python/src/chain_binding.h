// The native link and sweep (chain_binding.cpp), bound when the chain's
// named values are built.
#pragma once

#include <pybind11/pybind11.h>

#include <functional>

namespace hfw::python {

// `guarded` runs a call and turns its failures into the module's exceptions.
void bindChain(pybind11::module_& m, pybind11::object (*guarded)(const std::function<pybind11::object()>&));

}  // namespace hfw::python
