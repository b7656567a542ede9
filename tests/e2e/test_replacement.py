"""/W's replacement of a file, against other users of the machine and the
files that a rename would change: while it is written nobody else can read
or swap the new file, and where a rename would change what the file is
(links, ACLs, extended attributes, a sticky directory, a mount point) the
file is written in place."""

import grp
import json
import os
import stat
import subprocess
import sys
import unittest

from kovdan_e2e import CLONE_NEWNS, MS_BIND, MS_PRIVATE, MS_REC, MNT_DETACH, KovdanTestCase
from kovdan_e2e import LINUX_CALLS, cannot_write, checked, groups_of, libc, require_root
from sized_texts import MIB, sized_text

INTRUDER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "intruder.py")
# The system's own, which other users may run, unlike one in root's home.
PYTHON = "/usr/bin/python3"


class IntruderTestCase(KovdanTestCase):
    def setUp(self):
        super().setUp()
        require_root(self, "making users and running as them")
        # Other users reach the shared folders beneath.
        os.chmod(self.dir, 0o755)

    def start_intruder(self, user, *arguments):
        """The intruder's process, watching once it has said so."""
        intruder = subprocess.Popen([PYTHON, self.for_other_users(INTRUDER), *arguments],
                                    user=user.pw_uid, group=user.pw_gid,
                                    extra_groups=groups_of(user),
                                    stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                    start_new_session=True)
        self.addCleanup(intruder.wait, 30)
        self.addCleanup(intruder.stdout.close)
        self.addCleanup(lambda: intruder.stdin.closed or intruder.stdin.close())
        self.assertEqual(intruder.stdout.readline(), b"ready\n")
        return intruder

    def stop_intruder(self, intruder):
        """What the intruder did."""
        intruder.stdin.close()
        return json.loads(intruder.stdout.readline())


class WatcherTest(IntruderTestCase):
    RUNS = 50

    def test_another_user_never_reads_the_text_while_it_is_written(self):
        mallory = self.make_user("mallory")
        shared = self.path("shared")
        os.mkdir(shared, 0o755)
        secret = os.path.join(shared, "secret.txt")
        text = sized_text(4 * MIB, 7)
        self.put_clipboard(text)
        for unnamed in [True, False]:
            with self.subTest("unnamed new files" if unnamed else "named new files"):
                if not unnamed:
                    self.without_unnamed_files()
                with open(secret, "wb") as f:
                    f.write(b"old secret")
                os.chmod(secret, 0o600)
                watcher = self.start_intruder(mallory, "watch", shared)
                for _ in range(self.RUNS):
                    self.assertEqual(self.kovdan("/W", secret), (0, b"", b""))
                seen = self.stop_intruder(watcher)
                print(f"watcher, {'un' if unnamed else ''}named new files: {self.RUNS} runs, "
                      f"{seen['opened']} new files opened, {seen['refused']} refused, "
                      f"{seen['with_content']} with content", file=sys.stderr)
                self.assertEqual(seen["with_content"], 0, seen)
                self.assertEqual(seen["opened"], 0, seen)
                with open(secret, "rb") as f:
                    self.assertEqual(f.read(), text)
                self.assertEqual(stat.S_IMODE(os.stat(secret).st_mode), 0o600)
                self.assertEqual(os.listdir(shared), ["secret.txt"])


# Run as bob: waits for a line on standard input, then makes the name as
# `umask 0; echo bob > name` would, and says how that went.
PLANTER = """
import os, sys
os.umask(0)
print("ready", flush=True)
sys.stdin.readline()
try:
    with open(sys.argv[1], "w") as f:
        f.write("bob\\n")
    print("planted", flush=True)
except OSError as error:
    print(error.strerror, flush=True)
"""


