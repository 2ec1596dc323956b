// SPDX-License-Identifier: MIT
// The library's result codes as errors, with the sentences kqbmp and the Python package give
// for them (the Python package's errors.py words them; these follow it word for word). The
// codes' names are the findings library's table's.

import { resultName } from "./library.js";

export const RC_NO_MEMORY = 101;
export const RC_OPEN_FAILED = 104;
export const RC_READ_FAILED = 105;
export const RC_BAD_FORMAT = 201;
export const RC_UNSUPPORTED = 202;

/** A call of the library failed: `code` is the result code it stored, `codeName` its name,
 * `page` the page asked for (null for the information query), `message` the sentence. */
export class KqError extends Error {
  constructor(message, code, name, page = null) {
    super(message);
    this.name = "KqError";
    this.code = code;
    this.codeName = resultName(code) ?? `result ${code}`;
    this.file = name;
    this.page = page;
  }
}

function label(code) {
  const name = resultName(code);
  return name !== null ? `${name} ${code}` : `result ${code}`;
}

/** The failure of the information query on the file called `name`. */
export function queryError(name, code) {
  if (code === RC_BAD_FORMAT) {
    return new KqError(`${name} is neither a BMP file nor a page container (${label(code)})`,
                       code, name);
  }
  const error = readError(name, 1, 0, code);
  error.page = null;
  return error;
}

/** The failure of a read of `page` of the file called `name`, of `pageCount` pages (0 when not
 * known); `reason` replaces the usual sentence. */
export function readError(name, page, pageCount, code, reason = null) {
  const ofPage = `page ${page} of ${name}`;
  let sentence;
  if (reason !== null) {
    sentence = `${ofPage} ${reason}`;
  } else if (code === RC_NO_MEMORY) {
    sentence = `not enough memory for ${ofPage}`;
  } else if (code === RC_OPEN_FAILED) {
    sentence = `cannot open ${name} (missing, a folder, unreadable or being written)`;
  } else if (code === RC_READ_FAILED) {
    const missing = pageCount !== 0 && (page === 0 || page > pageCount);
    sentence = missing ? `page ${page} not found in ${name}` : `${name} is cut short or damaged`;
  } else if (code === RC_BAD_FORMAT) {
    sentence = `${ofPage} is not a page this library reads (its format, depth or size)`;
  } else if (code === RC_UNSUPPORTED) {
    sentence = `${ofPage} is not a 1-bit page; read it with mode="dib"`;
  } else {
    sentence = `reading ${name} failed`;
  }
  return new KqError(`${sentence} (${label(code)})`, code, name, page);
}
