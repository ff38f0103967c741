#if defined(HFW_HOST_OCTAVE)
#include "gateway/octave_arrays.h"

// Octave 7's headers use a capture C++20 deprecates.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated"
#include <octave/oct.h>
#include <octave/mxarray.h>
#pragma GCC diagnostic pop

#include <cstdlib>
#include <cstring>
#include <new>

namespace hfw::gw::octave_native {

DynArray<cdouble> complexArgument(const void* a, int32_t rows, int32_t cols, int numDimensions) {
  const octave_value v = static_cast<const ::mxArray*>(a)->as_octave_value();
  const ComplexNDArray c = v.complex_array_value();
  static_assert(sizeof(Complex) == sizeof(cdouble));
  const cdouble* data = reinterpret_cast<const cdouble*>(c.data());
  // A complex matrix value shares its storage with the argument, which lives
  // for the whole call; any other value (a complex scalar) was built here.
  if (v.is_complex_matrix()) return DynArray<cdouble>::borrowed(data, rows, cols, numDimensions);
  DynArray<cdouble> out(numDimensions);
  if (numDimensions == 2) out.resize(rows, cols); else out.resize(rows);
  if (out.numel() > 0) std::memcpy(static_cast<void*>(out.data()), data, sizeof(cdouble) * static_cast<std::size_t>(out.numel()));
  return out;
}

namespace {

// Octave's arrays take over storage from operator new and give it back with
// the matching delete; the guard frees it if the handover fails.
template <class T, class A>
void* resultOf(const T* data, int32_t rows, int32_t cols) {
  const std::size_t n = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
  const dim_vector dims(rows, cols);
  if (n == 0) return new ::mxArray(false, octave_value(A(dims)));
  struct Raw {
    T* p;
    ~Raw() { ::operator delete(p); }
  } raw{static_cast<T*>(::operator new(sizeof(T) * n))};
  std::memcpy(static_cast<void*>(raw.p), data, sizeof(T) * n);
  const Array<T> storage(raw.p, dims);
  raw.p = nullptr;
  return new ::mxArray(false, octave_value(A(storage)));
}

// Storage from the C library's heap (DynArray::releaseStorage), owned by
// Octave's array from here on: Octave's default allocator frees it through
// operator delete, which is the C library's free.
template <class T, class A>
void* resultTaking(T* p, int32_t rows, int32_t cols) {
  struct Raw {
    T* p;
    ~Raw() { std::free(p); }
  } raw{p};
  const Array<T> storage(raw.p, dim_vector(rows, cols));
  raw.p = nullptr;
  return new ::mxArray(false, octave_value(A(storage)));
}

}  // namespace

void* complexResultTaking(DynArray<cdouble>& a) {
  const int32_t rows = a.rows(), cols = a.cols();
  if (auto* p = reinterpret_cast<Complex*>(a.releaseStorage())) return resultTaking<Complex, ComplexNDArray>(p, rows, cols);
  return complexResult(a);
}

void* realResultTaking(DynArray<double>& a) {
  const int32_t rows = a.rows(), cols = a.cols();
  if (double* p = a.releaseStorage()) return resultTaking<double, NDArray>(p, rows, cols);
  return realResult(a);
}

void* complexResult(const DynArray<cdouble>& a) {
  return resultOf<Complex, ComplexNDArray>(reinterpret_cast<const Complex*>(a.data()), a.rows(), a.cols());
}

void* realResult(const DynArray<double>& a) { return resultOf<double, NDArray>(a.data(), a.rows(), a.cols()); }

}  // namespace hfw::gw::octave_native
#endif
