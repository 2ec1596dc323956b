// SPDX-License-Identifier: MIT
// The WebAssembly module and the calls of its glue: files go into the module's in-memory file
// system for the length of one call, and the library reads them there as it reads any file.

import createKqModule from "./kqbitmapio.mjs";

const FILE_IN_MEMORY = "/page-file";
const PAGE_FIELDS = ["form", "width", "height", "bitCount", "rowBytes", "xRes", "yRes", "page",
                     "block", "blockBytes"];
const VIEW_FIELDS = ["width", "rows", "bitCount", "tableEntries", "stride", "firstRowAt",
                     "heldBytes", "topRowFirst"];
const FORM_DIB = 3; // the descriptor's form of a packed DIB

let module = null;

async function wasmBytes(url) {
  if (url.protocol === "file:" && typeof process === "object" && process.versions?.node) {
    const { readFile } = await import("node:fs/promises");
    return readFile(url);
  }
  const response = await fetch(url);
  if (!response.ok) throw new Error(`kqbitmapio: cannot load ${url}: ${response.status}`);
  return new Uint8Array(await response.arrayBuffer());
}

/** Loads the module once; `wasmUrl` or `wasmBinary` say where its WebAssembly comes from. */
export async function load({ wasmUrl, wasmBinary } = {}) {
  if (module !== null) return;
  const binary = wasmBinary ?? await wasmBytes(wasmUrl ?? new URL("./kqbitmapio.wasm",
                                                                  import.meta.url));
  module = await createKqModule({ wasmBinary: binary, print: () => {}, printErr: () => {} });
}

function loaded() {
  if (module === null) throw new Error("kqbitmapio: call await init() first");
  return module;
}

/** Runs `call(path)` with `bytes` as the file at `path`, and removes the file after it. */
export function withFile(bytes, call) {
  const m = loaded();
  m.FS.writeFile(FILE_IN_MEMORY, bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes),
                 { canOwn: true });
  const path = cString(m, FILE_IN_MEMORY);
  try {
    return call(path);
  } finally {
    m._free(path);
    m.FS.unlink(FILE_IN_MEMORY);
  }
}

function cString(m, text) {
  const size = m.lengthBytesUTF8(text) + 1;
  const pointer = m._malloc(size);
  m.stringToUTF8(text, pointer, size);
  return pointer;
}

function withScratch(bytes, call) {
  const m = loaded();
  const pointer = m._malloc(bytes);
  try {
    return call(pointer);
  } finally {
    m._free(pointer);
  }
}

/** GetImageInf: {code: 0, width, height, pageCount, xRes, yRes, bitCount} or {code}. */
export function query(path) {
  const m = loaded();
  return withScratch(12, (fields) => {
    const code = m._KqwInfo(path, fields);
    if (code !== 0) return { code };
    const [width, height, pageCount, xRes, yRes, bitCount] = m.HEAPU16.slice(fields >> 1,
                                                                           (fields >> 1) + 6);
    return { code, width, height, pageCount, xRes, yRes, bitCount };
  });
}

/** KqReadImageA: {code: 0, fields of the descriptor, bytes: a copy of the pixel block, view:
 * where the page lies in it (a packed DIB's; null for bilevel rows)} or {code}. `inContainer`
 * says whether the page is a container's, which the view of a top-down page depends on. */
export function readPage(path, page, mode, inContainer) {
  const m = loaded();
  return withScratch(4 * PAGE_FIELDS.length, (fields) => {
    const code = m._KqwRead(path, page, mode, fields);
    if (code !== 0) return { code };
    const values = m.HEAPU32.slice(fields >> 2, (fields >> 2) + PAGE_FIELDS.length);
    const raw = Object.fromEntries(PAGE_FIELDS.map((name, i) => [name, values[i]]));
    raw.code = 0;
    return Object.assign(raw, takeBlock(m, raw, inContainer));
  });
}

