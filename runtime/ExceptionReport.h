#pragma once
// The report of an exception that leaves the program: two lines naming the
// class, the module and offset of the raise point, and the message; on
// standard output where the platform prints its results there, else on
// standard error.

#include <string>

#include "runtime/Exception.h"

namespace kovdan::runtime {

constexpr std::size_t MaxReportBytes = 1023;

std::string ExceptionReportText(const Exception& exception);

// Writes the report as a line; raises EInOutError when standard output fails.
// Standard error takes it in one write, unchecked.
void ShowException(const Exception& exception);

}  // namespace kovdan::runtime
