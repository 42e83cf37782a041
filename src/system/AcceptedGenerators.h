#pragma once

#include <string>
#include <vector>

namespace morvath {

// The GSL generator types that give the exact physics although every sweep seeds them anew with
// the next seed. Many others do not: consecutive seeds give them related first numbers, and a
// run with them is plainly wrong (at N = 1 the mean energy lies dozens of standard errors off).
const std::vector<std::string>& acceptedGeneratorTypes();
bool isAcceptedGeneratorType(const std::string& name);
// The accepted names joined by ", ", for messages.
std::string acceptedGeneratorTypeList();

} // namespace morvath
