#include "platform/posix/backends/x11/XConnection.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/posix/backends/Bounds.h"
#include "platform/posix/base/LastError.h"

namespace kovdan::platform::posix::x11 {

namespace {

std::string DisplayName() {
  const char* name = std::getenv("DISPLAY");
  return name != nullptr ? name : "";
}

// What the thread that connects hands over. A display that never answers
// leaves the thread blocked in libxcb, which has no deadlines of its own:
// the caller gives up on it, and the thread disconnects whatever it got
// late.
struct TConnectAttempt {
  std::mutex Lock;
  std::condition_variable Finished;
  bool Done = false;
  bool Abandoned = false;
  TXcbConnection Connection;
  int Screen = 0;
  bool AtomsInterned = false;
  TXAtoms Atoms;
};

void Connect(const std::shared_ptr<TConnectAttempt>& attempt, TSelection selection) {
  int screen = 0;
  TXcbConnection connection(xcb_connect(nullptr, &screen));
  TXAtoms atoms;
  bool interned = xcb_connection_has_error(connection.get()) == 0 &&
                  InternAtoms(connection.get(), selection, atoms);
  std::lock_guard<std::mutex> lock(attempt->Lock);
  if (attempt->Abandoned) return;
  attempt->Connection = std::move(connection);
  attempt->Screen = screen;
  attempt->AtomsInterned = interned;
  attempt->Atoms = atoms;
  attempt->Done = true;
  attempt->Finished.notify_one();
}

}  // namespace

std::unique_ptr<TXConnection> TXConnection::Open(TSelection selection) {
  auto attempt = std::make_shared<TConnectAttempt>();
  std::thread connecting(Connect, attempt, selection);
  {
    std::unique_lock<std::mutex> lock(attempt->Lock);
    if (!attempt->Finished.wait_for(lock, ConnectTimeout, [&] { return attempt->Done; })) {
      attempt->Abandoned = true;
      lock.unlock();
      connecting.detach();
      SetLastErrorText(Translatable("cannot open display %s: the display does not answer"),
                       {DisplayName()});
      return nullptr;
    }
  }
  connecting.join();
  TXcbConnection connection = std::move(attempt->Connection);
  if (xcb_connection_has_error(connection.get()) != 0) {
    SetLastErrorText(Translatable("cannot open display %s"), {DisplayName()});
    return nullptr;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
  for (int i = 0; i < attempt->Screen && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) {
    SetLastErrorText(Translatable("cannot open display %s: no such screen"), {DisplayName()});
    return nullptr;
  }
  xcb_window_t root = screens.data->root;
  std::unique_ptr<TXConnection> result(new TXConnection(std::move(connection), root, selection));
  if (!attempt->AtomsInterned) {
    SetLastErrorText(Translatable("lost the connection to display %s"), {DisplayName()});
    return nullptr;
  }
  result->FAtoms = attempt->Atoms;
  return result;
}

TXConnection::TXConnection(TXcbConnection connection, xcb_window_t root, TSelection selection)
    : FConnection(std::move(connection)), FRoot(root), FSelection(selection) {}

xcb_window_t TXConnection::CreateWindow() {
  xcb_window_t window = xcb_generate_id(Raw());
  const std::uint32_t eventMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(Raw(), XCB_COPY_FROM_PARENT, window, FRoot, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                    &eventMask);
  return window;
}

TXEvent TXConnection::NextEvent(TDeadline deadline, std::span<pollfd> others) {
  std::vector<pollfd> descriptors(others.size() + 1);
  for (;;) {
    if (xcb_generic_event_t* event = xcb_poll_for_event(Raw())) return TXEvent(event);
    if (Failed()) return nullptr;
    xcb_flush(Raw());
    int timeout = deadline.PollTimeout();
    if (timeout == 0) return nullptr;
    descriptors[0] = {xcb_get_file_descriptor(Raw()), POLLIN, 0};
    std::copy(others.begin(), others.end(), descriptors.begin() + 1);
    if (poll(descriptors.data(), descriptors.size(), timeout) < 0 && errno != EINTR) return nullptr;
    bool otherReady = false;
    for (std::size_t i = 0; i < others.size(); ++i) {
      others[i].revents = descriptors[i + 1].revents;
      otherReady = otherReady || others[i].revents != 0;
    }
    if (otherReady) return nullptr;
  }
}

void* TXConnection::WaitForReply(unsigned int sequence, TDeadline deadline) {
  xcb_flush(Raw());
  for (;;) {
    void* reply = nullptr;
    xcb_generic_error_t* refusal = nullptr;
    if (xcb_poll_for_reply(Raw(), sequence, &reply, &refusal) != 0) {
      std::free(refusal);
      return reply;
    }
    int timeout = deadline.PollTimeout();
    if (Failed() || timeout == 0) break;
    pollfd socket{Descriptor(), POLLIN, 0};
    if (poll(&socket, 1, timeout) < 0 && errno != EINTR) break;
  }
  // A reply that comes after all is dropped as it arrives.
  xcb_discard_reply(Raw(), sequence);
  return nullptr;
}

std::optional<xcb_timestamp_t> TXConnection::AcquireTimestamp(xcb_window_t window) {
  // Appending nothing still makes the server report the change, with its time.
  xcb_change_property(Raw(), XCB_PROP_MODE_APPEND, window, FAtoms.Transfer, XCB_ATOM_STRING, 8, 0,
                      nullptr);
  TDeadline deadline = TDeadline::After(ProgressTimeout);
  while (TXEvent event = NextEvent(deadline)) {
    if (EventType(*event) != XCB_PROPERTY_NOTIFY) continue;
    auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event.get());
    if (notify->window == window && notify->atom == FAtoms.Transfer) return notify->time;
  }
  return std::nullopt;
}

bool TXConnection::Sync() {
  TXReply<xcb_get_input_focus_reply_t> reply(
      xcb_get_input_focus_reply(Raw(), xcb_get_input_focus(Raw()), nullptr));
  return reply != nullptr;
}

}  // namespace kovdan::platform::posix::x11
