// A compositor of the tests' own on libwayland-server: a seat and
// ext_data_control_manager_v1 with one selection, which the test scripts
// through standard input, one command a line, and follows through the
// reports on standard output.
//
//   test-compositor SOCKET [--no-data-control] [--no-seat] [--refuse-selection]
//                   [--replace-selection] [--wlr-version-1]
//
// With --refuse-selection a client's source is cancelled as it is set and
// never becomes the selection; with --replace-selection it becomes the
// selection and is replaced at once by an empty one, as by a copy elsewhere.
// With --wlr-version-1 the manager is zwlr_data_control_manager_v1 at version
// 1, which has no primary selection, in place of ext_data_control_manager_v1.
//
//   offer TYPES FILE [once|stall]
//                          the selection becomes an offer of the compositor's
//                          own under TYPES (comma-separated, "-" for none),
//                          whose text is FILE's bytes, written in a loop that
//                          stops at its first failed write, or with "once" in
//                          a single write(); with "stall" the pipe is held
//                          open after the text instead of closed; for FILE
//                          "-" it never writes, holding the pipe open
//   read TYPE FILE LIMIT   asks the client's source of the selection for TYPE
//                          and copies what arrives into FILE; after LIMIT
//                          bytes (-1: no limit) it stops reading, holding
//                          the pipe open; "read -" when no client's source
//                          holds the selection
//   read-socket TYPE FILE LIMIT
//                          the same through a socket instead of a pipe
//   clear                  the selection becomes empty
//
// Reports: "ready"; "selection TYPE..." and "cleared" when a client sets the
// selection, "refused" when it is refused; "receive TYPE" when a client asks for the selection;
// "read N" at the end of a pipe, "stalled N" at a limit.

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <wayland-server.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <list>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ext-data-control-v1-server-protocol.h"
#include "wlr-data-control-unstable-v1-server-protocol.h"

