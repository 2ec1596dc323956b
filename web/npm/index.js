// SPDX-License-Identifier: MIT
// kqbitmapio in JavaScript: the library itself, compiled to WebAssembly, reading pages from
// bytes. The checks before a read and the sentences of failures are the Python package's
// (_reading.py, errors.py), kept in step with it; the mode "auto" asks for and the view of a
// page are the findings library's, as they are Python's.

import { RC_BAD_FORMAT, RC_OPEN_FAILED, RC_READ_FAILED, queryError, readError } from "./errors.js";
import { autoReadMode, kindName, load, query, readPage, survey, withFile } from "./library.js";
import { LayoutError, pageLayout } from "./page_layout.js";
import { rgbaOf } from "./rgba.js";

export { KqError } from "./errors.js";

const MODES = ["auto", "bilevel", "dib"];
const MODE_BILEVEL = 0;
const MODE_DIB = 1;
const DEFAULT_NAME = "the file";

/** Loads the WebAssembly module; call it once before the others. */
export async function init(options = {}) {
  await load(options);
}

/** What the information query tells of page 1 and the file:
 * {kind, pages, width, height, depth, xDpi, yDpi}. Throws KqError on failure. */
export function info(bytes, { name = DEFAULT_NAME } = {}) {
  return withFile(bytes, (path) => {
    const facts = query(path);
    if (facts.code !== 0) throw queryError(name, facts.code);
    // The query has told that the file is a plain BMP file or a page container; its first two
    // bytes tell which.
    const first = new Uint8Array(bytes instanceof ArrayBuffer ? bytes : bytes.buffer,
                                 bytes.byteOffset ?? 0, 2);
    const kind = first[0] === 0x42 && first[1] === 0x4d ? "bmp" : "container";
    return { kind, pages: facts.pageCount, width: facts.width, height: facts.height,
             depth: facts.bitCount, xDpi: facts.xRes, yDpi: facts.yRes };
  });
}

function modeValue(path, page, mode) {
  if (mode === "dib") return MODE_DIB;
  if (mode === "bilevel") return MODE_BILEVEL;
  const facts = page === 1 ? query(path) : null;
  const queried = facts !== null && facts.code === 0;
  return autoReadMode(page, queried, queried ? facts.bitCount : 0);
}

function checkArguments(page, mode) {
  if (!MODES.includes(mode)) {
    throw new RangeError(`mode is one of ${MODES.join(", ")}, not ${JSON.stringify(mode)}`);
  }
  if (!Number.isInteger(page) || page < 1 || page > 0xffff) {
    throw new RangeError(`page is a whole number from 1 to 65535, not ${page}`);
  }
}

function palette(layout) {
  if (layout.palette === null) return null;
  const table = layout.palette;
  const entries = [];
  for (let at = 0; at + 3 < table.length; at += 4) {
    entries.push([table[at + 2], table[at + 1], table[at]]);
  }
  return entries;
}

function pageOf(raw, layout, findings) {
  const rowsEnd = layout.offset + layout.height * layout.stride;
  return {
    form: layout.form, page: raw.page, width: layout.width, height: layout.height,
    depth: layout.depth, xDpi: raw.xRes, yDpi: raw.yRes, findings,
    palette: palette(layout),
    rows: layout.block.subarray(layout.offset, rowsEnd),
    stride: layout.stride,
    topRowFirst: layout.topRowFirst,
    dib: layout.form === "dib" ? raw.bytes : null,
    rgba: () => rgbaOf(layout),
  };
}

/** Reads one page (1 for the first) as the exports do. `mode` "auto" reads a 1-bit page into
 * the bilevel form and any other depth into a packed DIB; "bilevel" and "dib" ask for one form.
 * Throws KqError when the library refuses. */
export function read(bytes, { page = 1, mode = "auto", name = DEFAULT_NAME } = {}) {
  checkArguments(page, mode);
  return withFile(bytes, (path) => {
    const surveyed = survey(path, page);
    const known = surveyed.error === undefined ? surveyed : null;
    if (known !== null && known.kindValue === 1 && page > 1) {
      throw readError(name, page, 1, RC_READ_FAILED,
                      `is not there: ${name} is a plain BMP file, which has one page`);
    }
    const inContainer = known !== null && known.kindValue !== 1;
    const raw = readPage(path, page, modeValue(path, page, mode), inContainer);
    if (raw.code !== 0) {
      const pageCount = raw.code === RC_READ_FAILED ? (query(path).pageCount ?? 0) : 0;
      throw readError(name, page, pageCount, raw.code);
    }
    let layout;
    try {
      layout = pageLayout(raw, raw.bytes);
    } catch (error) {
      if (error instanceof LayoutError) {
        throw readError(name, page, 0, RC_BAD_FORMAT, error.message);
      }
      throw error;
    }
    const findings = known === null ? []
      : known.findings.filter((f) => f.page === 0 || f.page === page);
    return pageOf(raw, layout, findings);
  });
}

function findingJson({ code, text, count, unit }) {
  return { code, text, count, unit };
}

/** Every page's findings, as `kqbmp check --json` gives them for a file:
 * {path, kind, pageCount, findings (the whole file's), pages: [{page, findings}]}. A file that
 * is neither a BMP file nor a page container throws KqError, as info does. */
export function check(bytes, { name = DEFAULT_NAME } = {}) {
  return withFile(bytes, (path) => {
    const surveyed = survey(path, 0);
    if (surveyed.error !== undefined) throw queryError(name, RC_OPEN_FAILED);
    if (surveyed.refusal !== 0) throw queryError(name, surveyed.refusal);
    const on = (page) => surveyed.findings.filter((f) => f.page === page).map(findingJson);
    return {
      path: name, kind: kindName(surveyed.kindValue), pageCount: surveyed.pageCount,
      findings: on(0), pages: surveyed.pages.map(({ page }) => ({ page, findings: on(page) })),
    };
  });
}