class PlantedNameTest(IntruderTestCase):
    """Alice's /W of a name that does not exist, in a 1777 folder: once the
    program holds its new file, bob makes the name. His file never gets her
    text, and no run says it succeeded without her own file there."""

    RUNS = 10

    def holds_new_file(self, run, folder):
        """Whether the run has a file open in folder that has no name there
        yet, or only its hidden new one."""
        fds = f"/proc/{run.pid}/fd"
        try:
            targets = [os.readlink(os.path.join(fds, fd)) for fd in os.listdir(fds)]
        except OSError:
            return False
        return any(t.startswith(folder + "/") and (t.endswith(" (deleted)") or ".kovdan-" in t)
                   for t in targets)

    def test_name_made_by_another_user_meanwhile_is_left_to_them(self):
        alice = self.make_user("alice")
        bob = self.make_user("bob")
        shared = self.path("shared")
        os.mkdir(shared)
        os.chmod(shared, 0o1777)
        text = sized_text(40 * MIB, 9)
        source = self.write_file("alices.txt", text)
        os.chmod(source, 0o644)
        self.assertEqual(self.run_as(alice, "/R", source), (0, b"", b""))
        target = os.path.join(shared, "new.txt")
        for unnamed in [True, False]:
            outcomes = {"refused": 0, "hers": 0}
            if not unnamed:
                self.without_unnamed_files()
            for _ in range(self.RUNS):
                with self.subTest(unnamed=unnamed):
                    if os.path.lexists(target):
                        os.unlink(target)
                    planter = subprocess.Popen([PYTHON, "-c", PLANTER, target], user=bob.pw_uid,
                                               group=bob.pw_gid, stdin=subprocess.PIPE,
                                               stdout=subprocess.PIPE, start_new_session=True)
                    self.addCleanup(planter.wait, 30)
                    self.assertEqual(planter.stdout.readline(), b"ready\n")
                    run = subprocess.Popen(self.command_for_other_users("/W", target),
                                           cwd=self.dir, env=self.env_of(alice),
                                           user=alice.pw_uid, group=alice.pw_gid,
                                           stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                           stderr=subprocess.PIPE, start_new_session=True)
                    while run.poll() is None and not self.holds_new_file(run, shared):
                        pass
                    planter.stdin.write(b"go\n")
                    planter.stdin.close()
                    planted = planter.stdout.readline()
                    planter.stdout.close()
                    output, errors = run.communicate(timeout=60)
                    found = os.lstat(target)
                    with open(target, "rb") as f:
                        content = f.read()
                    if found.st_uid == bob.pw_uid:
                        self.assertEqual(planted, b"planted\n")
                        self.assertEqual(content, b"bob\n")
                        self.assertEqual((run.returncode, output, errors),
                                         (2, b"", cannot_write(target, "File exists")))
                        outcomes["refused"] += 1
                    else:
                        self.assertEqual(found.st_uid, alice.pw_uid)
                        self.assertEqual((run.returncode, output, errors), (0, b"", b""))
                        self.assertEqual(content, text)
                        outcomes["hers"] += 1
                    self.assertEqual(os.listdir(shared), ["new.txt"])
            print(f"planted names, {'un' if unnamed else ''}named new files: {self.RUNS} runs, "
                  f"{outcomes['refused']} refused with bob's file kept, {outcomes['hers']} "
                  f"written as alice's own", file=sys.stderr)
            self.assertGreater(outcomes["refused"], 0, outcomes)


class SwapTest(IntruderTestCase):
    """A member of a group-writable directory's group renames a file of her
    own, or a FIFO, over every new name that a /W of root's makes there."""

    RUNS = 30

    def setUp(self):
        super().setUp()
        self.alice = self.make_user("alice", groups=["team"])
        self.mallory = self.make_user("mallory", groups=["team"])
        self.team = grp.getgrnam("team").gr_gid
        self.shared = self.path("team")
        os.mkdir(self.shared)
        os.chown(self.shared, 0, self.team)
        os.chmod(self.shared, 0o2775)
        self.report = os.path.join(self.shared, "report.txt")
        self.her_text = self.write_file("hers.txt", b"mallory's own text\n")
        self.text = sized_text(16 * MIB, 8)
        self.put_clipboard(self.text)

    def reset_report(self):
        if os.path.lexists(self.report):
            os.unlink(self.report)
        with open(self.report, "wb") as f:
            f.write(b"alice's old report\n")
        os.chown(self.report, self.alice.pw_uid, self.team)
        os.chmod(self.report, 0o4755)

    def test_swapped_new_file_never_lands_as_the_target_owners(self):
        for kind in ["file", "fifo"]:
            with self.subTest(kind):
                swapper = self.start_intruder(self.mallory, "swap", self.shared,
                                              ".report.txt.", kind, self.her_text)
                outcomes = {"landed": 0, "refused": 0}
                for _ in range(self.RUNS):
                    self.reset_report()
                    # A FIFO opened by its name would block the run for good.
                    status, output, errors = self.kovdan("/W", self.report, timeout=30)
                    found = os.lstat(self.report)
                    if stat.S_ISREG(found.st_mode):
                        with open(self.report, "rb") as f:
                            content = f.read()
                    else:
                        content = None
                    self.assertFalse(found.st_uid == self.alice.pw_uid and
                                     content == b"mallory's own text\n", "her text as alice's")
                    if status == 0:
                        self.assertEqual((output, errors), (b"", b""))
                        self.assertEqual(content, self.text)
                        # A new file is given the mode without its set-id
                        # bits; one written in place by root keeps them.
                        mode = 0o755 if LINUX_CALLS else 0o4755
                        self.assertEqual((found.st_uid, found.st_gid, stat.S_IMODE(found.st_mode)),
                                         (self.alice.pw_uid, self.team, mode))
                        outcomes["landed"] += 1
                    else:
                        self.assertEqual((status, output, errors),
                                         (2, b"", cannot_write(self.report)))
                        self.assertNotEqual(content, self.text)
                        outcomes["refused"] += 1
                    # Hers may stay under a name she came too late for; none of root's.
                    left = [n for n in os.listdir(self.shared)
                            if os.lstat(os.path.join(self.shared, n)).st_uid == 0]
                    self.assertEqual(left, [])
                done = self.stop_intruder(swapper)
                print(f"swap of a {kind}: {self.RUNS} runs, {done['swaps']} swaps, "
                      f"{outcomes['landed']} landed, {outcomes['refused']} refused",
                      file=sys.stderr)


