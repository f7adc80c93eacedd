#pragma once
// Logarithm and exponential from basic IEEE operations only, so the sensor model's noise is the
// same bit for bit whichever compiler and C library built it (libm results may differ in the
// last place between the mingw and glibc builds).
namespace veltrane::standins {

// Natural logarithm of a positive finite x; relative error about 1e-15.
double PortableLog(double x);
// e to the power x for x in [-700, 0]; relative error about 1e-13 (enough for a Poisson table).
double PortableExp(double x);

}  // namespace veltrane::standins
