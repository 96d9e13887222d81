#pragma once
// The nine built-in body coefficient sets, indexed by body type 0..8: row 0 ("None") is a
// neutral set that leaves the signal unchanged to within about 1e-12; rows 1..8 are lattice
// coefficients shaped to their names (see docs/body-tables.md). Every magnitude is below 1.

namespace plinkwell {

constexpr int bodyTableCount = 9;
constexpr int bodyCoefficientCount = 30;

extern const double bodyTables[bodyTableCount][bodyCoefficientCount];

} // namespace plinkwell
