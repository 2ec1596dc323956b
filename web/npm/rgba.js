// SPDX-License-Identifier: MIT
// A laid-out page as RGBA bytes, top row first, as a canvas's ImageData holds them: a set
// bilevel bit black and a clear one white, 4- and 8-bit indices through the colour table
// (an index past its end black), 24-bit pixels from their blue, green, red order.

const OPAQUE = 0xff;

/** The rows of `layout` top row first, each `layout.stride` bytes. */
function rowStart(layout, y) {
  const stored = layout.topRowFirst ? y : layout.height - 1 - y;
  return layout.offset + stored * layout.stride;
}

/** The colour table as 256 packed RGBA words in the machine's order. */
function tableWords(table, littleEndian) {
  const words = new Uint32Array(256);
  const entries = Math.min(256, table.length >> 2);
  for (let i = 0; i < 256; ++i) {
    const [blue, green, red] = i < entries ? table.subarray(4 * i, 4 * i + 3) : [0, 0, 0];
    words[i] = littleEndian
      ? ((OPAQUE << 24) | (blue << 16) | (green << 8) | red) >>> 0
      : ((red << 24) | (green << 16) | (blue << 8) | OPAQUE) >>> 0;
  }
  return words;
}

const LITTLE_ENDIAN = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;

function bilevelRows(layout, words) {
  const black = LITTLE_ENDIAN ? 0xff000000 : 0x000000ff;
  const white = 0xffffffff;
  const { width, height, block } = layout;
  const wholeBytes = width >> 3;
  for (let y = 0; y < height; ++y) {
    const row = rowStart(layout, y);
    let out = y * width;
    // Eight pixels a byte, the first in its high bit.
    for (let i = 0; i < wholeBytes; ++i, out += 8) {
      const bits = block[row + i];
      words[out] = bits & 0x80 ? black : white;
      words[out + 1] = bits & 0x40 ? black : white;
      words[out + 2] = bits & 0x20 ? black : white;
      words[out + 3] = bits & 0x10 ? black : white;
      words[out + 4] = bits & 0x08 ? black : white;
      words[out + 5] = bits & 0x04 ? black : white;
      words[out + 6] = bits & 0x02 ? black : white;
      words[out + 7] = bits & 0x01 ? black : white;
    }
    for (let x = wholeBytes * 8; x < width; ++x, ++out) {
      words[out] = block[row + (x >> 3)] & (0x80 >> (x & 7)) ? black : white;
    }
  }
}

function indexedRows(layout, words) {
  const table = tableWords(layout.palette, LITTLE_ENDIAN);
  const { width, height, block, depth } = layout;
  for (let y = 0; y < height; ++y) {
    const row = rowStart(layout, y);
    const out = y * width;
    if (depth === 8) {
      for (let x = 0; x < width; ++x) words[out + x] = table[block[row + x]];
    } else {
      for (let x = 0; x < width; ++x) {
        const pair = block[row + (x >> 1)];
        words[out + x] = table[x & 1 ? pair & 0x0f : pair >> 4];
      }
    }
  }
}

function colourRows(layout, pixels, words) {
  const { width, height, block } = layout;
  for (let y = 0; y < height; ++y) {
    let source = rowStart(layout, y);
    let out = y * width;
    if (LITTLE_ENDIAN) {
      for (let x = 0; x < width; ++x, source += 3, ++out) {
        words[out] = ((OPAQUE << 24) | (block[source] << 16) | (block[source + 1] << 8) |
                      block[source + 2]) >>> 0;
      }
      continue;
    }
    for (let x = 0; x < width; ++x, source += 3, ++out) {
      pixels.set([block[source + 2], block[source + 1], block[source], OPAQUE], out * 4);
    }
  }
}

/** The page's pixels as a Uint8ClampedArray of width * height * 4 bytes. */
export function rgbaOf(layout) {
  const pixels = new Uint8ClampedArray(layout.width * layout.height * 4);
  const words = new Uint32Array(pixels.buffer);
  if (layout.form === "bilevel") bilevelRows(layout, words);
  else if (layout.depth === 24) colourRows(layout, pixels, words);
  else indexedRows(layout, words);
  return pixels;
}
