"""What standard error says when a run goes wrong, in English in the C
locale and in Japanese under ja_JP.UTF-8: the exact lines, with the name
as a shell would quote it and the reason, nothing on standard output, and
the exit status."""

import fcntl
import os
import re
import subprocess
import unittest

from kovdan_e2e import needs_desktops, require_root
from processes import DesktopTestCase
from sized_texts import MIB
from wayland_session import TestCompositor
from x11_session import helper, start_display

ENGLISH = "C"
JAPANESE = "ja_JP.UTF-8"
LANGUAGES = [ENGLISH, JAPANESE]
# The C library's own texts of the errors that the runs meet.
NO_SUCH_FILE = {ENGLISH: "No such file or directory",
                JAPANESE: "そのようなファイルやディレクトリはありません"}
PERMISSION_DENIED = {ENGLISH: "Permission denied", JAPANESE: "許可がありません"}
IS_A_DIRECTORY = {ENGLISH: "Is a directory", JAPANESE: "ディレクトリです"}
NO_SPACE = {ENGLISH: "No space left on device", JAPANESE: "デバイスに空き領域がありません"}

BAD_OPTION = {
    ENGLISH: "kovdan: invalid option {0}\nTry 'kovdan --help' for more information.\n",
    JAPANESE: "kovdan: オプションが間違っています: {0}\n詳しくは 'kovdan --help' を見てください。\n",
}
CANNOT_OPEN_CLIPBOARD = {ENGLISH: "kovdan: cannot open the clipboard: {0}\n",
                         JAPANESE: "kovdan: クリップボードが開けられません: {0}\n"}
NO_TEXT = {ENGLISH: "kovdan: the clipboard holds no text: {0}\n",
           JAPANESE: "kovdan: クリップボードにテキストデータがありません: {0}\n"}
NO_PRIMARY_TEXT = {ENGLISH: "kovdan: the primary selection holds no text: {0}\n",
                   JAPANESE: "kovdan: プライマリセレクションにテキストデータがありません: {0}\n"}
CANNOT_PLACE = {ENGLISH: "kovdan: cannot place the text on the clipboard: {0}\n",
                JAPANESE: "kovdan: クリップボードにテキストを置けません: {0}\n"}
HELD_OPEN = {ENGLISH: "the clipboard is held open by another process",
             JAPANESE: "クリップボードはほかのプロセスが開いています"}
EMPTY = {ENGLISH: "it is empty", JAPANESE: "空です"}
CANNOT_WRITE = {ENGLISH: "kovdan: cannot write {0}: {1}\n",
                JAPANESE: "kovdan: {0} ファイルに書けません: {1}\n"}
CANNOT_WRITE_OUTPUT = {ENGLISH: "kovdan: cannot write standard output: {0}\n",
                       JAPANESE: "kovdan: 標準出力に書けません: {0}\n"}
STREAM_FAILED_ON_OUTPUT = {
    ENGLISH: "kovdan: cannot write the clipboard's text to standard output: {0} after {1} bytes\n",
    JAPANESE: "kovdan: クリップボードのテキストを標準出力に書き出せません: {0} "
              "({1} バイトを受け取った後)\n",
}
CANNOT_READ = {ENGLISH: "kovdan: cannot read {0} as a text file: {1}\n",
               JAPANESE: "kovdan: {0} がテキストファイルとして読めません: {1}\n"}
CANNOT_LOAD = {ENGLISH: "kovdan: cannot load {0} into memory: {1}\n",
               JAPANESE: "kovdan: {0}: ファイルがメモリに読めれません: {1}\n"}
