// SPDX-License-Identifier: MIT
// The viewer's time to first page in Debian's chromium, headless: from the file chosen to its
// first page drawn (the file's bytes taken, handed to the reader worker, its information and
// findings, the read, the RGBA pixels handed back and put on the canvas), the best of three
// openings of each page file named on the command line.
//   node web/bench/viewer_times.mjs VIEWER_DIR FILE...
import { resolve } from "node:path";
import { launchChromium, openInViewer, serve } from "../tests/browser.js";

const OPENINGS = 3;
const [viewer, ...files] = process.argv.slice(2);
const site = await serve(resolve(viewer));
const chromium = await launchChromium();
try {
  const tab = await chromium.browser.newPage();
  await tab.setViewport({ width: 1280, height: 800 });
  console.log("| page file | time to first page (ms) |");
  console.log("|---|---|");
  for (const file of files) {
    let best = Infinity;
    for (let i = 0; i < OPENINGS; ++i) {
      await openInViewer(tab, site.url, resolve(file));
      const state = await tab.evaluate(() => document.body.dataset.state);
      if (state !== "shown") throw new Error(`${file} is not shown`);
      best = Math.min(best, await tab.evaluate(() => Number(document.body.dataset.shownMs)));
    }
    console.log(`| ${file} | ${best.toFixed(0)} |`);
  }
} finally {
  await chromium.close();
  site.server.close();
}
