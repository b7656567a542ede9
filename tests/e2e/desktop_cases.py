"""Cases that every desktop clipboard (X11, Wayland) must pass against its
peer tools. A suite mixes a class in ahead of its session's test case and
gives what differs: place(data) by kovdan; peer_places(data) and
peer_reads(), the desktop's clipboard peer, come with the session."""

import contextlib
import os
import select
import time

from kovdan_e2e import CLOSED, ROUND_TRIPS, no_text, nul_warning, written_nul_warning
from processes import EXIT_TIMEOUT, TIMEOUT, process_status, wait_for_exit
from sized_texts import KIB, MIB, sized_text

# fields of /proc/PID/stat after the command name
SESSION = 3
TERMINAL = 4
# Copies started at once, as by a script that puts each /R in the background.
PARALLEL_COPIES = 50
PARALLEL_BURSTS = 3


class PeerToKovdanCases:
    """What a peer placed, /W gives back byte for byte. The suite names
    SIZES, a table of text sizes."""

    def test_every_kind_of_text(self):
        for name, (data, _) in ROUND_TRIPS.items():
            with self.subTest(name):
                # Only a final Ctrl-Z of a file is dropped, by /R; /W ends
                # the text at its first NUL.
                text = data.split(b"\0")[0]
                self.peer_places(data)
                warning = written_nul_warning(data)
                self.assertEqual(self.kovdan("/W", "out"), (0, b"", warning))
                self.assertEqual(self.read_file("out"), text)
                self.assertEqual(self.kovdan("/W"), (0, text, warning))

    def test_sizes(self):
        """Into a named file, and streamed as it arrives into standard
        output, a file or a pipe."""
        for name, size in self.SIZES.items():
            with self.subTest(name):
                data = sized_text(size, seed=2)
                self.peer_places(data)
                self.assertEqual(self.kovdan("/W", "out", timeout=300), (0, b"", b""))
                self.assertSameBytes(self.read_file("out"), data)
                with open(self.path("streamed"), "wb") as streamed:
                    self.assertEqual(self.kovdan("/W", stdout=streamed, timeout=300),
                                     (0, None, b""))
                self.assertSameBytes(self.read_file("streamed"), data)
                status, piped, errors = self.kovdan("/W", timeout=300)
                self.assertEqual((status, errors), (0, b""))
                self.assertSameBytes(piped, data)


