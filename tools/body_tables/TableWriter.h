#pragma once
// Writes dsp/BodyTables.cpp: the neutral row 0 and the fitted instrument rows, with a header
// saying that the file is generated and by which tool.

#include "tools/body_tables/Fit.h"

#include <string>
#include <vector>

namespace plinkwell::tools {

// The neutral "None" row: +1e-13 at even and -1e-13 at odd positions, the last element
// being -1e-13 passed through single precision.
CoefficientRow neutralRow();

std::string bodyTablesSource(const std::vector<FitResult>& fits);

} // namespace plinkwell::tools
