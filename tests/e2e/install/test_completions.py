"""The installed completions of bash, zsh and fish: each shell finds them
where it looks and answers the same words for the same command lines."""

import fcntl
import os
import pty
import select
import shutil
import struct
import subprocess
import tempfile
import termios
import time
import unittest

from kovdan_e2e import BUILD_DIR

TIMEOUT = 20
# bash-completion's loader, which Debian's interactive bash sources.
BASH_COMPLETION = "/usr/share/bash-completion/bash_completion"

FIRST_WORD_OPTIONS = {"-", "-p", "--primary", "--", "-h", "--help", "--version"}
LATER_OPTIONS = {"-", "-p", "--primary", "--"}
MODES = {"/W", "/R", "/w", "/r"}

# (command line, the words completed for its last word) in a folder that
# holds notes.txt, -draft.txt and sub/; {dir} is that folder. Before "--" a
# word that starts with "-" is an option, so -draft.txt is offered only
# after it. Folders are compared without the slash a shell appends.
CASES = [
    ("kovdan -", FIRST_WORD_OPTIONS),
    ("kovdan --", {"--", "--primary", "--help", "--version"}),
    ("kovdan /W -", LATER_OPTIONS),
    ("kovdan -p -", LATER_OPTIONS),
    ("kovdan /", MODES),
    ("kovdan -p /", MODES),
    ("kovdan /W ", {"notes.txt", "-draft.txt", "sub", "-"}),
    ("kovdan /r -p no", {"notes.txt"}),
    ("kovdan -- ", {"notes.txt", "-draft.txt", "sub", "-"}),
    ("kovdan -- -", {"-", "-draft.txt"}),
    ("kovdan s", {"sub"}),
    # After a mode, and where no mode matches, a leading slash is a path.
    ("kovdan /W {dir}/no", {"{dir}/notes.txt"}),
    ("kovdan {dir}/no", {"{dir}/notes.txt"}),
]

# Command lines whose last word "/" is the root folder, not a mode: given a
# mode, or after "--". The root's entries depend on the host; /tmp is one.
ROOT_LINES = ["kovdan /w /", "kovdan /R -p /", "kovdan -- /"]


def install(prefix):
    result = subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", prefix],
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, timeout=120)
    if result.returncode != 0:
        raise AssertionError(result.stdout.decode(errors="replace"))


class ZshSession:
    """An interactive zsh on a terminal of its own that completes command
    lines as a user's Tab does. zsh completes only inside its line editor, so
    a wrapper of compadd keeps the words that the completion adds, and Tab
    says when its completion is over."""

    def __init__(self, home, folder, function_folder):
        self.terminal, child_terminal = pty.openpty()
        # Rows enough that zsh lists every match without asking first.
        fcntl.ioctl(self.terminal, termios.TIOCSWINSZ, struct.pack("HHHH", 200, 200, 0, 0))
        self.process = subprocess.Popen(
            ["zsh", "-f", "-i"], stdin=child_terminal, stdout=child_terminal,
            stderr=child_terminal, cwd=folder, start_new_session=True,
            env={"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home,
                 "TERM": "dumb"})
        os.close(child_terminal)
        self.output = b""
        self.commands = 0
        self.run(f"fpath=({function_folder} $fpath); autoload -Uz compinit;"
                 f" compinit -u -d {home}/zcompdump; typeset -ga added_words")
        # Calls with -O, -A or -D only ask which words would match.
        self.run("compadd() { if (( ! ${@[(I)-[OAD]]} )); then local -a added;"
                 " builtin compadd -O added \"$@\"; added_words+=($added);"
                 " fi; builtin compadd \"$@\"; }")
        # Keys typed while a completion runs can cut it short (seen on a
        # loaded machine): the next keys wait until Tab says it is over.
        self.completions = 0
        self.run("typeset -gi completions; complete-and-say() { zle complete-word;"
                 " zle -M completed-$(( ++completions )); }; zle -N complete-and-say;"
                 " bindkey '^I' complete-and-say")

    def run(self, command):
        """Runs a command line in place of what the line holds; returns what
        it printed, once it has."""
        # Ctrl-U drops what the line holds. The marks appear in the output
        # only as the shell's result, not as the echo of what was typed.
        self.commands += 1
        self.output = b""
        self._type(f"\x15print -r -- begin-$(( {self.commands} )); {command};"
                   f" print -r -- end-$(( {self.commands} ))\n")
        end = f"end-{self.commands}\r\n".encode()
        self._read_until(end)
        begin = f"begin-{self.commands}\r\n".encode()
        return self.output[self.output.rindex(begin) + len(begin):self.output.rindex(end)]

    def completed(self, line):
        """The words a Tab after line completes."""
        self.run("added_words=()")
        self.completions += 1
        self.output = b""
        self._type(line + "\t")
        self._read_until(f"completed-{self.completions}".encode())
        printed = self.run("print -rl -- $added_words")
        return {word for word in printed.decode().split("\r\n") if word}

    def close(self):
        try:
            self._type("\x15exit\n")
            self.process.wait(timeout=TIMEOUT)
        finally:
            if self.process.poll() is None:
                self.process.kill()
                self.process.wait()
            os.close(self.terminal)

    def _type(self, text):
        os.write(self.terminal, text.encode())

    def _read_until(self, mark):
        deadline = time.monotonic() + TIMEOUT
        while mark not in self.output:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.terminal], [], [], left)[0]:
                raise AssertionError(f"zsh did not answer: {self.output[-2000:]!r}")
            self.output += os.read(self.terminal, 65536)


class CompletionTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="kovdan-completions-")
        cls.prefix = os.path.join(cls.dir, "prefix")
        try:
            install(cls.prefix)
        except AssertionError:
            shutil.rmtree(cls.dir, ignore_errors=True)
            raise
        cls.share = os.path.join(cls.prefix, "share")
        cls.folder = os.path.join(cls.dir, "work")
        os.makedirs(os.path.join(cls.folder, "sub"))
        for name in ["notes.txt", "-draft.txt"]:
            open(os.path.join(cls.folder, name), "wb").close()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def shell(self, *command, env=None):
        result = subprocess.run(list(command), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, cwd=self.folder, timeout=TIMEOUT,
                                env={"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                                     "HOME": self.folder, **(env or {})})
        self.assertEqual((result.returncode, result.stderr.decode()), (0, ""))
        return result.stdout.decode()

    def assertCompletesEveryCase(self, completed, paths_without_folders=False):
        """completed(line) gives the words a shell completes for line; with
        paths_without_folders, the words of a path lack the folders typed
        before them, as zsh adds them."""

        def as_added(word):
            if paths_without_folders and "/" in word[1:]:
                return word.rsplit("/", 1)[1]
            return word

        def normal(words):
            return {word.rstrip("/") if len(word) > 1 else word for word in words}

        for line, expected in CASES:
            line = line.format(dir=self.folder)
            with self.subTest(line=line):
                self.assertEqual(normal(completed(line)),
                                 {as_added(word.format(dir=self.folder)) for word in expected})
        for line in ROOT_LINES:
            with self.subTest(line=line):
                words = normal(completed(line))
                self.assertIn("tmp" if paths_without_folders else "/tmp", words)
                self.assertFalse(words & MODES, words)

    def test_bash_registers_a_function_that_completes_the_words(self):
        script = os.path.join(self.share, "bash-completion", "completions", "kovdan")
        registered = self.shell("bash", "--norc", "--noprofile", "-c",
                                'source "$1"; complete -p kovdan', "bash", script).split()
        self.assertEqual(registered[-1], "kovdan")
        function = registered[registered.index("-F") + 1]

        def completed(line):
            answer = self.shell(
                "bash", "--norc", "--noprofile", "-c",
                # Called as readline calls it; outside readline's completion,
                # compopt has no completion to set.
                'source "$1"; shift; compopt() { :; };'
                ' COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1));'
                f' COMP_LINE="$*"; COMP_POINT=${{#COMP_LINE}}; {function} kovdan;'
                ' printf "%s\\n" "${COMPREPLY[@]}"', "bash", script, *line.split(" "))
            return set(answer.splitlines()) - {""}

        self.assertCompletesEveryCase(completed)

    def test_bash_completion_loads_the_function_from_the_prefix(self):
        # What a Debian bash runs on the first Tab after a command once the
        # bash-completion package is installed; without it, nothing loads
        # the installed completions.
        registered = self.shell("bash", "--norc", "--noprofile", "-c",
                                'source "$1"; _completion_loader kovdan; complete -p kovdan',
                                "bash", BASH_COMPLETION, env={"XDG_DATA_DIRS": self.share})
        script = os.path.join(self.share, "bash-completion", "completions", "kovdan")
        direct = self.shell("bash", "--norc", "--noprofile", "-c",
                            'source "$1"; complete -p kovdan', "bash", script)
        self.assertEqual(registered, direct)

    def test_zsh_finds_the_function_on_its_path_and_it_completes_the_words(self):
        functions = os.path.join(self.share, "zsh", "site-functions")
        home = os.path.join(self.dir, "zsh")
        os.mkdir(home)
        session = ZshSession(home, self.folder, functions)
        self.addCleanup(session.close)
        self.assertIn(b"_kovdan", session.run("print -r -- $_comps[kovdan]"))
        self.assertCompletesEveryCase(session.completed, paths_without_folders=True)

    def test_fish_finds_the_completions_in_its_data_folders(self):
        def completed(line):
            # fish loads the completions of a command it finds on PATH.
            answer = self.shell("fish", "-c", 'complete -C "$argv[1]"', line,
                                env={"PATH": os.path.join(self.prefix, "bin") + ":"
                                     + os.environ.get("PATH", "/usr/bin:/bin"),
                                     "XDG_DATA_DIRS": self.share,
                                     "XDG_CONFIG_HOME": os.path.join(self.dir, "config")})
            return {entry.split("\t")[0] for entry in answer.splitlines()}

        self.assertCompletesEveryCase(completed)


if __name__ == "__main__":
    unittest.main()
