#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""kqbmp end to end, as a user runs it: packs the samples and reads every page back, checks
info --json, every error's sentence and status, nothing half-written, and the progress bar.

    kqbmp_cli_test.py KQBMP SAMPLES_DIR [unittest arguments]
"""
import json
import os
import shlex
import shutil
import sys
import subprocess
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from kqtest import Kqbmp  # noqa: E402

KQBMP = Kqbmp("kqbmp")
SAMPLES = Path()
PAGES = ("page-text-1bit.bmp", "page-grey-rle8.bmp", "page-colour-24bit.bmp")


def summary(*args: object) -> str:
    """What kqbmp read prints of a page, without the page's number."""
    return KQBMP("read", *args).stdout.split(":", 1)[1]


class Cli(unittest.TestCase):
    def setUp(self) -> None:
        self._dir = tempfile.TemporaryDirectory()
        self.work = Path(self._dir.name)
        self.pages = [SAMPLES / name for name in PAGES]

    def tearDown(self) -> None:
        self._dir.cleanup()

    def packed(self, *options: str) -> Path:
        out = self.work / "packed.kq"
        KQBMP("pack", *options, "-o", out, *self.pages)
        return out

    def assertFails(self, status: int, text: str, *args: object) -> None:
        said = KQBMP(*args, status=status).stderr
        self.assertIn(text, said, args)

    def test_help_usage_and_version(self) -> None:
        KQBMP("--help")
        for command in ("info", "check", "read", "extract", "pack"):
            self.assertIn(f"kqbmp {command}", KQBMP(command, "--help").stdout)
        self.assertFails(2, "unknown command", "frobnicate")
        self.assertRegex(KQBMP("--version").stdout, r"(?m)^library: kqbitmapio [0-9]")
        self.assertFails(2, "unknown option --bogus", "info", "--bogus", "x")

    def test_every_packed_page_reads_as_its_source(self) -> None:
        for mark in ((), ("--mark1",)):
            container = self.packed(*mark)
            for number, page in enumerate(self.pages, 1):
                with self.subTest(mark=mark, page=number):
                    want = summary(page)
                    self.assertTrue(want.strip())
                    self.assertEqual(summary(container, "-p", number), want)

    def test_info_json_says_what_the_query_says(self) -> None:
        container = self.packed("--mark1")
        files = json.loads(KQBMP("info", "--pages", "--json", container, self.pages[1]).stdout)
        self.assertEqual((files[0]["kind"], files[0]["pageCount"]), ("container-mark1", 3))
        self.assertEqual([p["bitCount"] for p in files[0]["pages"]], [1, 8, 24])
        self.assertEqual((files[0]["pages"][0]["width"], files[0]["pages"][0]["xDpi"]),
                         (640, 300))
        self.assertEqual((files[1]["kind"], files[1]["pages"][0]["height"]), ("bmp", 96))

    def test_extract_writes_pictures_that_read_back(self) -> None:
        container = self.packed()
        KQBMP("extract", container, "-o", self.work / "pictures", "--quiet")
        for number in (1, 2, 3):
            KQBMP("info", self.work / "pictures" / f"page-00{number}.bmp")
        KQBMP("read", container, "-p", 1, "-o", self.work / "page.pbm")
        self.assertEqual((self.work / "page.pbm").read_bytes()[:2], b"P4")

    def test_every_error_has_its_sentence_code_and_status(self) -> None:
        container = self.packed()
        cut = self.work / "cut.bmp"
        cut.write_bytes(self.pages[2].read_bytes()[:54])  # ends where its pixels begin
        cases = [
            (1, "(RC_OPEN_FAILED 104)", "read", self.work / "missing.bmp"),
            (1, "(RC_OPEN_FAILED 104)", "info", self.work),
            (1, "neither a BMP file nor a page container (RC_BAD_FORMAT 201)", "info",
             SAMPLES / "not-an-image.txt"),
            (1, "page 9 not found", "read", container, "-p", 9),
            (1, "(RC_READ_FAILED 105)", "read", container, "-p", 9),
            (1, "(RC_UNSUPPORTED 202)", "read", self.pages[2], "--mode", "bilevel"),
            (1, "(RC_BAD_FORMAT 201)", "read", self.pages[0], "--mode", "dib"),
            (1, "cut short or damaged (RC_READ_FAILED 105)", "read", cut),
            (1, "cannot pack", "pack", "-o", self.work / "bad.kq", SAMPLES / "not-an-image.txt"),
            (1, "cannot write", "read", self.pages[2], "-o", self.work / "no/such/folder/x.bmp"),
            (2, "--mode takes dib, bilevel or auto, not colour", "read", self.pages[2], "--mode",
             "colour"),
        ]
        for status, text, *args in cases:
            with self.subTest(args=args):
                self.assertFails(status, text, *args)
        self.assertFalse((self.work / "bad.kq").exists(), "a failed pack left its output")
        if os.getuid() != 0:
            locked = self.work / "locked.bmp"
            shutil.copy(self.pages[0], locked)
            locked.chmod(0)
            self.assertFails(1, "(RC_OPEN_FAILED 104)", "read", locked)
        self.assertEqual([p for p in self.work.iterdir() if p.name.endswith(".part")], [],
                         "a temporary output was left behind")

    def test_a_failed_pack_leaves_nothing_and_keeps_what_was_there(self) -> None:
        # Pages already made when a later source fails were written out as they came: none is
        # left, and an output that was there stays as it was.
        container = self.packed()
        bad = self.work / "bad.kq"
        self.assertFails(1, "cannot pack", "pack", "-o", bad, *self.pages,
                         SAMPLES / "not-an-image.txt")
        self.assertFalse(bad.exists(), "a pack that failed after its first pages left its output")
        kept = self.work / "kept.kq"
        shutil.copy(container, kept)
        self.assertFails(1, "cannot pack", "pack", "-o", kept, *self.pages,
                         SAMPLES / "not-an-image.txt")
        self.assertEqual(kept.read_bytes(), container.read_bytes(),
                         "a failed pack changed the output it would replace")

    def test_threads_give_the_files_text_and_status_of_one(self) -> None:
        # The container has a page the library refuses (2 bits a pixel) and one cut short
        # inside its run-length data.
        container = self.packed()
        two_bit = bytearray(self.pages[0].read_bytes())
        two_bit[28] = 2
        (self.work / "two-bit.bmp").write_bytes(two_bit)
        mark = b"Tessalinko\0"
        mixed = self.work / "mixed.kq"
        mixed.write_bytes(container.read_bytes() + mark + bytes(two_bit) + mark +
                          self.pages[1].read_bytes()[:300])
        runs = {}
        for jobs in (1, 2, 7):
            folder = self.work / f"jobs-{jobs}"
            done = KQBMP("extract", mixed, "-o", folder, "-j", jobs, "--format", "png",
                         status=None)
            files = {p.name: p.read_bytes() for p in sorted(folder.iterdir())}
            runs[jobs] = (done.returncode, done.stdout.replace(str(folder), "DIR"),
                          done.stderr, files)
        self.assertRegex(runs[1][2], r"page 4 .*RC_BAD_FORMAT")
        self.assertIn("RC_READ_FAILED", runs[1][2])
        for jobs in (2, 7):
            self.assertEqual(runs[jobs], runs[1], f"extract -j {jobs} differs from -j 1")
        packs = {}
        for jobs in (1, 5):
            good = self.work / f"jobs-{jobs}.kq"
            first = KQBMP("pack", "-o", good, "-j", jobs, *self.pages, *self.pages,
                          self.work / "jobs-1" / "page-001.png", status=None)
            failed = KQBMP("pack", "-o", self.work / f"bad-{jobs}.kq", "-j", jobs, *self.pages,
                           self.work / "two-bit.bmp", *self.pages, SAMPLES / "not-an-image.txt",
                           status=None)
            packs[jobs] = (good.read_bytes(), first.returncode, first.stderr,
                           failed.returncode, failed.stderr)
        self.assertEqual(packs[5], packs[1], "pack -j 5 differs from -j 1")
        self.assertIn("cannot pack", packs[1][4])
        self.assertFails(2, "-j takes a number of threads", "extract", mixed, "-o",
                         self.work / "jobs", "-j", 0)

    @unittest.skipUnless(shutil.which("script"), "script(1) makes the terminal")
    def test_the_progress_bar_shows_on_a_terminal_only(self) -> None:
        def on_a_terminal(*options: str) -> str:
            command = shlex.join([*KQBMP.command, "read", str(self.pages[0]), "-o",
                                  str(self.work / "tty.bmp"), *options])
            return subprocess.run(["script", "-qec", command, "/dev/null"],
                                  capture_output=True, text=True).stdout
        self.assertIn("100%", on_a_terminal())
        self.assertNotIn("%", on_a_terminal("--quiet"))
        self.assertEqual(KQBMP("read", self.pages[0], "-o", self.work / "notty.bmp").stderr, "",
                         "progress on stderr that is not a terminal")


if __name__ == "__main__":
    KQBMP = Kqbmp(sys.argv.pop(1))
    SAMPLES = Path(sys.argv.pop(1))
    unittest.main()
