// SPDX-License-Identifier: MIT
// Which bytes of what a read delivered are the page's rows, and in which order: the bilevel
// rows as they come, or the rows of a packed DIB as the findings library views it (KqfViewDib,
// which kqbmp and the Python package follow too).

const INFO_HEADER_BYTES = 40; // BITMAPINFOHEADER
// KqfViewDib's results (KQF_VIEW_...).
const VIEW_OK = 0;
const VIEW_SHORT_HEADER = 1;
const VIEW_DEPTH = 2;
const VIEW_NEGATIVE_WIDTH = 3;
const VIEW_RUN_LENGTH = 4;

/** A packed DIB whose pixel area is not rows of pixels that can be laid out. */
export class LayoutError extends Error {}

/** The page of a read's descriptor fields, pixel block and view of it (library.js readPage's):
 * {form, width, height, depth, block, offset, stride, topRowFirst, palette}. */
export function pageLayout(raw, block) {
  if (raw.form === 1) {
    if (block.length < raw.rowBytes * raw.height) {
      throw new LayoutError("the bilevel block is shorter than its rows");
    }
    if (raw.rowBytes * 8 < raw.width) {
      throw new LayoutError("the bilevel rows are narrower than the page");
    }
    return { form: "bilevel", width: raw.width, height: raw.height, depth: 1, block,
             offset: 0, stride: raw.rowBytes, topRowFirst: true, palette: null };
  }
  if (raw.form !== 3) throw new LayoutError(`a page of form ${raw.form}`);
  return dibLayout(block, raw.view);
}

function dibLayout(dib, view) {
  if (view.result !== VIEW_OK) throw new LayoutError(viewRefusal(view, dib));
  // A compressed 24-bit page comes as stored, unexpanded: its bytes are shown as rows, those
  // the file did not hold blank.
  const rowsEnd = view.firstRowAt + view.stride * view.rows;
  let block = dib;
  if (rowsEnd > dib.length) {
    block = new Uint8Array(rowsEnd);
    block.set(dib);
  }
  const bits = view.bitCount;
  const table = dib.subarray(INFO_HEADER_BYTES, INFO_HEADER_BYTES + 4 * view.tableEntries);
  return { form: "dib", width: view.width, height: view.rows, depth: bits, block,
           offset: view.firstRowAt, stride: view.stride, topRowFirst: view.topRowFirst,
           palette: bits === 24 ? null : table };
}

/** Why the findings' view finds no page of rows in the packed DIB, in the header's terms. */
function viewRefusal(view, dib) {
  if (view.result === VIEW_SHORT_HEADER) return "the packed DIB is shorter than its header";
  const fields = new DataView(dib.buffer, dib.byteOffset, INFO_HEADER_BYTES);
  const width = fields.getInt32(4, true);
  const compression = fields.getUint32(16, true);
  if (view.result === VIEW_DEPTH || view.result === VIEW_NEGATIVE_WIDTH) {
    return `a packed DIB of ${view.bitCount} bits and width ${width}`;
  }
  if (view.result === VIEW_RUN_LENGTH) {
    return `holds ${view.bitCount}-bit pixel data stored with compression ${compression}`;
  }
  return "the packed DIB is shorter than its header says";
}
