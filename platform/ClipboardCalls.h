#pragma once
// The seam's clipboard: a run opens one selection, and the calls up to the
// close act on it.

#include "platform/Section.h"

namespace kovdan::platform {

class TClipboardCalls : public TPlatformSection {
 public:
  virtual BOOL OpenClipboard(HWND owner, TSelection selection) = 0;
  BOOL OpenClipboard(HWND owner) { return OpenClipboard(owner, TSelection::slClipboard); }
  virtual BOOL CloseClipboard() = 0;
  virtual BOOL EmptyClipboard() = 0;
  virtual HANDLE GetClipboardData(UINT format) = 0;
  virtual HANDLE SetClipboardData(UINT format, HANDLE block) = 0;

  // The clipboard's data in a format as it arrives from the program that
  // holds it, so that a text of any size passes without being held whole:
  // ReadClipboardStream reads it to its end (a read of 0 bytes), and
  // CloseClipboardStream, or the close of the clipboard, ends it. Null with
  // the last error where GetClipboardData would give null;
  // INVALID_HANDLE_VALUE where the clipboard gives its data only as a block
  // (Windows; a text placed, emptied or read since the open).
  virtual HANDLE GetClipboardStream(UINT format) = 0;
  // Reads until the bytes have come or the stream ends. A failure (the
  // program stops sending, takes too long or sends too much) ends the
  // stream, with what came before it counted in `read`.
  virtual BOOL ReadClipboardStream(HANDLE stream, void* buffer, DWORD bytes, DWORD* read) = 0;
  virtual BOOL CloseClipboardStream(HANDLE stream) = 0;
};

}  // namespace kovdan::platform
