// SPDX-License-Identifier: MIT
// The pixels of a PNG file of 8-bit RGB or RGBA samples, not interlaced, as RGBA bytes top row
// first: what a canvas saves, read back to compare with the page it showed.
import { inflateSync } from "node:zlib";

const SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
const CHANNELS = { 2: 3, 6: 4 }; // colour types: RGB, RGBA

function chunks(file) {
  const found = [];
  for (let at = SIGNATURE.length; at + 8 <= file.length;) {
    const length = file.readUInt32BE(at);
    found.push({ type: file.toString("latin1", at + 4, at + 8),
                 data: file.subarray(at + 8, at + 8 + length) });
    at += 12 + length;
  }
  return found;
}

function paeth(left, up, upLeft) {
  const estimate = left + up - upLeft;
  const [a, b, c] = [Math.abs(estimate - left), Math.abs(estimate - up),
                     Math.abs(estimate - upLeft)];
  return a <= b && a <= c ? left : b <= c ? up : upLeft;
}

// Undoes one row's filter in place, against the row above it (zeros for the first).
function unfilter(type, row, above, step) {
  for (let i = 0; i < row.length; ++i) {
    const left = i >= step ? row[i - step] : 0;
    const upLeft = i >= step ? above[i - step] : 0;
    const predicted = [0, left, above[i], (left + above[i]) >> 1,
                       paeth(left, above[i], upLeft)][type];
    row[i] = (row[i] + predicted) & 0xff;
  }
}

export function pngPixels(file) {
  if (!file.subarray(0, 8).equals(SIGNATURE)) throw new Error("not a PNG file");
  const all = chunks(file);
  const header = all.find((c) => c.type === "IHDR").data;
  const [width, height] = [header.readUInt32BE(0), header.readUInt32BE(4)];
  const [depth, colourType, interlace] = [header[8], header[9], header[12]];
  const channels = CHANNELS[colourType];
  if (depth !== 8 || channels === undefined || interlace !== 0) {
    throw new Error(`a PNG file of depth ${depth}, colour type ${colourType}`);
  }
  const stream = inflateSync(Buffer.concat(all.filter((c) => c.type === "IDAT")
    .map((c) => c.data)));
  const stride = width * channels;
  const rgba = Buffer.alloc(width * height * 4);
  let above = Buffer.alloc(stride);
  for (let y = 0; y < height; ++y) {
    const start = y * (stride + 1);
    const row = Buffer.from(stream.subarray(start + 1, start + 1 + stride));
    unfilter(stream[start], row, above, channels);
    for (let x = 0; x < width; ++x) {
      row.copy(rgba, (y * width + x) * 4, x * channels, x * channels + channels);
      if (channels === 3) rgba[(y * width + x) * 4 + 3] = 0xff;
    }
    above = row;
  }
  return { width, height, pixels: rgba };
}
