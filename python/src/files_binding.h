// Signal files from Python (files_binding.cpp): write_signal, read_signal and
// receive, bound with the link and sweep.
#pragma once

#include <pybind11/pybind11.h>

#include <functional>

namespace hfw::python {

// `guarded` runs a call and turns its failures into the module's exceptions.
void bindFiles(pybind11::module_& m, pybind11::object (*guarded)(const std::function<pybind11::object()>&));

}  // namespace hfw::python