class KeptAsItIsTest(KovdanTestCase):
    """What a rename would change is kept: the file is written in place."""

    OTHER = 12345

    def setUp(self):
        super().setUp()
        self.put_clipboard(b"new text")

    def test_hard_link_shares_the_new_text(self):
        path = self.write_file("a.txt", b"old content, longer than the new")
        os.link(path, self.path("b.txt"))
        self.assertEqual(self.kovdan("/W", "a.txt"), (0, b"", b""))
        self.assertEqual(self.read_file("b.txt"), b"new text")
        self.assertEqual(os.stat(path).st_ino, os.stat(self.path("b.txt")).st_ino)
        self.assertEqual(sorted(os.listdir(self.dir)), ["a.txt", "b.txt", "run"])

    def test_access_control_list_and_mode_are_kept(self):
        path = self.write_file("shared.txt", b"old", mode=0o640)
        subprocess.run(["setfacl", "-m", f"u:{self.OTHER}:rw", path], check=True)
        before = subprocess.run(["getfacl", "-cn", path], check=True, capture_output=True).stdout
        inode = os.stat(path).st_ino
        self.assertEqual(self.kovdan("/W", "shared.txt"), (0, b"", b""))
        self.assertEqual(self.read_file("shared.txt"), b"new text")
        after = subprocess.run(["getfacl", "-cn", path], check=True, capture_output=True).stdout
        self.assertEqual(after, before)
        self.assertIn(f"user:{self.OTHER}:rw-".encode(), after)
        self.assertEqual(os.stat(path).st_ino, inode)

    def test_extended_attributes_are_kept(self):
        path = self.write_file("noted.txt", b"old")
        subprocess.run(["setfattr", "-n", "user.note", "-v", "keep me", path], check=True)
        self.assertEqual(self.kovdan("/W", "noted.txt"), (0, b"", b""))
        self.assertEqual(self.read_file("noted.txt"), b"new text")
        self.assertEqual(os.getxattr(path, "user.note"), b"keep me")
        self.assertEqual(sorted(os.listdir(self.dir)), ["noted.txt", "run"])

    def test_file_of_another_user_in_a_sticky_directory(self):
        require_root(self, "running as another user")
        os.chmod(self.dir, 0o755)
        bob = self.make_user("bob")
        sticky = self.path("sticky")
        os.mkdir(sticky)
        os.chmod(sticky, 0o1777)
        path = os.path.join(sticky, "theirs.txt")
        with open(path, "wb") as f:
            f.write(b"old content")
        os.chmod(path, 0o666)
        os.chown(path, self.OTHER, self.OTHER)
        source = os.path.join(sticky, "bobs-source.txt")
        with open(source, "wb") as f:
            f.write(b"bob's text")
        self.assertEqual(self.run_as(bob, "/R", source), (0, b"", b""))
        os.unlink(source)
        self.assertEqual(self.run_as(bob, "/W", path), (0, b"", b""))
        with open(path, "rb") as f:
            self.assertEqual(f.read(), b"bob's text")
        found = os.stat(path)
        self.assertEqual((found.st_uid, stat.S_IMODE(found.st_mode)), (self.OTHER, 0o666))
        self.assertEqual(os.listdir(sticky), ["theirs.txt"])

    def test_file_that_is_a_mount_point(self):
        require_root(self, "mounting")
        source = self.write_file("source.txt", b"old content of the mounted file")
        target = self.write_file("target.txt", b"")
        checked(libc.unshare(CLONE_NEWNS))
        checked(libc.mount(None, b"/", None, MS_REC | MS_PRIVATE, None))
        checked(libc.mount(source.encode(), target.encode(), None, MS_BIND, None))
        self.addCleanup(lambda: checked(libc.umount2(target.encode(), MNT_DETACH)))
        self.assertEqual(self.kovdan("/W", "target.txt"), (0, b"", b""))
        self.assertEqual(self.read_file("source.txt"), b"new text")
        self.assertEqual(sorted(os.listdir(self.dir)), ["run", "source.txt", "target.txt"])


if __name__ == "__main__":
    unittest.main()
