#pragma once
// Seeded random lattice coefficients for the "t-Random" and "n-Random" body types. Each value
// is the product of two uniform draws in [-1, 1) scaled by 0.95, so every value lies in
// (-0.95, 0.95] and most lie near 0. Reseeds the calling thread's shared generator.

#include <cstdint>

namespace plinkwell {

void fillRandomCoefficients(double* values, std::uint32_t seed, int count);

} // namespace plinkwell
