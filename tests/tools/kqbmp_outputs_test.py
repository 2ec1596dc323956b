#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""kqbmp's inputs and outputs as the system sees them: standard output whose writes fail,
outputs over symbolic links and files with their own permissions, a temporary name another
program set a trap on, standard input and pipes, the page-count limit, and memory that runs
out.

    kqbmp_outputs_test.py KQBMP SAMPLES_DIR [unittest arguments]
"""
import os
import resource
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path
from typing import List

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from kqtest import Kqbmp, png_file, tiff_file  # noqa: E402

KQBMP = Kqbmp("kqbmp")
SAMPLES = Path()
FULL = "cannot write to standard output: No space left on device"


class Outputs(unittest.TestCase):
    def setUp(self) -> None:
        self._dir = tempfile.TemporaryDirectory()
        self.work = Path(self._dir.name)
        (self.work / "tmp").mkdir()
        # Copies of standard input go to TMPDIR; an output named - that is not standard
        # output lands in the working folder.
        self.env = dict(os.environ, TMPDIR=str(self.work / "tmp"))
        self.pages = SAMPLES / "pages.kq"

    def tearDown(self) -> None:
        self._dir.cleanup()

    def run_kqbmp(self, *args: object, status: int = 0, stdout=subprocess.PIPE,
                  stdin=None) -> subprocess.CompletedProcess:
        done = subprocess.run([*KQBMP.command, *map(str, args)], stdout=stdout,
                              stderr=subprocess.PIPE, stdin=stdin, env=self.env, cwd=self.work)
        self.assertEqual(done.returncode, status, f"{args}: {done.stderr[:300]!r}")
        return done

    def assertSays(self, text: str, done: subprocess.CompletedProcess) -> None:
        self.assertIn(text, done.stderr.decode("utf-8", "replace"))

    def test_standard_output_that_takes_nothing_fails_every_command_that_prints(self) -> None:
        with open("/dev/full", "wb") as full:
            for args in (("info", self.pages), ("info", "--json", "--pages", self.pages),
                         ("read", self.pages, "-p", 2)):
                with self.subTest(args=args):
                    self.assertSays(FULL, self.run_kqbmp(*args, status=1, stdout=full))
            for args in (("pack", "-o", "-", SAMPLES / "page-text-1bit.bmp"),
                         ("read", self.pages, "-o", "-")):
                with self.subTest(args=args):
                    self.assertSays("cannot write -: No space left on device",
                                    self.run_kqbmp(*args, status=1, stdout=full))

    def test_outputs_over_links_and_files_keep_them(self) -> None:
        # The file a link points at is replaced, the link stays, and so do the permissions
        # of the file replaced.
        target, link = self.work / "target.bmp", self.work / "link.bmp"
        target.write_text("old\n")
        target.chmod(0o600)
        link.symlink_to("target.bmp")
        self.run_kqbmp("read", self.pages, "-p", 3, "-o", link)
        self.assertTrue(link.is_symlink(), "the link became a file")
        self.assertEqual(target.read_bytes()[:2], b"BM")
        self.assertEqual(target.stat().st_mode & 0o777, 0o600)
        previous = os.umask(0o022)
        try:
            new = self.work / "new.bmp"
            self.run_kqbmp("read", self.pages, "-o", new)
            self.assertEqual(new.stat().st_mode & 0o777, 0o644)
            new.chmod(0o640)
            self.run_kqbmp("read", self.pages, "-p", 2, "-o", new)
            self.assertEqual(new.stat().st_mode & 0o777, 0o640)
        finally:
            os.umask(previous)

    def test_a_trap_at_the_old_temporary_name_is_left_alone(self) -> None:
        victim = self.work / "victim"
        victim.write_text("precious\n")
        (self.work / "out.bmp.part").symlink_to("victim")
        out = self.work / "out.bmp"
        self.run_kqbmp("read", self.pages, "-o", out)
        self.assertEqual(victim.read_text(), "precious\n",
                         "the temporary followed a link into another file")
        self.assertTrue(out.is_file() and not out.is_symlink())
        self.assertEqual([p.name for p in self.work.iterdir()
                          if p.name.endswith(".part") and p.name != "out.bmp.part"], [])

    def test_standard_input_and_pipes_are_read_through_a_copy_removed_after(self) -> None:
        def info_after_the_first_line(*args: object, stdin=None) -> List[bytes]:
            return self.run_kqbmp("info", *args, stdin=stdin).stdout.splitlines()[1:]
        want = info_after_the_first_line(self.pages)
        with open(self.pages, "rb") as stream:
            self.assertEqual(info_after_the_first_line("-", stdin=stream), want)
        for name in ("-", "/dev/stdin"):
            with self.subTest(name=name):
                piped = subprocess.Popen(["cat", str(self.pages)], stdout=subprocess.PIPE)
                self.assertEqual(info_after_the_first_line(name, stdin=piped.stdout), want)
                piped.stdout.close()
                piped.wait()
        packed = self.run_kqbmp("pack", "-o", "-", SAMPLES / "page-text-1bit.bmp",
                                SAMPLES / "page-colour-24bit.bmp").stdout
        self.assertIn(b", 2 pages", subprocess.run(
            [*KQBMP.command, "info", "-"], input=packed, capture_output=True).stdout)
        with open(SAMPLES / "page-grey-rle8.bmp", "rb") as stream:
            self.run_kqbmp("pack", "-o", self.work / "piped.kq", "-", stdin=stream)
        with open(self.pages, "rb") as stream:
            self.run_kqbmp("read", "-", "-p", 2, "-o", self.work / "piped.bmp", stdin=stream)
        self.assertEqual(list((self.work / "tmp").iterdir()), [],
                         "copies of standard input were left")
        self.assertSays("standard output cannot hold them apart",
                        self.run_kqbmp("extract", self.pages, "-o", "-", status=2))

    def test_a_container_holds_at_most_65535_pages(self) -> None:
        # More sources are refused before anything is written.
        (self.work / "dot.pbm").write_bytes(b"P1\n1 1\n1\n")
        many = ["dot.pbm"] * 65536
        self.assertSays("at most 65535 pages",
                        self.run_kqbmp("pack", "-o", "many.kq", *many, status=1))
        self.assertFalse((self.work / "many.kq").exists())
        # Pages, not sources, are counted: 65534 sources and a TIFF of two pages are too many.
        if "TIFF" in KQBMP("--version").stdout:
            # Two 1 x 1 bilevel pages, uncompressed.
            page = ({256: 1, 257: 1, 258: 1, 259: 1, 262: 0, 278: 1}, b"\x80")
            (self.work / "two.tif").write_bytes(tiff_file([page, page]))
            packed = self.run_kqbmp("pack", "-o", "-", "two.tif").stdout
            first = subprocess.run([*KQBMP.command, "info", "-"], input=packed,
                                   capture_output=True).stdout.splitlines()[0]
            self.assertIn(b", 2 pages", first)
            self.assertSays("bring the count to 65536",
                            self.run_kqbmp("pack", "-o", "most.kq", *many[2:], "two.tif",
                                           status=1))
            self.assertFalse((self.work / "most.kq").exists())
        self.run_kqbmp("pack", "-o", "most.kq", *many[1:])

    def test_memory_that_runs_out_is_a_sentence_and_status_1(self) -> None:
        if b"__asan_init" in Path(KQBMP.command[-1]).read_bytes():
            self.skipTest("AddressSanitizer reserves its shadow beyond any address-space limit")
        # A white 6000 x 6000 RGB PNG of 120 KB needs some 200 MB.
        side = 6000
        big = self.work / "big.png"
        big.write_bytes(png_file(side, side, 8, 2, (b"\0" + b"\xff" * (3 * side)) * side))

        def limited() -> None:
            resource.setrlimit(resource.RLIMIT_AS, (250000 * 1024, 250000 * 1024))
        done = subprocess.run([*KQBMP.command, "pack", "-o", str(self.work / "big.kq"), str(big)],
                              capture_output=True, preexec_fn=limited)
        self.assertEqual(done.returncode, 1, done.stderr[:300])
        self.assertIn(b"not enough memory", done.stderr)


if __name__ == "__main__":
    KQBMP = Kqbmp(os.path.realpath(sys.argv.pop(1)))
    SAMPLES = Path(os.path.realpath(sys.argv.pop(1)))
    unittest.main()
