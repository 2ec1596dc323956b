#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the Debian changelog of a package, compressed as Debian policy asks (gzip -9n), from
CHANGELOG.md: one entry per version, each item of the version a '*' item; or prints the
newest version's date as seconds since 1970, the time stamp of a reproducible build.

    changelog.py CHANGELOG.md SOURCE "NAME <ADDRESS>" OUT.gz
    changelog.py --epoch CHANGELOG.md
"""

from __future__ import annotations

import datetime
import gzip
import re
import sys
import textwrap
from dataclasses import dataclass, field
from typing import List

HEADING = re.compile(r"^## (?P<version>\S+) \((?P<date>\d{4}-\d{2}-\d{2})\)$")
WIDTH = 79  # lintian's limit is 80 characters


@dataclass
class Version:
    version: str
    date: datetime.date
    items: List[str] = field(default_factory=list)


def parse(text: str) -> List[Version]:
    """The versions of the Markdown changelog, newest first as written; each item is a
    bullet or a paragraph, its lines joined."""
    versions: List[Version] = []
    lines: List[str] = []

    def close_item() -> None:
        if lines and versions:
            versions[-1].items.append(" ".join(lines))
        lines.clear()

    for raw in text.splitlines():
        line = raw.strip()
        heading = HEADING.match(line)
        if heading:
            close_item()
            date = datetime.date.fromisoformat(heading["date"])
            versions.append(Version(heading["version"], date))
        elif line.startswith("#"):
            close_item()
        elif not line:
            close_item()
        elif line.startswith("- "):
            close_item()
            lines.append(line[2:])
        else:
            lines.append(line)
    close_item()
    if not versions:
        raise SystemExit("changelog.py: no '## VERSION (YYYY-MM-DD)' heading in the changelog")
    return versions


def debian_entry(version: Version, source: str, maintainer: str) -> str:
    items = [textwrap.fill(item.replace("`", ""), WIDTH, initial_indent="  * ",
                           subsequent_indent="    ") for item in version.items]
    stamp = datetime.datetime.fromtimestamp(release_epoch(version), datetime.timezone.utc)
    return (f"{source} ({version.version}) unstable; urgency=medium\n\n" + "\n".join(items) +
            f"\n\n -- {maintainer}  {stamp.strftime('%a, %d %b %Y %H:%M:%S %z')}\n")


def release_epoch(version: Version) -> int:
    midnight = datetime.datetime.combine(version.date, datetime.time(), datetime.timezone.utc)
    return int(midnight.timestamp())


def main(arguments: List[str]) -> None:
    if len(arguments) == 2 and arguments[0] == "--epoch":
        with open(arguments[1], encoding="utf-8") as file:
            print(release_epoch(parse(file.read())[0]))
        return
    if len(arguments) != 4:
        raise SystemExit(__doc__)
    markdown, source, maintainer, out = arguments
    with open(markdown, encoding="utf-8") as file:
        versions = parse(file.read())
    text = "\n".join(debian_entry(v, source, maintainer) for v in versions)
    # No name and no time stamp in the gzip header, so that the file is the same every build.
    with open(out, "wb") as raw, gzip.GzipFile("", "wb", 9, raw, mtime=0) as packed:
        packed.write(text.encode("utf-8"))


if __name__ == "__main__":
    main(sys.argv[1:])
