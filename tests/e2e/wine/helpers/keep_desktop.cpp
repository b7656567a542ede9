// keep-desktop READY_FILE
//
// Wine empties the clipboard when the last process attached to its desktop
// ends. This GUI program stays attached for the whole test run, so that a
// text placed by one process is still there for the next.
#include "ReadyFile.h"

int main(int argc, char** argv) {
  if (argc != 2) return 64;
  if (GetDesktopWindow() == nullptr) return 2;
  if (!CreateReadyFile(argv[1])) return 3;
  return WaitUntilKilled();
}
