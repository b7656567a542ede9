#include "app/ProgramEntry.h"
#include "platform/SystemPlatform.h"
#include "runtime/Exception.h"
#include "runtime/Process.h"

int main(int argc, char** argv) {
  using namespace kovdan;
  const platform::TPlatform& system = platform::SystemPlatform(argc, argv);
  platform::Install(system);
  runtime::InstallOutOfMemoryHandler();
  runtime::Halt(static_cast<platform::UINT>(app::KovdanMain(system)));
}