NUL_WARNING = {
    ENGLISH: "kovdan: warning: {0}: the text ends at its first NUL byte; "
             "the {1} bytes from it on were left out\n",
    JAPANESE: "kovdan: 警告: {0}: テキストは最初の NUL バイトで終わります。"
              "そこからの {1} バイトは読み込まれませんでした\n",
}
NUL_WARNING_ONE_BYTE = {
    ENGLISH: "kovdan: warning: {0}: the text ends at its first NUL byte; "
             "the byte from it on was left out\n",
    JAPANESE: NUL_WARNING[JAPANESE].replace("{1}", "1"),
}
WRITE_NUL_WARNING = {
    ENGLISH: "kovdan: warning: the clipboard's text ends at its first NUL byte; "
             "the {0} bytes from it on were left out\n",
    JAPANESE: "kovdan: 警告: クリップボードのテキストは最初の NUL バイトで終わります。"
              "そこからの {0} バイトは書き出されませんでした\n",
}
STANDARD_INPUT = {ENGLISH: "standard input", JAPANESE: "標準入力"}
LEFT_ALONE = {ENGLISH: "kovdan: warning: {0} was left alone: only the last file name counts\n",
              JAPANESE: "kovdan: 警告: {0} には書き込みませんでした: 最後のファイル名だけが使われます\n"}
NOT_READ = {ENGLISH: "kovdan: warning: {0} was not read: only the last file name counts\n",
            JAPANESE: "kovdan: 警告: {0} は読み込みませんでした: 最後のファイル名だけが使われます\n"}
MODE_OVERRIDDEN = {
    ENGLISH: "kovdan: warning: {0} was overridden: only the last of /W and /R counts\n",
    JAPANESE: "kovdan: 警告: {0} は使われませんでした: /W と /R は最後のものだけが使われます\n",
}


def bash_quoted(name, language):
    """The name as bash's printf %q writes it in that locale."""
    return subprocess.run(["bash", "-c", 'printf %q "$1"', "bash", name],
                          env={"LC_ALL": language}, capture_output=True, check=True
                          ).stdout.decode(errors="surrogateescape")


def message(template, *parts):
    """The message of each language, its parts given for all languages at
    once or language by language."""
    return {language: template[language].format(
        *(part[language] if isinstance(part, dict) else part for part in parts))
        for language in LANGUAGES}


# Each failure: what makes it, given the test, which returns the run's
# arguments and what standard error says in each language.
def bad_option(test):
    return ("/x",), message(BAD_OPTION, "/x")


def missing_source(test):
    return ("/R", "missing.txt"), message(CANNOT_READ, "missing.txt", NO_SUCH_FILE)


def directory_as_source(test):
    os.mkdir(test.path("folder"))
    return (("/R", "folder"),
            message(CANNOT_READ, "folder", {ENGLISH: "it is a directory", JAPANESE: "ディレクトリです"}))


def source_of_two_gib(test):
    with open(test.path("huge"), "wb") as f:
        f.truncate(2**31)
    return (("/R", "huge"),
            message(CANNOT_LOAD, "huge", {ENGLISH: "it is 2 GiB or larger", JAPANESE: "2 GiB 以上あります"}))


def missing_target_folder(test):
    test.put_clipboard(b"text")
    return ("/W", "missing/out.txt"), message(CANNOT_WRITE, "missing/out.txt", NO_SUCH_FILE)


def read_only_target(test):
    test.put_clipboard(b"text")
    test.write_file("read-only.txt", b"kept", mode=0o444)
    return ("/W", "read-only.txt"), message(CANNOT_WRITE, "read-only.txt", PERMISSION_DENIED)


def directory_as_target(test):
    test.put_clipboard(b"text")
    os.mkdir(test.path("folder"))
    return ("/W", "folder"), message(CANNOT_WRITE, "folder", IS_A_DIRECTORY)


def full_disk(test):
    test.put_clipboard(b"x" * MIB)
    test.small_disk("disk", 64 * 1024)
    return ("/W", "disk/out.txt"), message(CANNOT_WRITE, "disk/out.txt", NO_SPACE)


