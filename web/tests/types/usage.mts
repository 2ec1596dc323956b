// SPDX-License-Identifier: MIT
// The package's declarations as a TypeScript user meets them: compiled with tsc --noEmit
// --strict against the installed package, so that a declaration that does not hold, or one
// the code does not have, fails the build.
import { check, info, init, KqError, read } from "kqbitmapio";
import type { CheckReport, Finding, Info, Page } from "kqbitmapio";

export async function firstPage(bytes: Uint8Array): Promise<ImageData | string> {
  await init();
  const facts: Info = info(bytes, { name: "scan.kq" });
  const kind: "bmp" | "container" = facts.kind;
  try {
    const page: Page = read(bytes, { page: facts.pages, mode: "auto" });
    const findings: Finding[] = page.findings;
    const rows: Uint8Array = page.rows;
    const depth: 1 | 4 | 8 | 24 = page.depth;
    const report: CheckReport = check(bytes.buffer as ArrayBuffer);
    console.log(kind, findings.length, rows.length, depth, report.pages.length, page.dib?.length);
    return new ImageData(page.rgba(), page.width, page.height);
  } catch (error) {
    if (error instanceof KqError) return `${error.code} ${error.codeName}: ${error.message}`;
    throw error;
  }
}
