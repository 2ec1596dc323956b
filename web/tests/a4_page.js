// SPDX-License-Identifier: MIT
// A plain 1-bit BMP file of an A4 page at `dpi`, with lines of text-like marks: what a
// scanner gives the host, for timing. Resolves to {bytes, width, height}.

const A4_INCHES = [210 / 25.4, 297 / 25.4];

export function a4Page(dpi) {
  const [width, height] = A4_INCHES.map((inches) => Math.round(inches * dpi));
  const stride = Math.ceil(width / 32) * 4;
  const tableEnd = 14 + 40 + 8;
  const file = new Uint8Array(tableEnd + stride * height);
  const fields = new DataView(file.buffer);
  file.set([0x42, 0x4d]);
  fields.setUint32(2, file.length, true);
  fields.setUint32(10, tableEnd, true);
  fields.setUint32(14, 40, true);
  fields.setInt32(18, width, true);
  fields.setInt32(22, height, true);
  fields.setUint16(26, 1, true);
  fields.setUint16(28, 1, true);
  fields.setUint32(34, stride * height, true);
  const perMetre = Math.round(dpi / 0.0254);
  fields.setInt32(38, perMetre, true);
  fields.setInt32(42, perMetre, true);
  file.set([0, 0, 0, 0, 255, 255, 255, 0], 54); // entry 0 black, entry 1 white
  file.fill(0xff, tableEnd);
  const line = Math.round(dpi / 6);
  let seed = 1;
  for (let y = dpi; y < height - dpi; ++y) {
    if (y % line > line / 2) continue;
    const row = tableEnd + (height - 1 - y) * stride;
    for (let x = dpi / 8; x < stride - dpi / 8; ++x) {
      seed = (seed * 1103515245 + 12345) & 0x7fffffff;
      file[row + x] = seed & 0x100 ? 0xff : (seed >> 16) & 0xff;
    }
  }
  return { bytes: file, width, height };
}