def full_standard_output(test):
    test.put_clipboard(b"text")
    test.stdout = open(test.device("full"), "wb")
    test.addCleanup(test.stdout.close)
    return ("/W",), message(CANNOT_WRITE_OUTPUT, NO_SPACE)


def empty_store(test):
    return ("/W", "out.txt"), message(NO_TEXT, EMPTY)


def empty_primary_selection(test):
    test.put_clipboard(b"only on the clipboard")
    return ("-p", "/W", "out.txt"), message(NO_PRIMARY_TEXT, EMPTY)


def locked_store(test):
    os.makedirs(test.store, mode=0o700, exist_ok=True)
    lock = open(os.path.join(test.store, "lock"), "a")
    test.addCleanup(lock.close)
    fcntl.flock(lock, fcntl.LOCK_EX)
    return ("/W",), message(CANNOT_OPEN_CLIPBOARD, HELD_OPEN)


def store_of_another_user(test):
    require_root(test, "giving the store to another user")
    os.makedirs(test.store, mode=0o700, exist_ok=True)
    os.chown(test.store, 65534, 65534)
    return (("/W",), message(CANNOT_OPEN_CLIPBOARD, {
        ENGLISH: f"clipboard directory {test.store} belongs to uid 65534",
        JAPANESE: f"クリップボードのディレクトリ {test.store} の所有者は uid 65534 です"}))


def no_display(test):
    name = test.x_display().unused_name()
    test.env["DISPLAY"] = name
    return ("/W",), message(CANNOT_OPEN_CLIPBOARD, {ENGLISH: f"cannot open display {name}",
                                                    JAPANESE: f"ディスプレイ {name} を開けません"})


def image_only_owner(test):
    test.env["DISPLAY"] = test.x_display().name
    owner = test.start_peer(helper("test-owner"), "image", "image/png", stdin=subprocess.PIPE)
    owner.stdin.write(b"\x89PNG\r\n\x1a\n")
    owner.stdin.close()
    test.assertEqual(owner.stdout.readline(), b"owning\n")
    return ("/W",), message(NO_TEXT, {ENGLISH: "it holds only image/png",
                                      JAPANESE: "image/png だけがあります"})


def format_32_owner(test):
    test.env["DISPLAY"] = test.x_display().name
    owner = test.start_peer(helper("test-owner"), "wide", stdin=subprocess.PIPE)
    owner.stdin.write(b"in 32-bit units!")
    owner.stdin.close()
    test.assertEqual(owner.stdout.readline(), b"owning\n")
    return ("/W",), message(NO_TEXT, {
        ENGLISH: "the program that holds it sends UTF8_STRING in the wrong format",
        JAPANESE: "クリップボードを持つプログラムが UTF8_STRING を間違った形式で送っています"})


def owner_that_stops_part_way(test):
    test.env["DISPLAY"] = test.x_display().name
    owner = test.start_peer(helper("test-owner"), "stopping-incr")
    test.assertEqual(owner.stdout.readline(), b"owning\n")
    # Its three chunks of 1 MiB reach standard output before it falls silent.
    test.stdout = open(test.path("out"), "wb")
    test.addCleanup(test.stdout.close)
    return ("/W",), message(STREAM_FAILED_ON_OUTPUT, {
        ENGLISH: "the program that holds the clipboard stopped answering",
        JAPANESE: "クリップボードを持つプログラムが応答しなくなりました"}, "3,145,728")


def compositor_without_data_control(test):
    compositor = test.start_test_compositor("--no-data-control")
    test.env["WAYLAND_DISPLAY"] = compositor.socket
    return ("/W",), message(CANNOT_OPEN_CLIPBOARD, {
        ENGLISH: f"the Wayland display {compositor.socket} offers no data-control clipboard",
        JAPANESE: f"Wayland ディスプレイ {compositor.socket} はデータコントロールの"
                  "クリップボードを提供していません"})


