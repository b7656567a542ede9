#include "platform/posix/backends/x11/XcbLibrary.h"

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include "platform/posix/backends/SharedLibrary.h"

// Every call of libxcb that the backend makes, with its parameters and the
// arguments that pass them on: CALL(result, name, (parameters), (arguments)).
// The compiler checks each against libxcb's own declaration.
#define KOVDAN_XCB_CALLS(CALL)                                                                     \
  CALL(xcb_connection_t*, xcb_connect, (const char* display, int* screen), (display, screen))      \
  CALL(void, xcb_disconnect, (xcb_connection_t * c), (c))                                          \
  CALL(int, xcb_connection_has_error, (xcb_connection_t * c), (c))                                 \
  CALL(int, xcb_flush, (xcb_connection_t * c), (c))                                                \
  CALL(int, xcb_get_file_descriptor, (xcb_connection_t * c), (c))                                  \
  CALL(uint32_t, xcb_generate_id, (xcb_connection_t * c), (c))                                     \
  CALL(const xcb_setup_t*, xcb_get_setup, (xcb_connection_t * c), (c))                             \
  CALL(xcb_screen_iterator_t, xcb_setup_roots_iterator, (const xcb_setup_t* setup), (setup))       \
  CALL(void, xcb_screen_next, (xcb_screen_iterator_t * i), (i))                                    \
  CALL(uint32_t, xcb_get_maximum_request_length, (xcb_connection_t * c), (c))                      \
  CALL(void, xcb_prefetch_maximum_request_length, (xcb_connection_t * c), (c))                     \
  CALL(xcb_generic_event_t*, xcb_poll_for_event, (xcb_connection_t * c), (c))                      \
  CALL(int, xcb_poll_for_reply,                                                                    \
       (xcb_connection_t * c, unsigned int request, void** reply, xcb_generic_error_t** error),    \
       (c, request, reply, error))                                                                 \
  CALL(void, xcb_discard_reply, (xcb_connection_t * c, unsigned int sequence), (c, sequence))      \
  CALL(xcb_generic_error_t*, xcb_request_check, (xcb_connection_t * c, xcb_void_cookie_t cookie),  \
       (c, cookie))                                                                                \
  CALL(xcb_void_cookie_t, xcb_create_window,                                                       \
       (xcb_connection_t * c, uint8_t depth, xcb_window_t window, xcb_window_t parent, int16_t x,  \
        int16_t y, uint16_t width, uint16_t height, uint16_t border, uint16_t windowClass,         \
        xcb_visualid_t visual, uint32_t mask, const void* values),                                 \
       (c, depth, window, parent, x, y, width, height, border, windowClass, visual, mask, values)) \
  CALL(xcb_void_cookie_t, xcb_destroy_window, (xcb_connection_t * c, xcb_window_t window),         \
       (c, window))                                                                                \
  CALL(xcb_void_cookie_t, xcb_change_window_attributes,                                            \
       (xcb_connection_t * c, xcb_window_t window, uint32_t mask, const void* values),             \
       (c, window, mask, values))                                                                  \
  CALL(xcb_void_cookie_t, xcb_change_property,                                                     \
       (xcb_connection_t * c, uint8_t mode, xcb_window_t window, xcb_atom_t property,              \
        xcb_atom_t type, uint8_t format, uint32_t length, const void* data),                       \
       (c, mode, window, property, type, format, length, data))                                    \
  CALL(xcb_void_cookie_t, xcb_change_property_checked,                                             \
       (xcb_connection_t * c, uint8_t mode, xcb_window_t window, xcb_atom_t property,              \
        xcb_atom_t type, uint8_t format, uint32_t length, const void* data),                       \
       (c, mode, window, property, type, format, length, data))                                    \
  CALL(xcb_void_cookie_t, xcb_delete_property,                                                     \
       (xcb_connection_t * c, xcb_window_t window, xcb_atom_t property), (c, window, property))    \
  CALL(xcb_get_property_cookie_t, xcb_get_property,                                                \
       (xcb_connection_t * c, uint8_t remove, xcb_window_t window, xcb_atom_t property,            \
        xcb_atom_t type, uint32_t offset, uint32_t length),                                        \
       (c, remove, window, property, type, offset, length))                                        \
  CALL(xcb_get_property_reply_t*, xcb_get_property_reply,                                          \
       (xcb_connection_t * c, xcb_get_property_cookie_t cookie, xcb_generic_error_t * *error),     \
       (c, cookie, error))                                                                         \
  CALL(void*, xcb_get_property_value, (const xcb_get_property_reply_t* reply), (reply))            \
  CALL(int, xcb_get_property_value_length, (const xcb_get_property_reply_t* reply), (reply))       \
  CALL(xcb_intern_atom_cookie_t, xcb_intern_atom,                                                  \
       (xcb_connection_t * c, uint8_t onlyIfExists, uint16_t length, const char* name),            \
       (c, onlyIfExists, length, name))                                                            \
  CALL(xcb_intern_atom_reply_t*, xcb_intern_atom_reply,                                            \
       (xcb_connection_t * c, xcb_intern_atom_cookie_t cookie, xcb_generic_error_t * *error),      \
       (c, cookie, error))                                                                         \
  CALL(xcb_get_atom_name_cookie_t, xcb_get_atom_name, (xcb_connection_t * c, xcb_atom_t atom),     \
       (c, atom))                                                                                  \
  CALL(char*, xcb_get_atom_name_name, (const xcb_get_atom_name_reply_t* reply), (reply))           \
  CALL(int, xcb_get_atom_name_name_length, (const xcb_get_atom_name_reply_t* reply), (reply))      \
  CALL(xcb_get_input_focus_cookie_t, xcb_get_input_focus, (xcb_connection_t * c), (c))             \
  CALL(xcb_get_input_focus_reply_t*, xcb_get_input_focus_reply,                                    \
       (xcb_connection_t * c, xcb_get_input_focus_cookie_t cookie, xcb_generic_error_t * *error),  \
       (c, cookie, error))                                                                         \
  CALL(xcb_get_selection_owner_cookie_t, xcb_get_selection_owner,                                  \
       (xcb_connection_t * c, xcb_atom_t selection), (c, selection))                               \
  CALL(xcb_void_cookie_t, xcb_set_selection_owner,                                                 \
       (xcb_connection_t * c, xcb_window_t owner, xcb_atom_t selection, xcb_timestamp_t time),     \
       (c, owner, selection, time))                                                                \
  CALL(xcb_void_cookie_t, xcb_set_selection_owner_checked,                                         \
       (xcb_connection_t * c, xcb_window_t owner, xcb_atom_t selection, xcb_timestamp_t time),     \
       (c, owner, selection, time))                                                                \
  CALL(xcb_void_cookie_t, xcb_convert_selection,                                                   \
       (xcb_connection_t * c, xcb_window_t requestor, xcb_atom_t selection, xcb_atom_t target,     \
        xcb_atom_t property, xcb_timestamp_t time),                                                \
       (c, requestor, selection, target, property, time))                                          \
  CALL(xcb_void_cookie_t, xcb_send_event,                                                          \
       (xcb_connection_t * c, uint8_t propagate, xcb_window_t destination, uint32_t mask,          \
        const char* event),                                                                        \
       (c, propagate, destination, mask, event))

