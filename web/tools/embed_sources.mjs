// SPDX-License-Identifier: MIT
// Writes viewer/sources.js for the viewer opened as a file: every module of the viewer and the
// package as text, by its path under the viewer's folder, and the WebAssembly as base64.
//   node embed_sources.mjs OUT.js VIEWER_DIR MODULE_PATH...
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

const [out, root, ...paths] = process.argv.slice(2);
const modules = Object.fromEntries(paths.map((path) => [path,
                                                         readFileSync(join(root, path), "utf8")]));
const wasm = readFileSync(join(root, "kqbitmapio", "kqbitmapio.wasm")).toString("base64");
writeFileSync(out, "// Written by the build (web/tools/embed_sources.mjs): the viewer's modules " +
                   "and the WebAssembly, for the viewer opened as a file.\n" +
                   `self.kqViewerSources = ${JSON.stringify({ modules, wasm })};\n`);