def stand_in_library(test, soname, target=None):
    """Has the loader find soname first in a folder of the test's own: an
    empty file, which no loader can load, or a link to target, a library
    without the desktop's calls."""
    folder = test.path("libraries")
    os.makedirs(folder, exist_ok=True)
    if target is None:
        open(os.path.join(folder, soname), "wb").close()
    else:
        os.symlink(target, os.path.join(folder, soname))
    test.env["LD_LIBRARY_PATH"] = folder


def c_library():
    """The C library that this process has loaded."""
    with open("/proc/self/maps") as f:
        return next(line.split()[-1] for line in f
                    if os.path.basename(line.split()[-1]).startswith("libc.so"))


def unloadable_libxcb(test):
    test.env["DISPLAY"] = test.x_display().name
    stand_in_library(test, "libxcb.so.1")
    return ("/W",), message(CANNOT_OPEN_CLIPBOARD, {
        ENGLISH: "libxcb.so.1, which this desktop's clipboard needs, cannot be loaded",
        JAPANESE: "このデスクトップのクリップボードに必要な libxcb.so.1 を読み込めません"})


def libxcb_without_its_calls(test):
    test.env["DISPLAY"] = test.x_display().name
    stand_in_library(test, "libxcb.so.1", c_library())
    return ("/W",), message(CANNOT_OPEN_CLIPBOARD, {
        ENGLISH: "libxcb.so.1 lacks xcb_connect, which this desktop's clipboard needs",
        JAPANESE: "libxcb.so.1 には、このデスクトップのクリップボードに必要な xcb_connect がありません"})


def unloadable_libwayland_client(test):
    test.env["WAYLAND_DISPLAY"] = test.start_test_compositor().socket
    stand_in_library(test, "libwayland-client.so.0")
    return ("/W",), message(CANNOT_OPEN_CLIPBOARD, {
        ENGLISH: "libwayland-client.so.0, which this desktop's clipboard needs, cannot be loaded",
        JAPANESE: "このデスクトップのクリップボードに必要な libwayland-client.so.0 を読み込めません"})


# name, what makes the failure, the desktops it needs
FAILURES = [
    ("bad option", bad_option),
    ("missing source", missing_source),
    ("directory as source", directory_as_source),
    ("source of 2 GiB", source_of_two_gib),
    ("missing target folder", missing_target_folder),
    ("read-only target", read_only_target),
    ("directory as target", directory_as_target),
    ("full disk", full_disk),
    ("full standard output", full_standard_output),
    ("empty store", empty_store),
    ("empty primary selection", empty_primary_selection),
    ("locked store", locked_store),
    ("store of another user", store_of_another_user),
    ("no display", no_display, "x11"),
    ("image-only owner", image_only_owner, "x11"),
    ("format-32 owner", format_32_owner, "x11"),
    ("owner that stops part way", owner_that_stops_part_way, "x11"),
    ("compositor without data-control", compositor_without_data_control, "wayland"),
    ("libxcb that cannot be loaded", unloadable_libxcb, "x11"),
    ("libxcb without its calls", libxcb_without_its_calls, "x11"),
    ("libwayland-client that cannot be loaded", unloadable_libwayland_client, "wayland"),
]


