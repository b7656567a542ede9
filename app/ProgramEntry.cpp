#include "app/ProgramEntry.h"

#include <exception>

#include "app/ExitStatus.h"
#include "app/Kovdan.h"
#include "runtime/ExceptionReport.h"

namespace kovdan::app {

namespace {

int Report(const runtime::Exception& exception) {
  try {
    runtime::ShowException(exception);
  } catch (const runtime::Exception&) {
    // Standard output refused the report too; the status still tells.
  }
  return UnhandledExceptionStatus;
}

}  // namespace

int KovdanMain(const platform::TPlatform& platform) {
  try {
    TKovdan kovdan(platform);
    try {
      kovdan.Run();
    } catch (...) {
      kovdan.Destroy();
      throw;
    }
    kovdan.Destroy();
    return ExitStatusOf(kovdan.Result());
  } catch (const runtime::Exception& exception) {
    return Report(exception);
  } catch (const std::bad_alloc&) {
    return Report(runtime::EOutOfMemory());
  } catch (const std::exception& exception) {
    return Report(runtime::Exception(exception.what()));
  }
}

}  // namespace kovdan::app
