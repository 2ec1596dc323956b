// SPDX-License-Identifier: MIT
// The page viewer: a file opened or dropped is read in the browser by the library in
// WebAssembly (in workers), its current page drawn at full resolution, one canvas pixel a
// page pixel at zoom 1. Nothing leaves the browser.

import { ReaderClient } from "./reader-client.js";
import { Thumbnails } from "./thumbnails.js";

// Opened as a file, the viewer makes its workers from its sources (file-loader.js).
const makeWorker = globalThis.kqMakeReaderWorker ??
  (() => new Worker(new URL("./reader-worker.js", import.meta.url), { type: "module" }));
const pageReader = new ReaderClient(makeWorker());
const thumbnailReader = new ReaderClient(makeWorker());
const $ = (id) => document.getElementById(id);
const canvas = $("page");
const view = $("view");
const ZOOMS = [0.05, 0.1, 0.125, 0.25, 0.333, 0.5, 0.667, 1, 1.5, 2, 3, 4, 6, 8, 16];

const state = { name: null, pageCount: 0, page: 0, zoom: 1, check: null, shownAt: 0 };
const thumbnails = new Thumbnails($("thumbnails"), thumbnailReader, (page) => showPage(page));

function setStatus(busy, text = "") {
  document.body.dataset.state = busy;
  $("status").textContent = text;
}

function showError(message) {
  $("error").textContent = message;
  $("error").hidden = message === "";
}

function describe(list, pairs) {
  list.replaceChildren(...pairs.flatMap(([term, value]) => [
    Object.assign(document.createElement("dt"), { textContent: term }),
    Object.assign(document.createElement("dd"), { textContent: value }),
  ]));
}

function listFindings(page) {
  const report = state.check;
  const items = report === null ? [] : [
    ...report.findings.map((f) => ({ where: "file", ...f })),
    ...(report.pages.find((p) => p.page === page)?.findings ?? [])
      .map((f) => ({ where: `page ${page}`, ...f })),
  ];
  $("findings").replaceChildren(...items.map((f) => {
    const item = document.createElement("li");
    item.dataset.code = f.code;
    item.append(Object.assign(document.createElement("code"), { textContent: f.code }),
                document.createTextNode(` (${f.where}): ${f.text}`));
    return item;
  }));
  $("no-findings").hidden = items.length > 0 || report === null;
}

async function openFile(file) {
  const started = performance.now();
  setStatus("opening", `opening ${file.name}`);
  showError("");
  Object.assign(state, { name: file.name, pageCount: 0, page: 0, check: null,
                         shownAt: started });
  canvas.width = 0;
  canvas.height = 0;
  applyZoom();
  describe($("file-info"), [["file", file.name]]);
  describe($("page-info"), []);
  listFindings(0);
  thumbnails.show(0);
  thumbnailReader.request({ op: "open", file, describe: false }).catch(() => {});
  let opened;
  try {
    opened = await pageReader.request({ op: "open", file, describe: true });
  } catch (error) {
    showError(error.message);
    setStatus("failed", "");
    return;
  }
  const { info, check } = opened;
  Object.assign(state, { pageCount: info.pages, check });
  describe($("file-info"), [["file", file.name], ["kind", info.kind], ["pages", info.pages]]);
  await showPage(1, started);
  // The thumbnails are read once the first page is shown, so that they do not compete with it.
  thumbnails.show(info.pages);
  thumbnails.mark(state.page);
}

async function showPage(page, started = performance.now()) {
  if (page < 1 || page > state.pageCount) return;
  state.page = page;
  setStatus("reading", `reading page ${page} of ${state.pageCount}`);
  thumbnails.mark(page);
  listFindings(page);
  $("page-number").textContent = `${page} / ${state.pageCount}`;
  let shown;
  try {
    shown = await pageReader.request({ op: "page", page });
  } catch (error) {
    if (state.page !== page) return;
    canvas.width = 0;
    canvas.height = 0;
    applyZoom();
    describe($("page-info"), [["page", page]]);
    showError(error.message);
    setStatus("failed", "");
    return;
  }
  if (state.page !== page) return; // a later page was asked for meanwhile
  showError("");
  canvas.width = shown.width;
  canvas.height = shown.height;
  const pixels = new Uint8ClampedArray(shown.pixels);
  if (pixels.length > 0) {
    canvas.getContext("2d").putImageData(new ImageData(pixels, shown.width, shown.height), 0, 0);
  }
  applyZoom();
  describe($("page-info"), [
    ["page", `${page} of ${state.pageCount}`], ["size", `${shown.width} × ${shown.height}`],
    ["depth", `${shown.depth} bit${shown.depth === 1 ? "" : "s"}`],
    ["resolution", `${shown.xDpi} × ${shown.yDpi} dpi`],
    ["form", shown.form === "bilevel" ? "bilevel rows" : "packed DIB"],
  ]);
  const elapsed = performance.now() - started;
  document.body.dataset.page = String(page);
  document.body.dataset.shownMs = elapsed.toFixed(1);
  setStatus("shown", `page ${page} shown in ${Math.round(elapsed)} ms ` +
                     `(read ${Math.round(shown.readMs)} ms)`);
}