class DiagnosticsTestCase(DesktopTestCase):
    """Runs whose standard error is read, in either language."""

    @classmethod
    def setUpClass(cls):
        # Without it the C library falls back to C and every Japanese case
        # fails for a reason it does not say.
        available = subprocess.run(["locale", "-a"], stdout=subprocess.PIPE, check=True,
                                   text=True).stdout.split()
        if "ja_JP.utf8" not in available:
            raise AssertionError("the ja_JP.UTF-8 locale is missing: "
                                 "scripts/install-dependencies.sh test generates it")

    def setUp(self):
        super().setUp()
        self.stdout = subprocess.PIPE

    def x_display(self):
        """The test's X display, in a network namespace where it alone
        listens."""
        display = start_display(self)
        self.addCleanup(self.assert_no_leftovers)
        self.addCleanup(display.stop)
        return display

    def start_test_compositor(self, *options):
        compositor = TestCompositor(self.dir, *options)
        self.peers.add(compositor.process.pid)
        self.addCleanup(self.assert_no_leftovers)
        self.addCleanup(compositor.stop)
        return compositor

    def run_in(self, language, *args, stdin=b""):
        """(exit status, standard output, standard error) of a run in that
        locale; standard output is None when it is not a pipe."""
        result = subprocess.run(self.command(*args), cwd=self.dir,
                                env=dict(self.env, LC_ALL=language), input=stdin,
                                stdout=self.stdout, stderr=subprocess.PIPE,
                                start_new_session=True, timeout=60)
        return result.returncode, result.stdout, result.stderr.decode(errors="surrogateescape")

    def assertSays(self, args, expected, status=2, stdin=b""):
        for language in LANGUAGES:
            with self.subTest(language=language):
                output = b"" if self.stdout is subprocess.PIPE else None
                self.assertEqual(self.run_in(language, *args, stdin=stdin),
                                 (status, output, expected[language]))


class FailureTest(DiagnosticsTestCase):
    """A test for each failure of the table, on its own folder, store and
    desktop."""


def failure_test(make, *desktops):
    @needs_desktops(*desktops)
    def test(self):
        args, expected = make(self)
        self.assertSays(args, expected)
    return test


for name, make, *desktops in FAILURES:
    setattr(FailureTest, "test_" + re.sub(r"\W", "_", name), failure_test(make, *desktops))


