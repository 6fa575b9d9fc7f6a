// SPDX-License-Identifier: GPL-3.0-or-later
// The pages in headless Chromium: their bytes, load to first frame, the time each animation
// frame spends in our code, and the wasm build's headless speed against the native one.
//
//   node bench/web_bench.mjs build/web build-bench/bin/retrace
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { gzipSync } from 'node:zlib';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const { serve, launch, openPage, waitForState } = await import(path.join(here, '../tests/web/harness.mjs'));
const [webDir, retrace] = process.argv.slice(2).map((p) => path.resolve(p));
const sourceDir = path.join(here, '..');
const work = mkdtempSync(path.join(tmpdir(), 'retrace-web-bench-'));

const quantile = (values, q) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
};
const kb = (bytes) => (bytes / 1024).toFixed(1) + ' KB';

// A page made by retrace web from examples/demo, beside the two that make web builds.
const image = path.join(work, 'demo.img');
execFileSync(retrace, ['build', path.join(sourceDir, 'examples/demo/show.toml'), '-o', image], { stdio: 'ignore' });
const site = path.join(work, 'site');
execFileSync(retrace, ['web', image, '-o', site, '--pages', webDir], { stdio: 'ignore' });
const single = path.join(work, 'single');
mkdirSync(single);
execFileSync(retrace, ['web', image, '--single-file', path.join(single, 'show.html'), '--pages', webDir], { stdio: 'ignore' });

console.log('| page | files | raw | gzip |');
console.log('|---|---|---|---|');
const pages = [
  ['intro.html', webDir, ['intro.html', 'intro.js', 'intro.wasm']],
  ['roster.html', webDir, ['roster.html', 'roster.js', 'roster.wasm']],
  ['the offline files', webDir, ['service_worker.js', 'icon.svg']],
  ['retrace web demo.img', site, readdirSync(site)],
  ['retrace web demo.img --single-file', single, ['show.html']],
];
for (const [name, dir, files] of pages) {
  let raw = 0, gzip = 0;
  for (const file of files) {
    const bytes = readFileSync(path.join(dir, file));
    raw += bytes.length;
    gzip += gzipSync(bytes, { level: 6 }).length;
  }
  console.log(`| ${name} | ${files.join(', ')} | ${kb(raw)} | ${kb(gzip)} |`);
}

const browser = await launch();
const server = await serve(webDir);

console.log('\n| page | load to first frame (median of 5) | animation frames | median in our code | p99 |');
console.log('|---|---|---|---|---|');
for (const program of ['intro', 'roster']) {
  const firsts = [];
  for (let i = 0; i < 5; ++i) {
    const { page } = await openPage(browser, server.url(`${program}.html`));
    await page.waitForFunction(() => window.retracePage.stats.firstFrameMs !== null, null, { timeout: 30000 });
    firsts.push(await page.evaluate(() => window.retracePage.stats.firstFrameMs));
    await page.close();
  }
  const { page } = await openPage(browser, server.url(`${program}.html`));
  await waitForState(page, 'running');
  await page.waitForTimeout(20000);
  const work = (await page.evaluate(() => window.retracePage.stats.workMs)).slice(5);  // past start-up
  await page.close();
  console.log(`| ${program} | ${quantile(firsts, 0.5).toFixed(0)} ms | ${work.length} in 20 s |` +
    ` ${quantile(work, 0.5).toFixed(2)} ms | ${quantile(work, 0.99).toFixed(2)} ms |`);
}

// The same frames in one run: the page's test mode, and retrace capture.
const frames = 70000;
const showSeconds = (frames * 449 * 800) / 25175000;
function nativeSeconds(args) {
  const start = process.hrtime.bigint();
  execFileSync(retrace, args, { stdio: 'ignore' });
  return Number(process.hrtime.bigint() - start) / 1e9;
}
console.log(`\n| program, ${frames} frames (${showSeconds.toFixed(1)} s of show), best of ${3} | wasm in Chromium | native | wasm / native |`);
console.log('|---|---|---|---|');
// Each side three times, in turn, and the best of each: the machine is shared with other work.
const runs = 3;
for (const program of ['intro', 'roster']) {
  for (const hashed of [false, true]) {
    let wasm = Infinity, native = Infinity;
    for (let run = 0; run < runs; ++run) {
      const { page } = await openPage(browser, server.url(`${program}.html?test&frames=${frames}${hashed ? '' : '&hash=no'}`));
      await page.waitForFunction(() => window.retracePage.test.done, null, { timeout: 600000 });
      wasm = Math.min(wasm, (await page.evaluate(() => window.retracePage.test.runMs)) / 1000);
      await page.close();
      const trace = path.join(work, 'trace.jsonl');
      native = Math.min(native, nativeSeconds(['capture', program, '--frames', String(frames), ...(hashed ? ['--trace', trace] : [])]));
    }
    const label = hashed ? `${program}, hashing every frame (--trace)` : program;
    console.log(`| ${label} | ${wasm.toFixed(2)} s, ${(showSeconds / wasm).toFixed(0)}x real time |` +
      ` ${native.toFixed(2)} s, ${(showSeconds / native).toFixed(0)}x | ${(native / wasm).toFixed(2)}x |`);
  }
}

await browser.close();
await server.close();
rmSync(work, { recursive: true, force: true });
