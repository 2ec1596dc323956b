// SPDX-License-Identifier: MIT
// The viewer opened as a file (file://), where browsers load neither module scripts nor
// workers from files: a classic script, which brings in viewer/sources.js (every module of the
// viewer and the package as text, and the WebAssembly as base64, written by the build), makes
// each module a blob URL with its imports pointed at the others', and starts the viewer from
// them. Its reader workers are blob workers that do the same with the sources they are sent.
// Over http(s) it does nothing: index.html's module script is the viewer.
"use strict";

// A function from a module's path (as the sources name it) to a blob URL of it, its relative
// imports resolved to the blob URLs of theirs. Written to run alone, in a page or a worker.
function kqModuleUrls(sources) {
  const made = new Map();
  const resolve = (from, specifier) => {
    const parts = from.split("/").slice(0, -1);
    for (const part of specifier.split("/")) {
      if (part === "..") parts.pop();
      else if (part !== ".") parts.push(part);
    }
    return parts.join("/");
  };
  const urlOf = (path) => {
    if (!made.has(path)) {
      if (!(path in sources)) throw new Error(`no module ${path} among the viewer's sources`);
      const text = sources[path].replace(/(from\s*")(\.\.?\/[^"]+)(")/g,
        (_, before, specifier, after) => before + urlOf(resolve(path, specifier)) + after);
      made.set(path, URL.createObjectURL(new Blob([text], { type: "text/javascript" })));
    }
    return made.get(path);
  };
  return urlOf;
}

// The reader worker's start: it keeps the requests that come while its modules load, then
// hands them to the reader's own handler.
function kqBootReader() {
  const early = [];
  self.onmessage = async ({ data }) => {
    if (data.op !== "boot") {
      early.push(data);
      return;
    }
    self.kqWasmBinary = Uint8Array.from(atob(data.wasm), (c) => c.charCodeAt(0));
    await import(kqModuleUrls(data.sources)("viewer/reader-worker.js"));
    for (const message of early) self.onmessage({ data: message });
  };
}

function kqStartFromFiles() {
  const { modules, wasm } = self.kqViewerSources;
  const boot = `${kqModuleUrls};(${kqBootReader})();`;
  const bootUrl = URL.createObjectURL(new Blob([boot], { type: "text/javascript" }));
  self.kqMakeReaderWorker = () => {
    const worker = new Worker(bootUrl);
    worker.postMessage({ op: "boot", sources: modules, wasm });
    return worker;
  };
  import(kqModuleUrls(modules)("viewer/viewer.js"));
}

if (location.protocol === "file:") {
  const script = document.createElement("script");
  script.src = "viewer/sources.js";
  script.onload = kqStartFromFiles;
  document.head.append(script);
}
