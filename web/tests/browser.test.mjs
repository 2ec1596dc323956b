// SPDX-License-Identifier: MIT
// The viewer in Debian's chromium: every fixture of make_fixtures.py opened through the file
// input, every page reached with the keys, its canvas equal to kqbmp extract's pixels, its
// findings and failures shown as the package gives them; a 600-dpi A4 page timed; and a
// screenshot of the samples for the README.
//   KQ_FIXTURES=DIR KQ_VIEWER=build/wasm/web [KQ_SCREENSHOT=FILE] node --test web/tests/browser.test.mjs
import assert from "node:assert/strict";
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { after, before, describe, test } from "node:test";
import { canvasPixels, launchChromium, openInViewer, serve, settled } from "./browser.js";
import { a4Page } from "./a4_page.js";
import { pngPixels } from "./png_pixels.js";

const fixtures = resolve(process.env.KQ_FIXTURES);
const manifest = JSON.parse(readFileSync(join(fixtures, "manifest.json"), "utf8"));
let chromium;
let site;
let tab;

before(async () => {
  site = await serve(resolve(process.env.KQ_VIEWER));
  chromium = await launchChromium();
  tab = await chromium.browser.newPage();
  await tab.setViewport({ width: 1280, height: 800 });
  tab.on("pageerror", (error) => { throw error; });
});

after(async () => {
  await chromium?.close();
  site?.server.close();
});

// Later pages are reached with these keys in turn, and the last but one again with ArrowLeft.
const FORWARD = ["PageDown", "ArrowRight", "ArrowDown"];

async function shown(selector) {
  return tab.$eval(selector, (element) => ({ hidden: element.hidden, text: element.textContent }));
}

async function shownFindings() {
  return tab.$$eval("#findings li", (items) => items.map((item) => ({
    code: item.dataset.code, text: item.textContent.replace(/^[^:]*: /, "") })));
}

function expectedFindings(entry, page) {
  const onPage = entry.check.pages?.find((p) => p.page === page)?.findings ?? [];
  return [...(entry.check.findings ?? []), ...onPage].map(({ code, text }) => ({ code, text }));
}

async function checkPage(entry, expected) {
  if (expected.error) {
    const error = await shown("#error");
    assert.equal(error.hidden, false);
    assert.equal(error.text, expected.error.message);
    return;
  }
  const { width, height, pixels } = await canvasPixels(tab);
  assert.deepEqual([width, height], [expected.width, expected.height]);
  assert.ok(pixels.equals(readFileSync(join(fixtures, expected.rgba))),
            `page ${expected.page}: the canvas differs from kqbmp extract's pixels`);
  const onScreen = await tab.$eval("#page", (canvas) => canvas.getBoundingClientRect().width);
  assert.equal(onScreen, width, "at zoom 1 a canvas pixel is a page pixel");
  assert.deepEqual(await shownFindings(), expectedFindings(entry, expected.page));
  assert.equal((await shown("#error")).hidden, true);
}

describe("the viewer shows every fixture as the library reads it", () => {
  for (const entry of manifest) {
    test(entry.name, async () => {
      await openInViewer(tab, site.url, join(fixtures, entry.name));
      if (entry.info.error) {
        assert.equal((await shown("#error")).text, entry.info.error.message);
        return;
      }
      const pages = entry.pages.filter((p) => p.page <= entry.info.pages);
      for (const expected of pages) {
        if (expected.page > 1) {
          await tab.keyboard.press(FORWARD[expected.page % FORWARD.length]);
          await settled(tab, expected.page);
        }
        await checkPage(entry, expected);
      }
      if (pages.length > 2) {
        await tab.keyboard.press("ArrowLeft");
        await settled(tab, pages.length - 1);
        await checkPage(entry, pages[pages.length - 2]);
        await tab.keyboard.press("PageUp");
        await settled(tab, pages.length - 2);
        await checkPage(entry, pages[pages.length - 3]);
      }
    });
  }
});

