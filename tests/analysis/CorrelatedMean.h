// The tests' mean and error of a correlated series.
#pragma once

#include "Estimators.h"

#include <vector>

// The mean of a correlated series kept whole and its standard error sqrt(2 tau · variance / n),
// tau from Sokal's window: the tests' estimate of quantities the analysis does not report, such
// as a simulated acceptance share. Throws velda::Exception for an empty series.
morvath::analysis::MeanEstimate correlatedMean(const std::vector<double>& series);