class OwnershipCases:
    """The background owner that keeps a placed text: it replaces the one
    before it, ends when a peer takes the clipboard, and is detached from
    the program that started it, so no caller ever waits on it."""

    def place(self, data, name="placed"):
        source = self.write_file(name, data)
        self.assertEqual(self.kovdan("/R", source), (0, b"", b""))

    def test_second_placement_replaces_the_first_whose_owner_ends(self):
        self.place(b"first")
        first = self.only_owner()
        self.place(b"second")
        self.assertTrue(wait_for_exit(first), "the first owner kept running")
        self.assertNotEqual(self.only_owner(), first)
        self.assertEqual(self.peer_reads(), b"second")

    def test_owner_ends_when_a_peer_takes_the_clipboard(self):
        self.place(b"ours")
        owner = self.only_owner()
        self.peer_places(b"theirs")
        self.assertTrue(wait_for_exit(owner), "the owner kept running")
        self.assertEqual(self.kovdan("/W"), (0, b"theirs", b""))

    def test_copies_at_the_same_time_all_succeed_and_the_last_one_stays(self):
        # A copy that a later one replaced as it was being made did its job.
        # The race is lost only now and then on X11: a few bursts find it.
        sources = [self.write_file(f"placed{n}", sized_text(64 * KIB, seed=n))
                   for n in range(PARALLEL_COPIES)]
        for burst in range(PARALLEL_BURSTS):
            with self.subTest(burst=burst):
                runs = [self.start_kovdan("/R", source) for source in sources]
                results = [(run.stdout.read(), run.stderr.read(), run.wait(timeout=TIMEOUT))
                           for run in runs]
                failed = [result for result in results if result != (b"", b"", 0)]
                self.assertEqual(failed, [], f"{len(failed)} of {PARALLEL_COPIES} copies failed")
                owner = self.last_owner()
                # The owner is the fork of the run whose copy the clipboard holds.
                with open(f"/proc/{owner}/cmdline", "rb") as f:
                    source = f.read().split(b"\0")[2].decode()
                self.assertIn(source, sources)
                self.assertSameBytes(self.peer_reads(), self.read_file(os.path.basename(source)))

    def test_caller_that_reads_its_output_to_the_end_returns_while_the_owner_serves(self):
        # As a shell's x=$(kovdan /R f) does, the helper reads standard output
        # and error to their end: an owner that kept either open would hold
        # the caller until the timeout ends the test.
        self.assertEqual(self.kovdan("/R", self.write_file("placed", b"text"), timeout=20),
                         (0, b"", b""))
        self.only_owner()
        self.assertEqual(self.peer_reads(), b"text")

    def test_owner_keeps_nothing_of_its_caller(self):
        source = self.write_file("placed", b"text")
        terminal, terminal_side = os.openpty()
        self.addCleanup(os.close, terminal)
        inherited_read, inherited_write = os.pipe()
        self.addCleanup(os.close, inherited_read)
        try:
            self.assertEqual(self.kovdan("/R", source, stdin=terminal_side, terminal=True,
                                         pass_fds=[inherited_write], timeout=20),
                             (0, b"", b""))
        finally:
            os.close(terminal_side)
            os.close(inherited_write)

        owner = self.only_owner()
        status = process_status(owner)
        self.assertEqual(status[TERMINAL], "0", "the owner has a controlling terminal")
        self.assertEqual(status[SESSION], str(owner), "the owner is in no session of its own")
        self.assertEqual(os.readlink(f"/proc/{owner}/cwd"), "/")
        descriptors = {int(fd): os.readlink(f"/proc/{owner}/fd/{fd}")
                       for fd in os.listdir(f"/proc/{owner}/fd")}
        self.assertEqual([descriptors.get(fd) for fd in (0, 1, 2)], ["/dev/null"] * 3)
        # Of the caller's descriptors only the display connection goes on.
        others = [target for fd, target in descriptors.items() if fd > 2]
        self.assertEqual(len(others), 1, descriptors)
        self.assertTrue(others[0].startswith("socket:"), descriptors)
        # Nobody holds the write end any more: the reader sees its end at once.
        self.assertTrue(select.select([inherited_read], [], [], 5)[0])
        self.assertEqual(os.read(inherited_read, 1), b"")
        self.assertEqual(self.peer_reads(), b"text")

    def test_caller_without_standard_input_and_output(self):
        # Its display connection then lands on descriptor 0, which the owner
        # must point at /dev/null.
        source = self.write_file("placed", b"text")
        self.assertEqual(self.kovdan("/R", source, stdin=CLOSED, stdout=CLOSED, timeout=20),
                         (0, None, b""))
        owner = self.only_owner()
        self.assertEqual([os.readlink(f"/proc/{owner}/fd/{fd}") for fd in (0, 1, 2)],
                         ["/dev/null"] * 3)
        self.assertEqual(self.peer_reads(), b"text")