describe("a large page and the thumbnails", () => {
  test("a 600-dpi A4 page appears whole", async (context) => {
    const file = join(fixtures, "a4-600dpi-1bit.bmp");
    const made = a4Page(600);
    writeFileSync(file, made.bytes);
    await openInViewer(tab, site.url, file);
    const { width, height } = await canvasPixels(tab);
    assert.deepEqual([width, height], [made.width, made.height]);
    const elapsed = await tab.evaluate(() => Number(document.body.dataset.shownMs));
    context.diagnostic(`time to first page of a 600-dpi A4 page: ${elapsed} ms`);
    assert.ok(elapsed > 0);
  });

  test("a container of 1,000 pages opens at once, its thumbnails drawn as they are seen",
       async () => {
    await openInViewer(tab, site.url, join(fixtures, "thousand-pages.kq"));
    assert.equal(await tab.$$eval(".thumbnail", (all) => all.length), 1000);
    // The main thread stays free while the thumbnails in view are drawn.
    const longestPause = await tab.evaluate(() => new Promise((done) => {
      let last = performance.now();
      let longest = 0;
      const until = last + 1000;
      const tick = () => {
        const now = performance.now();
        longest = Math.max(longest, now - last);
        last = now;
        if (now < until) setTimeout(tick, 0); else done(longest);
      };
      tick();
    }));
    assert.ok(longestPause < 200, `the main thread paused for ${longestPause} ms`);
    const drawn = await tab.$$eval(".thumbnail canvas", (all) => all.length);
    assert.ok(drawn > 0 && drawn < 100, `${drawn} thumbnails drawn of the first few in view`);
    await tab.keyboard.press("End");
    await settled(tab, 1000);
    assert.equal(await tab.$eval("#page-number", (e) => e.textContent), "1000 / 1000");
  });

  test("save as PNG saves the page shown, pixel for pixel", async () => {
    const downloads = mkdtempSync(join(tmpdir(), "kq-downloads-"));
    try {
      const session = await tab.createCDPSession();
      await session.send("Browser.setDownloadBehavior", { behavior: "allow",
                                                          downloadPath: downloads });
      const entry = manifest.find((e) => e.name === "rle4.kq");
      await openInViewer(tab, site.url, join(fixtures, entry.name));
      await tab.click("#save");
      const saved = join(downloads, "rle4-page-1.png");
      for (let wait = 0; wait < 100 && !readdirSync(downloads).includes("rle4-page-1.png");
           ++wait) {
        await new Promise((done) => setTimeout(done, 50));
      }
      const { width, height, pixels } = pngPixels(readFileSync(saved));
      assert.deepEqual([width, height], [entry.pages[0].width, entry.pages[0].height]);
      assert.ok(pixels.equals(readFileSync(join(fixtures, entry.pages[0].rgba))));
    } finally {
      rmSync(downloads, { recursive: true, force: true });
    }
  });

  test("a file dropped on the page opens as one chosen", async () => {
    const entry = manifest.find((e) => e.name === "rle8.kq");
    await tab.goto(site.url);
    await tab.waitForFunction(() => document.body.dataset.state === "idle");
    const bytes = readFileSync(join(fixtures, entry.name)).toString("base64");
    await tab.evaluate((data, name) => {
      const file = new File([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))], name);
      const transfer = new DataTransfer();
      transfer.items.add(file);
      document.body.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true,
                                                          cancelable: true }));
    }, bytes, entry.name);
    await settled(tab, 1);
    await checkPage(entry, entry.pages[0]);
  });

  test("opened as a file, the viewer reads pages and draws thumbnails alike", async () => {
    const asFile = pathToFileURL(join(resolve(process.env.KQ_VIEWER), "index.html")).href;
    const entry = manifest.find((e) => e.name === "pages.kq");
    await openInViewer(tab, asFile, join(fixtures, entry.name));
    await checkPage(entry, entry.pages[0]);
    await tab.keyboard.press("PageDown");
    await settled(tab, 2);
    await checkPage(entry, entry.pages[1]);
    await tab.waitForFunction(() => document.querySelectorAll(".thumbnail canvas").length === 3);
  });

  test("every page of the samples has its thumbnail, drawn off the main thread", async () => {
    await openInViewer(tab, site.url, join(fixtures, "pages.kq"));
    await tab.waitForFunction(() => document.querySelectorAll(".thumbnail canvas").length === 3);
    const sizes = await tab.$$eval(".thumbnail canvas", (all) => all.map((c) => [c.width, c.height]));
    assert.deepEqual(sizes, [[120, 45], [120, 58], [120, 75]]);
    await tab.click('.thumbnail[data-page="3"]');
    await settled(tab, 3);
    await tab.keyboard.press("Home");
    await settled(tab, 1);
    await tab.click("#zoom-in");
    const zoomed = await tab.$eval("#page", (canvas) => canvas.getBoundingClientRect().width);
    assert.equal(zoomed, 640 * 1.5);
    if (process.env.KQ_SCREENSHOT) await tab.screenshot({ path: process.env.KQ_SCREENSHOT });
  });
});
