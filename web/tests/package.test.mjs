// SPDX-License-Identifier: MIT
// The npm package, installed from its tarball, against the pages of make_fixtures.py: every
// page's information, form, findings and failure as the Python package gives them, its pixels
// as kqbmp extracts them, and every file's findings as kqbmp check --json gives them.
//   KQ_FIXTURES=DIR KQ_PACKAGE=DIR/node_modules/kqbitmapio node --test web/tests/
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { before, describe, test } from "node:test";
import { pathToFileURL } from "node:url";
import { a4Page } from "./a4_page.js";

const fixtures = process.env.KQ_FIXTURES;
const manifest = JSON.parse(readFileSync(join(fixtures, "manifest.json"), "utf8"));
const bytesOf = (name) => new Uint8Array(readFileSync(join(fixtures, name)));
let kq;

before(async () => {
  kq = await import(pathToFileURL(join(process.env.KQ_PACKAGE, "index.js")));
  await kq.init();
});

function assertFails(call, expected) {
  assert.throws(call, (error) => {
    assert.ok(error instanceof kq.KqError, `${error}`);
    assert.equal(error.code, expected.code);
    assert.equal(error.message, expected.message);
    return true;
  });
}

describe("every fixture reads as the native library reads it", () => {
  for (const entry of manifest) {
    test(`${entry.name}: information`, () => {
      const call = () => kq.info(bytesOf(entry.name), { name: entry.name });
      if (entry.info.error) assertFails(call, entry.info.error);
      else assert.deepEqual(call(), entry.info);
    });
    for (const expected of entry.pages ?? []) {
      test(`${entry.name}: page ${expected.page}`, () => {
        const call = () => kq.read(bytesOf(entry.name), { page: expected.page, name: entry.name });
        if (expected.error) return assertFails(call, expected.error);
        const page = call();
        for (const field of ["form", "width", "height", "depth", "xDpi", "yDpi", "findings"]) {
          assert.deepEqual(page[field], expected[field], field);
        }
        assert.equal(page.page, expected.page);
        assert.deepEqual([page.width, page.height], [expected.width, expected.height]);
        const pixels = page.rgba();
        assert.ok(pixels instanceof Uint8ClampedArray);
        assert.ok(Buffer.from(pixels.buffer).equals(readFileSync(join(fixtures, expected.rgba))),
                  "the pixels differ from kqbmp extract's");
        assert.equal(page.rows.length, page.stride * page.height);
      });
    }
    if (entry.otherMode) {
      test(`${entry.name}: mode ${entry.otherMode.mode}`, () => {
        const call = () => kq.read(bytesOf(entry.name), { mode: entry.otherMode.mode,
                                                          name: entry.name });
        if (entry.otherMode.error) assertFails(call, entry.otherMode.error);
        else call();
      });
    }
    test(`${entry.name}: check`, () => {
      const call = () => kq.check(bytesOf(entry.name), { name: entry.name });
      if (entry.check.error) {
        assertFails(call, { code: entry.check.result, message: entry.check.error });
      } else {
        assert.deepEqual(call(), entry.check);
      }
    });
  }
});

describe("the forms a read hands over", () => {
  test("a bilevel page's rows and a DIB's header are the library's", () => {
    const bytes = bytesOf("pages.kq");
    const bilevel = kq.read(bytes, { page: 1 });
    assert.equal(bilevel.form, "bilevel");
    assert.equal(bilevel.stride, Math.ceil(bilevel.width / 16) * 2);
    assert.equal(bilevel.dib, null);
    const colour = kq.read(bytes, { page: 3 });
    const header = new DataView(colour.dib.buffer, colour.dib.byteOffset, 40);
    assert.deepEqual([header.getInt32(4, true), header.getUint16(14, true)],
                     [colour.width, colour.depth]);
    assert.equal(colour.palette, null);
    const grey = kq.read(bytes, { page: 2 });
    assert.equal(grey.palette.length, 256);
  });

  test("an ArrayBuffer reads as its bytes", () => {
    const bytes = bytesOf("rgb.bmp");
    const copy = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length);
    assert.deepEqual(kq.read(copy).rgba(), kq.read(bytes).rgba());
    assert.deepEqual(kq.info(copy), kq.info(bytes));
  });

  test("a read of page 1 as bilevel of a 1-bit page equals auto", () => {
    const bytes = bytesOf("ink-white-first.bmp");
    assert.deepEqual(kq.read(bytes, { mode: "bilevel" }).rgba(), kq.read(bytes).rgba());
  });
});

describe("memory", () => {
  test("every read releases its blocks: 600 reads of a 600-dpi page fit in 2 GB", () => {
    // Each read's pixel block is 4.3 MB; kept, they would pass the module's 2 GB at the 490th.
    const { bytes, width, height } = a4Page(600);
    for (let i = 0; i < 600; ++i) {
      const page = kq.read(bytes);
      assert.deepEqual([page.width, page.height], [width, height]);
    }
  });
});

describe("arguments", () => {
  const cases = [
    [{ mode: "colour" }, /mode is one of auto, bilevel, dib, not "colour"/],
    [{ page: 0 }, /page is a whole number from 1 to 65535, not 0/],
    [{ page: 65536 }, /page is a whole number from 1 to 65535, not 65536/],
    [{ page: 1.5 }, /page is a whole number from 1 to 65535, not 1.5/],
  ];
  for (const [options, message] of cases) {
    test(`read refuses ${JSON.stringify(options)}`, () => {
      assert.throws(() => kq.read(bytesOf("pages.kq"), options), (error) =>
        error instanceof RangeError && message.test(error.message));
    });
  }
});