class PrimarySelectionCases:
    """--primary moves texts through the primary selection, both ways,
    against every peer in PRIMARY_PEERS, and never touches the clipboard;
    the owners of the two selections live apart. The suite gives
    PRIMARY_SIZES, peer_places(data) and peer_reads() on the clipboard, and
    peer_places_primary(peer, data) and peer_reads_primary(peer)."""

    def place(self, data, *options, name="placed"):
        source = self.write_file(name, data)
        self.assertEqual(self.kovdan(*options, "/R", source, timeout=300), (0, b"", b""))

    def test_kovdan_places_the_primary_selection_for_the_peers(self):
        self.peer_places(b"the clipboard's")
        for name, size in self.PRIMARY_SIZES.items():
            data = sized_text(size, seed=3)
            self.place(data, "--primary")
            for peer in self.PRIMARY_PEERS:
                with self.subTest(name, peer=peer):
                    self.assertSameBytes(self.peer_reads_primary(peer), data)
            self.assertEqual(self.peer_reads(), b"the clipboard's")

    def test_kovdan_reads_what_the_peers_placed_on_the_primary_selection(self):
        self.place(b"ours on the clipboard")
        for name, size in self.PRIMARY_SIZES.items():
            data = sized_text(size, seed=4)
            for peer in self.PRIMARY_PEERS:
                with self.subTest(name, peer=peer):
                    self.peer_places_primary(peer, data)
                    self.assertEqual(self.kovdan("/W", "--primary", "out", timeout=300),
                                     (0, b"", b""))
                    self.assertSameBytes(self.read_file("out"), data)
                    status, written, errors = self.kovdan("-p", timeout=300)
                    self.assertEqual((status, errors), (0, b""))
                    self.assertSameBytes(written, data)
                    self.assertEqual(self.kovdan("/W"), (0, b"ours on the clipboard", b""))

    def test_owner_of_one_selection_outlives_a_change_of_the_other(self):
        self.place(b"clipboard", name="clipboard")
        clipboard_owner = self.only_owner()
        self.place(b"primary", "-p", name="primary")
        primary_owner = (set(self.owners()) - {clipboard_owner}).pop()
        self.assertEqual(self.kovdan("/W"), (0, b"clipboard", b""))
        self.assertEqual(self.kovdan("/W", "-p"), (0, b"primary", b""))

        self.peer_places(b"theirs")
        self.assertTrue(wait_for_exit(clipboard_owner), "the clipboard's owner kept running")
        self.assertEqual(self.owners(), [primary_owner])
        peer = self.PRIMARY_PEERS[0]
        self.assertEqual(self.peer_reads_primary(peer), b"primary")

        self.place(b"clipboard again", name="clipboard")
        clipboard_owner = (set(self.owners()) - {primary_owner}).pop()
        self.peer_places_primary(peer, b"theirs too")
        self.assertTrue(wait_for_exit(primary_owner), "the primary selection's owner kept running")
        self.assertEqual(self.owners(), [clipboard_owner])
        self.assertEqual(self.kovdan("/W"), (0, b"clipboard again", b""))

    def test_an_empty_primary_selection_is_a_clipboard_error_that_keeps_the_file(self):
        self.place(b"clipboard")
        self.write_file("out", b"old")
        self.assertEqual(self.kovdan("--primary", "/W", "out"),
                         (2, b"", no_text("it is empty", primary=True)))
        self.assertEqual(self.read_file("out"), b"old")
        self.assertEqual(self.kovdan("/W"), (0, b"clipboard", b""))


# A text from here on has pages of its own, which the file's may take.
KEPT_SIZE = 3 * MIB + 5
NOBODY = 65534


def lease_break_time():
    """How long the kernel lets a lease holder take before it breaks the
    lease itself, in seconds."""
    with open("/proc/sys/fs/lease-break-time") as f:
        return int(f.read())


def read_leases():
    """The inodes that hold a read lease now, from /proc/locks."""
    leased = set()
    with open("/proc/locks") as f:
        for line in f:
            fields = line.split()
            if fields[1:2] == ["LEASE"] and "READ" in fields:
                leased.add(int(fields[-3].rsplit(":", 1)[1]))
    return leased


