// SPDX-License-Identifier: MIT
// Times the WebAssembly library's reads of the pages kq_bench_pages wrote and timed natively
// (its lines on standard input), and prints both as a Markdown table: the library's read
// alone (the glue's host blocks, KqReadImageA, the block copied out of the module's memory),
// the package's read() (with the survey of the page's findings), and read() with rgba().
//   kq_bench_pages DIR 300 600 | node web/bench/read_times.mjs PACKAGE_DIR
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";

const READS = 7;
const packageDir = process.argv[2];
const kq = await import(pathToFileURL(join(packageDir, "index.js")));
const glue = await import(pathToFileURL(join(packageDir, "library.js")));
await kq.init();

function best(call) {
  let fastest = Infinity;
  for (let i = 0; i < READS; ++i) {
    const started = performance.now();
    call();
    fastest = Math.min(fastest, performance.now() - started);
  }
  return fastest;
}

const lines = readFileSync(0, "utf8").trim().split("\n").map((line) => line.split("\t"));
console.log("| page | dpi | native read (ms) | WebAssembly read (ms) | read() (ms) | " +
            "read() and rgba() (ms) |");
console.log("|---|---|---|---|---|---|");
for (const [kind, dpi, file, native] of lines) {
  const bytes = new Uint8Array(readFileSync(file));
  const mode = kind === "1-bit" ? 0 : 1;
  const library = best(() => glue.withFile(bytes, (path) => {
    if (glue.readPage(path, 1, mode).code !== 0) throw new Error(`${file} does not read`);
  }));
  const packaged = best(() => kq.read(bytes));
  const withPixels = best(() => kq.read(bytes).rgba());
  console.log(`| ${kind} | ${dpi} | ${Number(native).toFixed(1)} | ${library.toFixed(1)} | ` +
              `${packaged.toFixed(1)} | ${withPixels.toFixed(1)} |`);
}
