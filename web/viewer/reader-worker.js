// SPDX-License-Identifier: MIT
// The viewer's reader, off the main thread: the library in WebAssembly reads the open file's
// pages here, so that a large page or a thousand thumbnails never hold up the page.
//
// Messages in:  {id, op: "open", file, describe} | {id, op: "page", page} |
//               {id, op: "thumbnail", page, size}
// Messages out: {id, ok: true, ...result} | {id, ok: false, error: {message, code}}

import { check, info, init, KqError, read } from "../kqbitmapio/index.js";

let file = null; // {bytes, name}
// A worker started from the viewer's sources (file-loader.js) is given the WebAssembly itself.
const ready = init(self.kqWasmBinary ? { wasmBinary: self.kqWasmBinary }
  : { wasmUrl: new URL("../kqbitmapio/kqbitmapio.wasm", import.meta.url) });

// The file comes as the File itself, whose bytes each worker takes for itself. The thumbnails'
// reader only keeps them; the page reader tells what the file is.
async function opened(chosen, describe) {
  const name = chosen.name;
  file = { bytes: new Uint8Array(await chosen.arrayBuffer()), name };
  if (!describe) return {};
  return { info: info(file.bytes, { name }), check: check(file.bytes, { name }) };
}

function pageImage(page) {
  const started = performance.now();
  const delivered = read(file.bytes, { page, name: file.name });
  const pixels = delivered.rgba();
  const { width, height, depth, xDpi, yDpi, form, findings } = delivered;
  return {
    result: { page, width, height, depth, xDpi, yDpi, form, findings, pixels: pixels.buffer,
              readMs: performance.now() - started },
    transfer: [pixels.buffer],
  };
}

async function thumbnail(page, size) {
  const delivered = read(file.bytes, { page, name: file.name });
  const scale = Math.min(1, size / Math.max(delivered.width, delivered.height));
  const width = Math.max(1, Math.round(delivered.width * scale));
  const height = Math.max(1, Math.round(delivered.height * scale));
  const image = new ImageData(delivered.rgba(), delivered.width, delivered.height);
  const bitmap = await createImageBitmap(image, { resizeWidth: width, resizeHeight: height,
                                                  resizeQuality: "medium" });
  return { result: { page, bitmap }, transfer: [bitmap] };
}

async function handle({ op, file: chosen, describe, page, size }) {
  await ready;
  if (op === "open") return { result: await opened(chosen, describe), transfer: [] };
  if (file === null) throw new Error("no file is open");
  if (op === "page") return pageImage(page);
  if (op === "thumbnail") return thumbnail(page, size);
  throw new Error(`unknown request ${op}`);
}

self.onmessage = async ({ data }) => {
  try {
    const { result, transfer } = await handle(data);
    self.postMessage({ id: data.id, ok: true, ...result }, transfer);
  } catch (error) {
    const code = error instanceof KqError ? error.code : null;
    self.postMessage({ id: data.id, ok: false, error: { message: error.message, code } });
  }
};
