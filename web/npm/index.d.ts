// SPDX-License-Identifier: MIT
// kqbitmapio: reads plain BMP files and page containers through the library in WebAssembly.

export type Bytes = Uint8Array | ArrayBuffer;

export interface InitOptions {
  /** Where kqbitmapio.wasm is (default: beside this module). */
  wasmUrl?: URL;
  /** The module's WebAssembly bytes, when the caller has them. */
  wasmBinary?: Uint8Array | ArrayBuffer;
}

export interface NameOption {
  /** The file's name, for the sentences of failures (default "the file"). */
  name?: string;
}

export interface Info {
  kind: "bmp" | "container";
  /** The page count (1 for a plain BMP file). */
  pages: number;
  /** Page 1's width and height: the low 16 bits of its header's fields. */
  width: number;
  height: number;
  /** Page 1's bits per pixel: 1, 4, 8 or 24. */
  depth: number;
  xDpi: number;
  yDpi: number;
}

export interface Finding {
  /** 0 for the whole file. */
  page: number;
  /** "rle-line-width", "rle-delta", "rle4-end", "top-down", "cut-short", ... */
  code: string;
  text: string;
  count: number;
  unit: string;
}

export interface ReadOptions extends NameOption {
  /** The page to read, 1 for the first. */
  page?: number;
  /** "auto": a 1-bit page as bilevel rows, any other depth as a packed DIB. */
  mode?: "auto" | "bilevel" | "dib";
}

export interface Page {
  form: "bilevel" | "dib";
  /** The page read (1 for a plain BMP file). */
  page: number;
  width: number;
  height: number;
  depth: 1 | 4 | 8 | 24;
  xDpi: number;
  yDpi: number;
  /** Where the library's reading of this page differs from what its file means. */
  findings: Finding[];
  /** The colour table of a 4- or 8-bit page as [red, green, blue]; null otherwise. */
  palette: Array<[number, number, number]> | null;
  /** The page's rows as the read delivered them, each `stride` bytes: bilevel rows (a set bit
   * black) or the DIB's rows (4- or 8-bit indices, 24-bit blue, green, red). */
  rows: Uint8Array;
  stride: number;
  /** Bilevel rows and a top-down plain file's rows come top row first; other DIB rows bottom
   * row first. */
  topRowFirst: boolean;
  /** The packed DIB (header, colour table, pixels) as handed over; null for bilevel pages. */
  dib: Uint8Array | null;
  /** The pixels as RGBA, width * height * 4 bytes, top row first, as ImageData holds them
   * (a plain ArrayBuffer's view, as ImageData asks of it since TypeScript 5.7). */
  rgba(): Uint8ClampedArray<ArrayBuffer>;
}

export interface PageFindings {
  page: number;
  findings: Array<Omit<Finding, "page">>;
}

/** What `kqbmp check --json` gives for one file. */
export interface CheckReport {
  path: string;
  kind: "bmp" | "container" | "container-mark1";
  pageCount: number;
  /** Findings of the whole file. */
  findings: Array<Omit<Finding, "page">>;
  pages: PageFindings[];
}

/** A call of the library failed. */
export class KqError extends Error {
  /** The result code: 101 RC_NO_MEMORY, 104 RC_OPEN_FAILED, 105 RC_READ_FAILED,
   * 201 RC_BAD_FORMAT, 202 RC_UNSUPPORTED. */
  code: number;
  codeName: string;
  /** The file's name as given. */
  file: string;
  /** The page asked for; null for the information query. */
  page: number | null;
}

export function init(options?: InitOptions): Promise<void>;
export function info(bytes: Bytes, options?: NameOption): Info;
export function read(bytes: Bytes, options?: ReadOptions): Page;
export function check(bytes: Bytes, options?: NameOption): CheckReport;
