// SPDX-License-Identifier: MIT
// Which bytes of what a read delivered are the page's rows, and in which order: the bilevel
// rows as they come, or the rows of a packed DIB under its header and colour table. The rules
// are the Python package's (page.py, page_from), kept in step with it.

const INFO_HEADER_BYTES = 40; // BITMAPINFOHEADER

/** A packed DIB whose pixel area is not rows of pixels that can be laid out. */
export class LayoutError extends Error {}

function stride(width, bits) {
  return Math.floor((width * bits + 31) / 32) * 4;
}

/** The page of a read's descriptor fields and pixel block, for a page of a container or of a
 * plain file: {form, width, height, depth, rows, offset, stride, topRowFirst, palette}. */
export function pageLayout(raw, block, inContainer) {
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
  return dibLayout(block, raw.height, inContainer);
}

function dibLayout(dib, descriptorHeight, inContainer) {
  if (dib.length < INFO_HEADER_BYTES) {
    throw new LayoutError("the packed DIB is shorter than its header");
  }
  const fields = new DataView(dib.buffer, dib.byteOffset, INFO_HEADER_BYTES);
  const width = fields.getInt32(4, true);
  const height = fields.getInt32(8, true);
  const bits = fields.getUint16(14, true);
  const compression = fields.getUint32(16, true);
  const colours = fields.getUint32(32, true);
  if (![4, 8, 24].includes(bits) || width < 0) {
    throw new LayoutError(`a packed DIB of ${bits} bits and width ${width}`);
  }
  if (compression !== 0 && bits !== 24) {
    throw new LayoutError(`holds ${bits}-bit pixel data stored with compression ${compression}`);
  }
  const entries = bits === 24 ? 0 : (colours ? colours & 0xffff : 1 << bits);
  const rowStride = stride(width, bits);
  const start = INFO_HEADER_BYTES + 4 * entries;
  let block = dib;
  if (compression !== 0) {
    // A compressed 24-bit page comes as stored, unexpanded: its bytes are shown as rows, those
    // the file did not hold blank.
    const whole = start + rowStride * Math.abs(height);
    if (whole > dib.length) {
      block = new Uint8Array(whole);
      block.set(dib);
    }
  }
  // A top-down page (negative height) reads as a block of 65536 - |height| rows: a plain file's
  // rows begin the pixel area, top row first; a container's end it, bottom row first like every
  // row the library places.
  const rows = height < 0 ? Math.min(-height, descriptorHeight) : height;
  const firstRow = height < 0 && inContainer ? descriptorHeight - rows : 0;
  const offset = start + firstRow * rowStride;
  if (offset + rowStride * rows > block.length) {
    throw new LayoutError("the packed DIB is shorter than its header says");
  }
  const table = dib.subarray(INFO_HEADER_BYTES, start);
  return { form: "dib", width, height: rows, depth: bits, block, offset, stride: rowStride,
           topRowFirst: height < 0 && !inContainer, palette: bits === 24 ? null : table };
}