function takeBlock(m, raw, inContainer) {
  // A packed DIB the read named no block for is viewed as an empty one, which the view refuses.
  if (raw.block === 0) return { bytes: new Uint8Array(0), view: viewOf(m, raw, 0, inContainer) };
  try {
    const address = m._KqwLockBlock(raw.block);
    if (address === 0) throw new Error("kqbitmapio: a global memory block could not be locked");
    // The block is viewed where the read left it, so that it is copied once.
    const view = viewOf(m, raw, address, inContainer);
    return { bytes: m.HEAPU8.slice(address, address + raw.blockBytes), view };
  } finally {
    m._KqwReleaseBlock(raw.block);
  }
}

function viewOf(m, raw, address, inContainer) {
  if (raw.form !== FORM_DIB) return null;
  return viewDib(m, address, address === 0 ? 0 : raw.blockBytes, raw.height, inContainer);
}

/** The findings' view of the packed DIB of `size` bytes at `address`: {result (VIEW_OK, ...),
 * width, rows, bitCount, tableEntries, stride, firstRowAt, heldBytes, topRowFirst}. */
function viewDib(m, address, size, readHeight, inContainer) {
  return withScratch(8 * VIEW_FIELDS.length, (fields) => {
    const result = m._KqwViewDib(address, size, readHeight, inContainer ? 1 : 0, fields);
    const values = m.HEAPF64.slice(fields >> 3, (fields >> 3) + VIEW_FIELDS.length);
    const view = Object.fromEntries(VIEW_FIELDS.map((name, i) => [name, values[i]]));
    return { ...view, result, topRowFirst: view.topRowFirst !== 0 };
  });
}

/** The mode (MODE_BILEVEL 0, MODE_DIB 1) "auto" reads `page` with: `bitCount` is page 1's as
 * the information query gave it, when `queried`. */
export function autoReadMode(page, queried, bitCount) {
  return loaded()._KqwAutoReadMode(page, queried ? 1 : 0, queried ? bitCount : 0);
}

/** A file kind's name ("bmp", "container", "container-mark1"), null for another value. */
export function kindName(kind) {
  const m = loaded();
  const name = m._KqwKindName(kind);
  return name === 0 ? null : m.UTF8ToString(name);
}

/** A result code's name ("RC_READ_FAILED"), null for a code the library does not store. */
export function resultName(code) {
  const m = loaded();
  const name = m._KqwResultName(code);
  return name === 0 ? null : m.UTF8ToString(name);
}

/** The findings library's survey of `page` (0: every page): {error} when the file cannot be
 * opened, else {kindValue (KQF_PLAIN 1, ...), refusal, pageCount, pages: [{page, refusal}],
 * findings}. */
export function survey(path, page) {
  const m = loaded();
  return withScratch(4, (errorSlot) => {
    const handle = m._KqwSurvey(path, page, errorSlot);
    if (handle === 0) return { error: m.UTF8ToString(m._KqwErrorText(m.HEAP32[errorSlot >> 2])) };
    try {
      return surveyOf(m, handle);
    } finally {
      m._KqwFreeSurvey(handle);
    }
  });
}

function surveyOf(m, handle) {
  const pages = [];
  for (let i = 0; i < m._KqwPagesDescribed(handle); ++i) {
    pages.push({ page: m._KqwPageNumber(handle, i), refusal: m._KqwPageRefusal(handle, i) });
  }
  const findings = [];
  for (let i = 0; i < m._KqwFindingCount(handle); ++i) {
    findings.push({
      page: m._KqwFindingPage(handle, i),
      code: m.UTF8ToString(m._KqwFindingCode(handle, i)),
      text: m.UTF8ToString(m._KqwFindingText(handle, i)),
      count: m._KqwFindingCount64(handle, i),
      unit: m.UTF8ToString(m._KqwFindingUnit(handle, i)),
    });
  }
  const kindValue = m._KqwFileKind(handle);
  return { kindValue, refusal: m._KqwFileRefusal(handle),
           pageCount: m._KqwPageCount(handle) >>> 0, pages, findings };
}
