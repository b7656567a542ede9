#pragma once

namespace kovdan::app {

// A whole run from the creation of the application object to its
// destruction, with the report of an exception that leaves it. Returns the
// exit status.
int KovdanMain();

}  // namespace kovdan::app