def memory_of(pid, field):
    """A size from /proc/PID/status (VmRSS, VmHWM), in bytes."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1]) * KIB
    raise AssertionError(f"no {field} for {pid}")


class KeptFileCases:
    """A text placed from a regular file of the user's own that nobody has
    open for writing is served from that file, which the owner keeps under
    a read lease: a writer of the file waits until the owner has copied the
    text, and every reader gets the text of the moment it was placed. A file
    that cannot be leased is copied as it is placed. The suite gives
    peer_reads() and, where the display reports the placing, placed()."""

    def placed(self):
        pass

    def place_file(self, data, name="kept"):
        source = self.write_file(name, data)
        self.assertEqual(self.kovdan("/R", source, timeout=300),
                         (0, b"", nul_warning(source, data)))
        self.placed()
        return source

    def kept_files(self, owner):
        """The files that the owner holds open, by the names they had."""
        names = [os.readlink(f"/proc/{owner}/fd/{fd}") for fd in os.listdir(f"/proc/{owner}/fd")]
        return [name.removesuffix(" (deleted)") for name in names if name.startswith("/")
                and not name.startswith("/dev/")]

    def assertKept(self, source, owner):
        self.assertEqual(self.kept_files(owner), [source])
        self.assertIn(os.stat(source).st_ino, read_leases())

    def test_a_reader_gets_the_text_of_the_file_the_owner_keeps(self):
        body = sized_text(KEPT_SIZE, seed=7)
        for name, data, text in (
                ("whole", body, body),
                ("ctrl_z_at_end", body + b"\x1a", body),
                ("nul_inside", body[:MIB] + b"\0" + body[MIB:], body[:MIB]),
                ("nul_first", b"\0" + body, b""),
        ):
            with self.subTest(name):
                source = self.place_file(data)
                self.assertKept(source, self.last_owner())
                self.assertSameBytes(self.peer_reads(), text)
                self.assertSameBytes(self.peer_reads(), text)

    def test_a_writer_waits_for_the_copy_and_readers_keep_the_old_text(self):
        data = sized_text(KEPT_SIZE, seed=8)
        new = b"the file's new text"

        def truncated(path):
            with open(path, "wb") as f:
                f.write(new)

        def written_over(path):
            with open(path, "r+b") as f:
                f.write(new)

        def renamed_over(path):
            with open(path + ".new", "wb") as f:
                f.write(new)
            os.rename(path + ".new", path)

        # change, whether it opens the file for writing and so breaks the lease
        for change, breaks in ((truncated, True), (written_over, True), (renamed_over, False),
                               (os.unlink, False)):
            with self.subTest(change.__name__):
                source = self.place_file(data)
                owner = self.last_owner()
                self.assertKept(source, owner)
                started = time.monotonic()
                change(source)
                waited = time.monotonic() - started
                # The kernel would have broken the lease itself by then.
                self.assertLess(waited, lease_break_time() / 3)
                self.assertSameBytes(self.peer_reads(), data)
                self.assertEqual(self.kept_files(owner), [] if breaks else [source])
                self.assertSameBytes(self.peer_reads(), data)

    def test_a_file_that_cannot_be_leased_is_copied_as_it_is_placed(self):
        data = sized_text(KEPT_SIZE, seed=9)

        @contextlib.contextmanager
        def open_for_writing(path):
            with open(path, "r+b") as writer:
                yield

        @contextlib.contextmanager
        def another_users(path):
            os.chown(path, NOBODY, NOBODY)
            yield

        for name, arrange in (("open for writing", open_for_writing),
                              ("another user's", another_users)):
            with self.subTest(name):
                source = self.write_file("copied", data)
                with arrange(source):
                    self.assertEqual(self.kovdan("/R", source), (0, b"", b""))
                    self.placed()
                    owner = self.last_owner()
                    self.assertEqual(self.kept_files(owner), [])
                    started = time.monotonic()
                    with open(source, "r+b") as f:
                        f.write(b"changed")
                    self.assertLess(time.monotonic() - started, 1)
                self.assertSameBytes(self.peer_reads(), data)

    def test_the_owner_of_a_kept_file_holds_none_of_its_text(self):
        size = 256 * MIB
        data = sized_text(size, seed=10)
        source = self.write_file("large", data)
        for kept in (True, False):
            with self.subTest(kept=kept):
                with contextlib.ExitStack() as stack:
                    if not kept:
                        stack.enter_context(open(source, "r+b"))
                    self.assertEqual(self.kovdan("/R", source, timeout=300), (0, b"", b""))
                    self.placed()
                owner = self.last_owner()
                self.assertSameBytes(self.peer_reads(), data)
                if kept:
                    self.assertLess(memory_of(owner, "VmHWM"), 16 * MIB)
                else:
                    self.assertGreater(memory_of(owner, "VmRSS"), size)