namespace {

struct TSource {
  wl_resource* Resource;
  std::vector<std::string> Types;
};

// The selection: a client's source, the compositor's own text, or nothing.
struct TSelection {
  TSource* Source = nullptr;
  bool Own = false;
  std::vector<std::string> Types;
  std::optional<std::string> Text;  // none: never written
  bool OneWrite = false;
  bool Stall = false;
  unsigned Generation = 0;
};

struct TRead {
  int Descriptor;
  wl_event_source* Watch;
  std::ofstream Out;
  long long Limit;
  long long Count = 0;
};

wl_display* Display;
bool RefuseSelection = false;
bool ReplaceSelection = false;
TSelection Selection;
std::list<TSource> Sources;
std::vector<wl_resource*> Devices;
std::vector<int> HeldOpen;
std::list<TRead> Reads;
std::string Input;

void Report(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream stream(text);
  for (std::string part; std::getline(stream, part, separator);) parts.push_back(part);
  return parts;
}

const struct ext_data_control_offer_v1_interface OfferImplementation = {
    // receive
    [](wl_client*, wl_resource* offer, const char* type, int32_t descriptor) {
      unsigned generation = *static_cast<unsigned*>(wl_resource_get_user_data(offer));
      Report(std::string("receive ") + type);
      if (generation != Selection.Generation) {
        close(descriptor);
      } else if (Selection.Source != nullptr) {
        ext_data_control_source_v1_send_send(Selection.Source->Resource, type, descriptor);
        close(descriptor);
      } else if (Selection.Own && Selection.Text) {
        const std::string& text = *Selection.Text;
        for (std::size_t sent = 0; sent < text.size();) {
          ssize_t written = write(descriptor, text.data() + sent, text.size() - sent);
          if (written <= 0 || Selection.OneWrite) break;
          sent += static_cast<std::size_t>(written);
        }
        if (Selection.Stall) {
          HeldOpen.push_back(descriptor);
        } else {
          close(descriptor);
        }
      } else {
        HeldOpen.push_back(descriptor);
      }
    },
    // destroy
    [](wl_client*, wl_resource* offer) { wl_resource_destroy(offer); },
};

void AnnounceTo(wl_resource* device) {
  bool any = Selection.Source != nullptr || Selection.Own;
  if (!any) {
    ext_data_control_device_v1_send_selection(device, nullptr);
    return;
  }
  wl_resource* offer =
      wl_resource_create(wl_resource_get_client(device), &ext_data_control_offer_v1_interface,
                         wl_resource_get_version(device), 0);
  // An offer stands for the selection it was made for, and only that one.
  wl_resource_set_implementation(
      offer, &OfferImplementation, new unsigned(Selection.Generation),
      [](wl_resource* gone) { delete static_cast<unsigned*>(wl_resource_get_user_data(gone)); });
  ext_data_control_device_v1_send_data_offer(device, offer);
  const std::vector<std::string>& types =
      Selection.Source != nullptr ? Selection.Source->Types : Selection.Types;
  for (const std::string& type : types) ext_data_control_offer_v1_send_offer(offer, type.c_str());
  ext_data_control_device_v1_send_selection(device, offer);
}

// Replaces the selection; a client's source that loses it is cancelled.
void SetSelection(TSelection next) {
  if (Selection.Source != nullptr && Selection.Source != next.Source)
    ext_data_control_source_v1_send_cancelled(Selection.Source->Resource);
  next.Generation = Selection.Generation + 1;
  Selection = std::move(next);
  for (wl_resource* device : Devices) AnnounceTo(device);
}

void ForgetSource(wl_resource* resource) {
  for (auto source = Sources.begin(); source != Sources.end(); ++source) {
    if (source->Resource != resource) continue;
    if (Selection.Source == &*source) {
      Selection.Source = nullptr;
      SetSelection({});
    }
    Sources.erase(source);
    return;
  }
}

const struct ext_data_control_source_v1_interface SourceImplementation = {
    // offer
    [](wl_client*, wl_resource* resource, const char* type) {
      static_cast<TSource*>(wl_resource_get_user_data(resource))->Types.emplace_back(type);
    },
    // destroy
    [](wl_client*, wl_resource* resource) { wl_resource_destroy(resource); },
};

const struct ext_data_control_device_v1_interface DeviceImplementation = {
    // set_selection
    [](wl_client*, wl_resource*, wl_resource* source) {
      if (source == nullptr) {
        SetSelection({});
        Report("cleared");
        return;
      }
      auto* chosen = static_cast<TSource*>(wl_resource_get_user_data(source));
      if (RefuseSelection) {
        ext_data_control_source_v1_send_cancelled(source);
        Report("refused");
        return;
      }
      TSelection next;
      next.Source = chosen;
      SetSelection(std::move(next));
      std::string line = "selection";
      for (const std::string& type : chosen->Types) line += " " + type;
      Report(line);
      if (ReplaceSelection) {
        SetSelection({});
        Report("cleared");
      }
    },
    // destroy
    [](wl_client*, wl_resource* device) { wl_resource_destroy(device); },
    // set_primary_selection: not the clipboard
    [](wl_client*, wl_resource*, wl_resource*) {},
};

const struct ext_data_control_manager_v1_interface ManagerImplementation = {
    // create_data_source
    [](wl_client* client, wl_resource* manager, uint32_t id) {
      wl_resource* resource = wl_resource_create(client, &ext_data_control_source_v1_interface,
                                                 wl_resource_get_version(manager), id);
      TSource& source = Sources.emplace_back(TSource{resource, {}});
      wl_resource_set_implementation(resource, &SourceImplementation, &source, &ForgetSource);
    },
    // get_data_device
    [](wl_client* client, wl_resource* manager, uint32_t id, wl_resource*) {
      wl_resource* device = wl_resource_create(client, &ext_data_control_device_v1_interface,
                                               wl_resource_get_version(manager), id);
      wl_resource_set_implementation(device, &DeviceImplementation, nullptr,
                                     [](wl_resource* gone) { std::erase(Devices, gone); });
      Devices.push_back(device);
      AnnounceTo(device);
    },
    // destroy
    [](wl_client*, wl_resource* manager) { wl_resource_destroy(manager); },
};

const struct wl_seat_interface SeatImplementation = {
    [](wl_client*, wl_resource*, uint32_t) {},  // get_pointer
    [](wl_client*, wl_resource*, uint32_t) {},  // get_keyboard
    [](wl_client*, wl_resource*, uint32_t) {},  // get_touch
    [](wl_client*, wl_resource* seat) { wl_resource_destroy(seat); },
};

int OnReadable(int descriptor, uint32_t, void*) {
  for (auto read = Reads.begin(); read != Reads.end(); ++read) {
    if (read->Descriptor != descriptor) continue;
    char bytes[65536];
    long long want = sizeof bytes;
    if (read->Limit >= 0) want = std::min(want, read->Limit - read->Count);
    ssize_t count = ::read(descriptor, bytes, static_cast<std::size_t>(want));
    if (count > 0) {
      read->Out.write(bytes, count);
      read->Count += count;
      if (read->Limit >= 0 && read->Count >= read->Limit) {
        // Holds the pipe open without reading any more.
        wl_event_source_remove(read->Watch);
        read->Out.flush();
        Report("stalled " + std::to_string(read->Count));
        HeldOpen.push_back(descriptor);
        Reads.erase(read);
      }
      return 0;
    }
    wl_event_source_remove(read->Watch);
    close(descriptor);
    read->Out.close();
    Report("read " + std::to_string(read->Count));
    Reads.erase(read);
    return 0;
  }
  return 0;
}

bool IsRead(const std::string& command) { return command == "read" || command == "read-socket"; }

void Run(const std::string& line) {
  std::vector<std::string> words = Split(line, ' ');
  if (words.empty()) return;
  bool once = words.size() == 4 && words[3] == "once";
  bool stall = words.size() == 4 && words[3] == "stall";
  if (words[0] == "offer" && (words.size() == 3 || once || stall)) {
    TSelection next;
    next.Own = true;
    next.OneWrite = once;
    next.Stall = stall;
    if (words[1] != "-") next.Types = Split(words[1], ',');
    if (words[2] != "-") {
      std::ifstream file(words[2], std::ios::binary);
      next.Text = std::string(std::istreambuf_iterator<char>(file), {});
    }
    SetSelection(std::move(next));
    Report("offered");
  } else if (IsRead(words[0]) && words.size() == 4 && Selection.Source == nullptr) {
    Report("read -");
  } else if (IsRead(words[0]) && words.size() == 4) {
    int ends[2];
    bool made = words[0] == "read" ? pipe2(ends, O_CLOEXEC) == 0
                                   : socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0;
    if (!made) return;
    ext_data_control_source_v1_send_send(Selection.Source->Resource, words[1].c_str(), ends[1]);
    close(ends[1]);
    TRead& read = Reads.emplace_back();
    read.Descriptor = ends[0];
    read.Out.open(words[2], std::ios::binary);
    read.Limit = std::stoll(words[3]);
    read.Watch = wl_event_loop_add_fd(wl_display_get_event_loop(Display), ends[0],
                                      WL_EVENT_READABLE, &OnReadable, nullptr);
    wl_display_flush_clients(Display);
  } else if (words[0] == "clear") {
    SetSelection({});
    Report("offered");
  } else {
    Report("error " + line);
  }
}

int OnCommand(int descriptor, uint32_t, void*) {
  char bytes[4096];
  ssize_t count = read(descriptor, bytes, sizeof bytes);
  if (count <= 0) {
    wl_display_terminate(Display);
    return 0;
  }
  Input.append(bytes, static_cast<std::size_t>(count));
  for (std::size_t end; (end = Input.find('\n')) != std::string::npos;) {
    std::string line = Input.substr(0, end);
    Input.erase(0, end + 1);
    Run(line);
  }
  return 0;
}

int ListenAt(const char* path) {
  int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
  unlink(path);
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 16) != 0)
    return -1;
  return listener;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  bool dataControl = true;
  bool seat = true;
  bool wlrVersion1 = false;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-data-control") == 0) dataControl = false;
    if (std::strcmp(argv[i], "--no-seat") == 0) seat = false;
    if (std::strcmp(argv[i], "--refuse-selection") == 0) RefuseSelection = true;
    if (std::strcmp(argv[i], "--replace-selection") == 0) ReplaceSelection = true;
    if (std::strcmp(argv[i], "--wlr-version-1") == 0) wlrVersion1 = true;
  }
  Display = wl_display_create();
  int listener = ListenAt(argv[1]);
  if (listener < 0 || wl_display_add_socket_fd(Display, listener) != 0) {
    std::perror("test-compositor: socket");
    return 1;
  }
  if (seat) {
    wl_global_create(
        Display, &wl_seat_interface, 1, nullptr,
        [](wl_client* client, void*, uint32_t version, uint32_t id) {
          wl_resource* resource =
              wl_resource_create(client, &wl_seat_interface, static_cast<int>(version), id);
          wl_resource_set_implementation(resource, &SeatImplementation, nullptr, nullptr);
        });
  }
  if (dataControl) {
    // The two protocols say the same on the wire, so the wlr manager hands
    // out the ext objects: only its name and version tell them apart.
    const wl_interface* manager = wlrVersion1 ? &zwlr_data_control_manager_v1_interface
                                              : &ext_data_control_manager_v1_interface;
    wl_global_create(
        Display, manager, 1, const_cast<wl_interface*>(manager),
        [](wl_client* client, void* interface, uint32_t version, uint32_t id) {
          wl_resource* resource = wl_resource_create(
              client, static_cast<const wl_interface*>(interface), static_cast<int>(version), id);
          wl_resource_set_implementation(resource, &ManagerImplementation, nullptr, nullptr);
        });
  }
  wl_event_loop_add_fd(wl_display_get_event_loop(Display), STDIN_FILENO, WL_EVENT_READABLE,
                       &OnCommand, nullptr);
  Report("ready");
  wl_display_run(Display);
  wl_display_destroy(Display);
  unlink(argv[1]);
  return 0;
}