class MessageTest(DiagnosticsTestCase):
    def test_empty_clipboard_into_redirected_output_leaves_the_file_empty(self):
        self.write_file("out.txt", b"")
        for language in LANGUAGES:
            with self.subTest(language=language), open(self.path("out.txt"), "wb") as out:
                self.stdout = out
                self.assertEqual(self.run_in(language, "/W"),
                                 (2, None, message(NO_TEXT, EMPTY)[language]))
                self.assertEqual(self.read_file("out.txt"), b"")

    def test_nul_warning_counts_the_bytes_left_out(self):
        # The count runs from the NUL to the end, after a final Ctrl-Z is
        # dropped; the 7 bytes before the NUL are placed.
        cases = [
            (b"seven b\0" + b"x" * 4088, NUL_WARNING, 4089),
            (b"seven b\0", NUL_WARNING_ONE_BYTE, None),
            (b"seven b\0\x1a", NUL_WARNING_ONE_BYTE, None),
            (b"seven b\0ab\x1a", NUL_WARNING, 3),
        ]
        for data, warning, count in cases:
            with self.subTest(size=len(data), count=count):
                self.write_file("nul.txt", data)
                self.assertSays(("/R", "nul.txt"), message(warning, "nul.txt", count), status=0)
                self.assertEqual(self.clipboard_block(), b"seven b\0")
        with self.subTest("standard input"):
            self.assertSays(("/R", "-"), message(NUL_WARNING, STANDARD_INPUT, 4089), status=0,
                            stdin=b"seven b\0" + b"x" * 4088)
            self.assertEqual(self.clipboard_block(), b"seven b\0")

    def test_names_as_a_shell_quotes_them(self):
        # A name with a byte that the terminal would obey, or that is no
        # character of the locale's encoding (the C locale's is ASCII),
        # shows as bash's printf %q writes it.
        names = {
            "plain-name_1.2+x,y:z@a%b^c=d.txt": "plain-name_1.2+x,y:z@a%b^c=d.txt",
            "sub/ファイル.txt": {
                ENGLISH: "$'sub/\\343\\203\\225\\343\\202\\241\\343\\202\\244\\343\\203\\253.txt'",
                JAPANESE: "sub/ファイル.txt"},
            "my file.txt": "'my file.txt'",
            "it's.txt": "'it'\\''s.txt'",
            "$HOME*.txt": "'$HOME*.txt'",
            "two\nlines.txt": "$'two\\nlines.txt'",
            "a\tb": "$'a\\tb'",
            "bell\x07here": "$'bell\\ahere'",
            "it's\x1b[1m": "$'it\\'s\\E[1m'",
            # The 8-bit CSI as a raw byte and as U+009B, and no UTF-8 at all.
            "nodir/x\udc9b31mRED": "$'nodir/x\\23331mRED'",
            "nodir/x\u009b31mRED": "$'nodir/x\\302\\23331mRED'",
            "bad\udcff.txt": "$'bad\\377.txt'",
        }
        for name, shown in names.items():
            with self.subTest(name=name):
                self.assertSays(("/R", name), message(CANNOT_READ, shown, NO_SUCH_FILE))
                for language in LANGUAGES:
                    expected = shown[language] if isinstance(shown, dict) else shown
                    if expected.startswith("$'"):
                        self.assertEqual(bash_quoted(name, language), expected, language)

    def test_refused_placement_is_one_line_with_the_status_of_a_report(self):
        self.write_file("in.txt", b"new")
        locked_store(self)
        self.assertSays(("/R", "in.txt"), message(CANNOT_PLACE, HELD_OPEN), status=1)
        self.assertIsNone(self.clipboard_block())

    def test_written_text_cut_at_its_nul_is_warned_of(self):
        # The count runs from the NUL to the last byte that is no NUL: the
        # NULs that end a block left nothing out.
        os.makedirs(self.store, mode=0o700, exist_ok=True)
        for block, count in [(b"ab\0cd\0", 3), (b"ab\0" + b"x" * 4093 + b"\0\0", 4094),
                             (b"ab\0\0\0", None)]:
            with self.subTest(block=block[:8], count=count):
                self.write_file(os.path.join(self.store, "text"), block, mode=0o600)
                expected = (message(WRITE_NUL_WARNING, count) if count is not None
                            else {language: "" for language in LANGUAGES})
                self.assertSays(("/W", "out.txt"), expected, status=0)
                self.assertEqual(self.read_file("out.txt"), b"ab")

    def test_a_name_or_mode_that_a_later_one_replaced_is_warned_of(self):
        self.put_clipboard(b"clip")
        self.write_file("c.txt", b"kept")
        self.assertSays(("c.txt", "d.txt"), message(LEFT_ALONE, "c.txt"), status=0)
        self.assertEqual((self.read_file("c.txt"), self.read_file("d.txt")), (b"kept", b"clip"))
        self.write_file("a.txt", b"a")
        self.write_file("b.txt", b"b")
        self.assertSays(("/R", "a.txt", "b.txt"), message(NOT_READ, "a.txt"), status=0)
        self.assertEqual(self.clipboard_block(), b"b\0")
        self.assertSays(("/R", "/W", "e.txt", "e.txt"), message(MODE_OVERRIDDEN, "/R"), status=0)
        self.assertEqual(self.read_file("e.txt"), b"b")
        # What is given again last was not replaced; each is named once.
        self.assertSays(("/W", "/R", "/R", "/W", "f.txt", "g.txt", "g.txt", "f.txt"),
                        {language: message(LEFT_ALONE, "g.txt")[language]
                         + message(MODE_OVERRIDDEN, "/R")[language] for language in LANGUAGES},
                        status=0)
        self.assertEqual(self.read_file("f.txt"), b"b")

    def test_standard_output_whose_reader_has_gone_ends_quietly(self):
        self.put_clipboard(b"x" * MIB)
        reader, writer = os.pipe()
        os.close(reader)
        self.stdout = os.fdopen(writer, "wb")
        self.addCleanup(self.stdout.close)
        self.assertSays(("/W",), {language: "" for language in LANGUAGES}, status=2)


if __name__ == "__main__":
    unittest.main()
