#pragma once
// The background process that keeps a placed text on a desktop's clipboard
// after the program that placed it has ended. The process machinery is the
// same for every desktop clipboard; what the owner says to its display is
// the backend's (TOwnerService).

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/posix/backends/desktop/ServedText.h"
#include "platform/posix/base/GlobalBlock.h"

namespace kovdan::platform::posix {

// A backend's side of the owner. The owner carries on with the caller's
// connection to the display, which saves it connecting anew.
class TOwnerService {
 public:
  virtual ~TOwnerService() = default;
  // The caller's connection, shared with the owner from the fork on.
  virtual int ConnectionDescriptor() const = 0;
  // In the owner: takes the clipboard for `text`, on the caller's
  // connection, or on a new one when `reconnect` (the caller's sat on a
  // standard descriptor, which now is /dev/null); false with the reason as
  // the last error.
  virtual bool Acquire(bool reconnect, TServedText& text) = 0;
  // In the owner: serves the text until another program takes the
  // clipboard and the transfers under way have ended, or the display goes.
  virtual void Serve() = 0;
};

// The owner service of a display reached through a TConnection (with a
// static Open(selection), a Selection() and a Descriptor()), whose TServer
// takes the clipboard on it (Acquire(text)) and then serves it (Serve());
// a failure of either leaves its reason as the last error.
template <typename TConnection, typename TServer>
class TDisplayOwner final : public TOwnerService {
 public:
  explicit TDisplayOwner(TConnection& caller) : FCaller(caller) {}

  int ConnectionDescriptor() const override { return FCaller.Descriptor(); }

  bool Acquire(bool reconnect, TServedText& text) override {
    TConnection* connection = &FCaller;
    if (reconnect) {
      FOwn = TConnection::Open(FCaller.Selection());
      if (!FOwn) return false;
      connection = FOwn.get();
    }
    return FServer.emplace(*connection).Acquire(text);
  }

  void Serve() override { FServer->Serve(); }

 private:
  TConnection& FCaller;
  std::unique_ptr<TConnection> FOwn;
  std::optional<TServer> FServer;
};

// Starts the owner of `text` and returns once it reports that it holds the
// clipboard; false with the reason as the last error when it could not take
// it. The owner runs in a session of its own, in /, with /dev/null as its
// standard input, output and error and no other descriptor of the caller's
// but the connection and the text's leased file, so that a shell waiting on
// the caller's output never waits on it. In the caller, the connection's
// descriptor is /dev/null afterwards: what the caller sends on it as it
// disconnects reaches nobody.
bool StartClipboardOwner(TOwnerService& service, TServedText& text);

}  // namespace kovdan::platform::posix
