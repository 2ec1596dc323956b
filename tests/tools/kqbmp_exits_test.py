#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""How kqbmp ends and what it leaves: no temporary file outlives it (signals, a closed pipe),
standard output that does not take the text is a failure, outputs are written under any name
the file system takes and never through a stranger's link in a sticky folder, and every
argument it refuses is named with what it accepts. Messages name what the user gave.

    kqbmp_exits_test.py KQBMP SAMPLES [unittest arguments]
"""
import os
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path
from typing import Dict, List, Optional

KQBMP = ""
SAMPLES = Path()


def run(*args: object, status: Optional[int] = 0, stdin: bytes = b"",
        env: Optional[Dict[str, str]] = None) -> subprocess.CompletedProcess:
    done = subprocess.run([KQBMP, *map(str, args)], input=stdin, capture_output=True, env=env)
    if status is not None and done.returncode != status:
        raise AssertionError(f"kqbmp {' '.join(map(str, args))} exited {done.returncode}, "
                             f"not {status}: {done.stderr!r}")
    return done


def page_bytes() -> bytes:
    return (SAMPLES / "page-colour-24bit.bmp").read_bytes()


class TemporaryFolderTest(unittest.TestCase):
    """Each test gives kqbmp a temporary folder of its own, to see what it leaves there."""

    def setUp(self) -> None:
        self.work = Path(tempfile.mkdtemp())
        self.temporary = self.work / "tmp"
        self.temporary.mkdir()
        self.env = {**os.environ, "TMPDIR": str(self.temporary)}

    def tearDown(self) -> None:
        subprocess.run(["rm", "-rf", str(self.work)], check=False)

    def left_behind(self) -> List[str]:
        return sorted(p.name for p in self.temporary.iterdir())


class SignalTest(TemporaryFolderTest):
    def started_copy(self, *args: str) -> subprocess.Popen:
        """kqbmp reading standard input, stopped while its copy of it is being written."""
        tool = subprocess.Popen([KQBMP, *args], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, env=self.env)
        tool.stdin.write(page_bytes()[:4096])
        tool.stdin.flush()
        deadline = time.monotonic() + 10
        while not self.left_behind() and time.monotonic() < deadline:
            time.sleep(0.01)
        self.assertTrue(self.left_behind(), "kqbmp made no copy of standard input")
        return tool

    def test_a_signal_removes_the_copy_of_standard_input(self) -> None:
        for sent in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=sent.name):
                tool = self.started_copy("pack", "-o", str(self.work / "x.kq"), "-")
                tool.send_signal(sent)
                tool.stdin.close()
                self.assertEqual(tool.wait(10), -sent)
                self.assertEqual(self.left_behind(), [])
                self.assertFalse((self.work / "x.kq").exists())

    def test_a_closed_pipe_removes_the_copy_of_standard_input(self) -> None:
        reader, writer = os.pipe()
        os.close(reader)  # nobody reads what kqbmp writes: its first write raises SIGPIPE
        tool = subprocess.Popen([KQBMP, "read", "-", "-o", "-"], stdin=subprocess.PIPE,
                                stdout=writer, stderr=subprocess.DEVNULL, env=self.env)
        os.close(writer)
        tool.communicate(page_bytes(), timeout=20)
        self.assertEqual(tool.returncode, -signal.SIGPIPE)
        self.assertEqual(self.left_behind(), [])


class StandardOutputTest(unittest.TestCase):
    def test_text_that_does_not_reach_standard_output_fails(self) -> None:
        for args in (["--version"], ["--help"], ["read", "--help"], ["info", str(SAMPLES /
                                                                            "pages.kq")]):
            with self.subTest(args=args), open("/dev/full", "wb") as full:
                done = subprocess.run([KQBMP, *args], stdout=full, stderr=subprocess.PIPE)
                self.assertEqual(done.returncode, 1)
                self.assertIn(b"cannot write to standard output: No space left on device",
                              done.stderr)


class OutputNameTest(TemporaryFolderTest):
    def test_every_name_the_file_system_takes_is_written(self) -> None:
        for length in (240, 244, 250, 255):
            with self.subTest(length=length):
                name = self.work / ("p" * (length - 4) + ".bmp")
                run("read", SAMPLES / "page-colour-24bit.bmp", "-o", name)
                self.assertEqual(name.read_bytes()[:2], b"BM")
                self.assertEqual(sorted(p.name for p in self.work.iterdir()),
                                 sorted([name.name, "tmp"]))
                name.unlink()

    @unittest.skipUnless(hasattr(os, "geteuid") and os.geteuid() == 0,
                         "a link of another user's can be planted only by root")
    def test_a_strangers_link_in_a_sticky_folder_is_not_followed(self) -> None:
        shared = self.work / "shared"
        shared.mkdir()
        shared.chmod(0o1777)
        victim = self.work / "victim.bmp"
        victim.write_bytes(b"root's own file")
        link = shared / "out.bmp"
        link.symlink_to(victim)
        os.lchown(link, 65534, 65534)  # nobody's link, in root's sticky folder
        done = run("read", SAMPLES / "page-colour-24bit.bmp", "-o", link, status=1)
        self.assertIn(b"symbolic link in a sticky, world-writable folder", done.stderr)
        self.assertEqual(victim.read_bytes(), b"root's own file")
        # The caller's own link there is followed, and stays a link.
        os.lchown(link, 0, 0)
        run("read", SAMPLES / "page-colour-24bit.bmp", "-o", link)
        self.assertTrue(link.is_symlink())
        self.assertEqual(victim.read_bytes()[:2], b"BM")


class NamesTest(TemporaryFolderTest):
    def test_messages_name_standard_input_not_its_copy(self) -> None:
        not_an_image = b"this is not a picture\n" * 4
        done = run("info", "-", stdin=not_an_image, status=1, env=self.env)
        self.assertIn(b"kqbmp: standard input is neither a BMP file", done.stderr)
        done = run("check", "--json", "-", stdin=not_an_image, status=1, env=self.env)
        self.assertIn(b'"path": "standard input"', done.stdout)
        done = run("pack", "-o", self.work / "x.kq", "-", stdin=not_an_image, status=1,
                   env=self.env)
        self.assertIn(b"cannot pack standard input: it is not an image", done.stderr)
        self.assertNotIn(b"kqbmp-standard-input", done.stderr + done.stdout)
        self.assertEqual(self.left_behind(), [])

    def test_standard_input_given_twice_is_refused(self) -> None:
        done = run("pack", "-o", self.work / "x.kq", "-", "-", stdin=page_bytes(), status=2,
                   env=self.env)
        self.assertIn(b"standard input (\"-\") is given twice", done.stderr)
        self.assertFalse((self.work / "x.kq").exists())


class ArgumentsTest(unittest.TestCase):
    def test_each_refused_argument_is_named_with_what_it_accepts(self) -> None:
        page = SAMPLES / "page-colour-24bit.bmp"
        cases = [
            (["read", page, "-p", "0"], "--page (-p) takes a page from 1 to 65535, not 0"),
            (["read", page, "-p", "abc"], "--page (-p) takes a page from 1 to 65535, not abc"),
            (["read", page, "-p", "65536"], "takes a page from 1 to 65535, not 65536"),
            (["read", page, "--mode", "xyz"], "--mode takes dib, bilevel or auto, not xyz"),
            (["read", page, page], f"read takes one FILE; it was given 2: {page}, {page}"),
            (["read"], "read takes one FILE; it was given 0"),
            (["read", page, "-p"], "-p needs a value: a page from 1 to 65535"),
            (["read", page, "--mode"], "--mode needs a value: dib, bilevel or auto"),
            (["read", page, "-o"], "-o needs a value: the file to write"),
            (["extract", page, "-o"], "-o needs a value: the folder to write the pages into"),
            (["extract", page, "-o", "x", "--format"], "--format needs a value: bmp"),
            (["extract", page], "extract needs -o DIR"),
            (["pack", page, "-o"], "-o needs a value: the container to write"),
            (["pack", "-o", "x.kq", page, "--depth"], "--depth needs a value: 4 or 8"),
            (["pack", "-o", "x.kq", page, "--depth", "2"], "--depth takes 4 or 8, not 2"),
            (["pack", page], "pack needs -o OUT, the container to write"),
        ]
        for args, said in cases:
            with self.subTest(args=args):
                done = run(*args, status=2)
                self.assertIn(said, done.stderr.decode())


if __name__ == "__main__":
    KQBMP, SAMPLES = sys.argv[1], Path(sys.argv[2])
    unittest.main(argv=[sys.argv[0], *sys.argv[3:]])
