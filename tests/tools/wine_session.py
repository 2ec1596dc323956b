# SPDX-License-Identifier: MIT
"""One wine session for a test run of kqbmp.exe.

Each start of a Windows program under wine costs about a second when no wine server is running
(the server and wine's own services start with it), and a fraction of one while a program is
running. A `cmd.exe` that reads commands from a pipe keeps the server up for the run; closing
the pipe ends it, and the server then ends its services in its own time.

The session is up only once cmd.exe has answered: the services that wine starts keep the
output of the program that started them open, and must not hold a test's captured output.
"""
import subprocess
from typing import Optional


class WineSession:
    def __init__(self, wine: str) -> None:
        self.wine = wine
        self.keeper: Optional[subprocess.Popen] = None

    def __enter__(self) -> "WineSession":
        self.keeper = subprocess.Popen([self.wine, "cmd.exe", "/q"], stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        assert self.keeper.stdin is not None and self.keeper.stdout is not None
        self.keeper.stdin.write(b"echo session-up\r\n")
        self.keeper.stdin.flush()
        for line in self.keeper.stdout:
            if b"session-up" in line and not line.startswith(b"echo"):
                break
        return self

    def __exit__(self, *_: object) -> None:
        assert self.keeper is not None and self.keeper.stdin is not None
        self.keeper.stdin.close()
        try:
            self.keeper.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.keeper.kill()
            self.keeper.wait()
