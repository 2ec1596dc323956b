// SPDX-License-Identifier: MIT
// Debian's chromium, headless, driven by puppeteer-core, and the viewer served from a folder:
// what the viewer's browser test and its timing share.
import { createServer } from "node:http";
import { mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { delimiter, extname, join, normalize } from "node:path";
import puppeteer from "puppeteer-core";

const TYPES = { ".html": "text/html", ".js": "text/javascript", ".mjs": "text/javascript",
                ".css": "text/css", ".wasm": "application/wasm", ".json": "application/json",
                ".md": "text/plain" };

/** Serves `folder` on an unused port of the loopback address; resolves to its address. */
export function serve(folder) {
  const server = createServer((request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, "http://x").pathname));
    const file = join(folder, path.endsWith("/") ? `${path}index.html` : path);
    try {
      if (!file.startsWith(folder) || !statSync(file).isFile()) throw new Error("not a file");
      response.writeHead(200, { "Content-Type": TYPES[extname(file)] ?? "application/octet-stream" });
      response.end(readFileSync(file));
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => resolve({ server,
      url: `http://127.0.0.1:${server.address().port}/` }));
  });
}

function chromiumOnPath() {
  for (const folder of (process.env.PATH ?? "").split(delimiter)) {
    const candidate = join(folder, "chromium");
    try {
      if (statSync(candidate).isFile()) return candidate;
    } catch { /* not in this folder */ }
  }
  throw new Error("no chromium on PATH (Debian: apt-get install chromium)");
}

/** Chromium with a profile of its own, which close() removes. */
export async function launchChromium() {
  const profile = mkdtempSync(join(tmpdir(), "kq-chromium-"));
  const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", `--user-data-dir=${profile}`];
  // Chromium's sandbox refuses to start as root; anyone else keeps it.
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({ executablePath: chromiumOnPath(), args,
                                           headless: true, defaultViewport: null });
  return { browser, close: async () => { await browser.close(); rmSync(profile, { recursive: true, force: true }); } };
}

/** Opens `file` in the viewer at `url` through its file input; resolves once the first page
 * is shown or the viewer has said why not. */
export async function openInViewer(page, url, file) {
  await page.goto(url);
  await page.waitForFunction(() => document.body.dataset.state === "idle");
  const input = await page.$("#open");
  await input.uploadFile(file);
  await settled(page, 1);
}

/** Waits until the viewer has shown page `number` or failed to. */
export async function settled(page, number) {
  await page.waitForFunction((wanted) => {
    const { state, page: shown } = document.body.dataset;
    return (state === "shown" && shown === String(wanted)) || state === "failed";
  }, { timeout: 60000 }, number);
}

/** The canvas's pixels, RGBA top row first, and its size. */
export async function canvasPixels(page) {
  const { width, height, data } = await page.evaluate(() => {
    const canvas = document.getElementById("page");
    if (canvas.width === 0) return { width: 0, height: 0, data: "" };
    const bytes = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    let text = "";
    for (let at = 0; at < bytes.length; at += 0x8000) {
      text += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
    }
    return { width: canvas.width, height: canvas.height, data: btoa(text) };
  });
  return { width, height, pixels: Buffer.from(data, "base64") };
}
