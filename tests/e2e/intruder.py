"""Another user of the machine who watches a directory that kovdan writes
in, run as that user by the tests: `watch DIR` opens every new file there
and, at the end, reads what each one holds; `swap DIR PREFIX KIND TEXT`
renames a file of its own (KIND "file", holding the bytes of the file
TEXT, or "fifo") over every new name that begins with PREFIX. Either says
"ready" once it watches, stops when its standard input ends, and then
prints what it did as one JSON line."""

import ctypes
import json
import os
import select
import struct
import sys

IN_CREATE = 0x100
IN_MOVED_TO = 0x80
IN_NONBLOCK = 0o4000
EVENT = struct.Struct("iIII")

libc = ctypes.CDLL(None, use_errno=True)


def watch_names(directory, events):
    """The inotify descriptor that reports those events' names in directory."""
    fd = libc.inotify_init1(IN_NONBLOCK)
    if fd < 0 or libc.inotify_add_watch(fd, directory.encode(), events) < 0:
        raise OSError(ctypes.get_errno(), "inotify")
    return fd


def new_names(fd):
    """The names reported since the last call."""
    try:
        data = os.read(fd, 65536)
    except BlockingIOError:
        return []
    names = []
    offset = 0
    while offset < len(data):
        _, _, _, length = EVENT.unpack_from(data, offset)
        start = offset + EVENT.size
        names.append(data[start:start + length].rstrip(b"\0").decode())
        offset = start + length
    return names


def until_stdin_ends(fd, on_name):
    print("ready", flush=True)
    while True:
        ready, _, _ = select.select([fd, sys.stdin], [], [])
        if fd in ready:
            for name in new_names(fd):
                on_name(name)
        if sys.stdin in ready and not sys.stdin.buffer.read1(4096):
            return


def watch(directory):
    held = []
    refused = 0

    def open_it(name):
        nonlocal refused
        try:
            held.append(os.open(os.path.join(directory, name), os.O_RDONLY | os.O_NONBLOCK))
        except OSError:
            refused += 1

    until_stdin_ends(watch_names(directory, IN_CREATE | IN_MOVED_TO), open_it)
    # A descriptor opened on the new file reads what it became, renamed or not.
    with_content = 0
    for fd in held:
        if os.pread(fd, 1, 0):
            with_content += 1
        os.close(fd)
    return {"opened": len(held), "refused": refused, "with_content": with_content}


def swap(directory, prefix, kind, text_file):
    with open(text_file, "rb") as f:
        text = f.read()
    made = 0

    def prepare():
        nonlocal made
        made += 1
        path = os.path.join(directory, f".mine-{made}")
        if kind == "fifo":
            os.mkfifo(path, 0o644)
        else:
            with open(path, "wb") as f:
                f.write(text)
            os.chmod(path, 0o755)
        return path

    prepared = [prepare()]
    swaps = 0

    # Only names made in the directory: her own renames would call her back.
    def swap_in(name):
        nonlocal swaps
        if not name.startswith(prefix):
            return
        try:
            os.rename(prepared[0], os.path.join(directory, name))
        except OSError:
            return
        swaps += 1
        prepared[0] = prepare()

    until_stdin_ends(watch_names(directory, IN_CREATE), swap_in)
    os.unlink(prepared[0])
    return {"swaps": swaps}


if __name__ == "__main__":
    action, *arguments = sys.argv[1:]
    result = watch(*arguments) if action == "watch" else swap(*arguments)
    print(json.dumps(result), flush=True)