function applyZoom() {
  canvas.style.width = `${canvas.width * state.zoom}px`;
  canvas.style.height = `${canvas.height * state.zoom}px`;
  canvas.classList.toggle("magnified", state.zoom > 1);
  $("zoom-level").textContent = `${Math.round(state.zoom * 1000) / 10} %`;
}

function zoomTo(zoom, centre = null) {
  const rect = view.getBoundingClientRect();
  const [cx, cy] = centre ?? [rect.width / 2, rect.height / 2];
  const pageX = (view.scrollLeft + cx) / state.zoom;
  const pageY = (view.scrollTop + cy) / state.zoom;
  state.zoom = zoom;
  applyZoom();
  view.scrollLeft = pageX * zoom - cx;
  view.scrollTop = pageY * zoom - cy;
}

function zoomStep(direction, centre) {
  const next = direction > 0 ? ZOOMS.find((z) => z > state.zoom + 1e-9)
    : [...ZOOMS].reverse().find((z) => z < state.zoom - 1e-9);
  if (next !== undefined) zoomTo(next, centre);
}

function fitZoom() {
  if (canvas.width === 0) return;
  const rect = view.getBoundingClientRect();
  zoomTo(Math.min(1, rect.width / canvas.width, rect.height / canvas.height));
}

function savePng() {
  if (canvas.width === 0) return;
  canvas.toBlob((blob) => {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(blob);
    link.download = `${state.name.replace(/\.[^.]*$/, "")}-page-${state.page}.png`;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
  }, "image/png");
}

function panByDragging() {
  let from = null;
  view.addEventListener("pointerdown", (event) => {
    from = { x: event.clientX, y: event.clientY, left: view.scrollLeft, top: view.scrollTop };
    view.setPointerCapture(event.pointerId);
    view.classList.add("panning");
  });
  view.addEventListener("pointermove", (event) => {
    if (from === null) return;
    view.scrollLeft = from.left - (event.clientX - from.x);
    view.scrollTop = from.top - (event.clientY - from.y);
  });
  const stop = () => { from = null; view.classList.remove("panning"); };
  view.addEventListener("pointerup", stop);
  view.addEventListener("pointercancel", stop);
  view.addEventListener("wheel", (event) => {
    if (!event.ctrlKey) return;
    event.preventDefault();
    const rect = view.getBoundingClientRect();
    zoomStep(-Math.sign(event.deltaY), [event.clientX - rect.left, event.clientY - rect.top]);
  }, { passive: false });
}

const KEYS = {
  ArrowLeft: () => showPage(state.page - 1), ArrowUp: () => showPage(state.page - 1),
  PageUp: () => showPage(state.page - 1), ArrowRight: () => showPage(state.page + 1),
  ArrowDown: () => showPage(state.page + 1), PageDown: () => showPage(state.page + 1),
  Home: () => showPage(1), End: () => showPage(state.pageCount),
  "+": () => zoomStep(1), "=": () => zoomStep(1), "-": () => zoomStep(-1),
  "0": () => zoomTo(1),
};

function wire() {
  $("open").addEventListener("change", (event) => {
    const [file] = event.target.files;
    if (file) openFile(file);
  });
  document.addEventListener("dragover", (event) => event.preventDefault());
  document.addEventListener("drop", (event) => {
    event.preventDefault();
    const [file] = event.dataTransfer.files;
    if (file) openFile(file);
  });
  document.addEventListener("keydown", (event) => {
    if (event.target instanceof HTMLInputElement || event.ctrlKey || event.metaKey) return;
    const action = KEYS[event.key];
    if (action) {
      event.preventDefault();
      action();
    }
  });
  $("previous").addEventListener("click", () => showPage(state.page - 1));
  $("next").addEventListener("click", () => showPage(state.page + 1));
  $("zoom-in").addEventListener("click", () => zoomStep(1));
  $("zoom-out").addEventListener("click", () => zoomStep(-1));
  $("zoom-actual").addEventListener("click", () => zoomTo(1));
  $("zoom-fit").addEventListener("click", fitZoom);
  $("save").addEventListener("click", savePng);
  panByDragging();
  setStatus("idle", "open or drop a .kq or .bmp file");
}

wire();
