#pragma once
// The report of an exception that leaves the program: two lines on standard
// output naming the class, the module and offset of the raise point, and the
// message.

#include <string>

#include "runtime/Exception.h"

namespace kovdan::runtime {

constexpr std::size_t MaxReportBytes = 1023;

std::string ExceptionReportText(const Exception& exception);

// Writes the report as a line; raises EInOutError when standard output fails.
void ShowException(const Exception& exception);

}  // namespace kovdan::runtime