namespace kovdan::platform::posix::x11 {

namespace {

const char* const Soname = "libxcb.so.1";

struct TXcbCalls {
// NOLINTNEXTLINE(bugprone-macro-parentheses): the name of a declarator
#define KOVDAN_ENTRY(result, name, parameters, arguments) decltype(&::name) name = nullptr;
  KOVDAN_XCB_CALLS(KOVDAN_ENTRY)
#undef KOVDAN_ENTRY
};

TXcbCalls Xcb;
bool Loaded = false;

}  // namespace

bool LoadXcb() {
  if (Loaded) return true;
  void* library = OpenSharedLibrary(Soname);
  if (library == nullptr) return false;
#define KOVDAN_FIND(result, name, parameters, arguments) \
  FindSharedLibraryCall(library, Soname, #name, Xcb.name)&&
  Loaded = KOVDAN_XCB_CALLS(KOVDAN_FIND) true;
#undef KOVDAN_FIND
  return Loaded;
}

}  // namespace kovdan::platform::posix::x11

#define KOVDAN_FORWARD(result, name, parameters, arguments) \
  extern "C" result name parameters { return kovdan::platform::posix::x11::Xcb.name arguments; }
KOVDAN_XCB_CALLS(KOVDAN_FORWARD)
#undef KOVDAN_FORWARD
