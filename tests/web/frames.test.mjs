// SPDX-License-Identifier: GPL-3.0-or-later
// The same frames: the pages' test mode against retrace capture, for the built-in shows and for
// a page that retrace web made of examples/demo.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { serve, launch, openPage } from './harness.mjs';

const webDir = process.env.RETRACE_WEB_DIR;
const retrace = path.join(process.env.RETRACE_BIN, 'retrace');
const sourceDir = process.env.RETRACE_SOURCE_DIR;
const work = mkdtempSync(path.join(tmpdir(), 'retrace-web-'));
let browser;
before(async () => { browser = await launch(); });
after(async () => {
  await browser?.close();
  rmSync(work, { recursive: true, force: true });
});

// [scr_crc32, dac_crc32] of every frame of a capture, and how it ended.
function captureHashes(program, frames, keys, image) {
  const trace = path.join(work, `${program}-${frames}.jsonl`);
  const args = ['capture', program, '--frames', String(frames), '--trace', trace];
  for (const key of keys) args.push('--key', key);
  if (image) args.push('--image', image);
  execFileSync(retrace, args, { stdio: ['ignore', 'ignore', 'inherit'] });
  const records = readFileSync(trace, 'utf8').trim().split('\n').map((line) => JSON.parse(line));
  const last = records.pop();
  return { hashes: records.flatMap((r) => [r.scr_crc32, r.dac_crc32]), end: last.end };
}

async function pageHashes(url) {
  const { page, errors } = await openPage(browser, url);
  await page.waitForFunction(() => window.retracePage && window.retracePage.test.done, null, { timeout: 120000 });
  const result = await page.evaluate(() => window.retracePage.test);
  await page.close();
  assert.deepEqual(errors, []);
  return result;
}

function firstDifference(page, capture) {
  for (let i = 0; i < Math.max(page.length, capture.length); i += 2) {
    if (page[i] !== capture[i] || page[i + 1] !== capture[i + 1]) return i / 2;
  }
  return -1;
}

// root: a folder to serve, or null for pageName as a file:// address of its own.
async function assertSameFrames(root, pageName, program, frames, keys, image) {
  const server = root ? await serve(root) : null;
  try {
    const query = ['test', `frames=${frames}`, ...keys.map((k) => `key=${encodeURIComponent(k)}`)].join('&');
    const shown = await pageHashes(`${server ? server.url(pageName) : pageName}?${query}`);
    const captured = captureHashes(program, frames, keys, image);
    assert.equal(shown.hashes.length / 2, captured.hashes.length / 2, 'frames taken');
    assert.equal(firstDifference(shown.hashes, captured.hashes), -1, 'first frame that differs');
    assert.equal(shown.end, captured.end);
  } finally {
    await server?.close();
  }
}

test('the pages show the frames retrace capture takes, screen and DAC', async () => {
  const cases = [
    // page, program, frames, keys
    ['intro.html', 'intro', 600, ['200:minus', '450:a']],
    ['intro.html', 'intro', 600, ['520:kp-minus']],
    ['roster.html', 'roster', 600, []],
    ['roster.html', 'roster', 600, ['580:space']],
  ];
  for (const [pageName, program, frames, keys] of cases) {
    await assertSameFrames(webDir, pageName, program, frames, keys, null);
  }
});

test('retrace web makes a page that plays examples/demo', async () => {
  const image = path.join(work, 'demo.img');
  execFileSync(retrace, ['build', path.join(sourceDir, 'examples/demo/show.toml'), '-o', image], { stdio: 'ignore' });
  const site = path.join(work, 'site');
  execFileSync(retrace, ['web', image, '-o', site], { stdio: 'ignore' });
  for (const file of ['demo.img', 'service_worker.js', 'icon.svg']) assert.ok(existsSync(path.join(site, file)), file);
  await assertSameFrames(site, 'index.html', 'intro', 600, ['500:esc'], image);

  // Without its image beside it, the page says so and runs nothing.
  rmSync(path.join(site, 'demo.img'));
  const server = await serve(site);
  try {
    const { page } = await openPage(browser, server.url('index.html'));
    await page.waitForFunction(() => window.retracePage && window.retracePage.state === 'refused', null, { timeout: 30000 });
    assert.deepEqual(await page.locator('#problems li').allTextContents(), ['demo.img: cannot load the image: HTTP 404 Not Found']);
    await page.close();
  } finally {
    await server.close();
  }
});

test('retrace web --single-file writes one file that plays examples/demo from file://', async () => {
  const image = path.join(work, 'single.img');
  execFileSync(retrace, ['build', path.join(sourceDir, 'examples/demo/show.toml'), '-o', image], { stdio: 'ignore' });
  const file = path.join(work, 'show.html');
  execFileSync(retrace, ['web', image, '--single-file', file], { stdio: 'ignore' });
  const html = readFileSync(file, 'utf8');
  assert.ok(!/src="intro\.(js|wasm)"/.test(html), 'nothing beside it is fetched');
  await assertSameFrames(null, pathToFileURL(file).href, 'intro', 600, ['500:esc'], image);
});

test('retrace web refuses a broken image, or an output that is its input, and writes nothing', () => {
  const valid = readFileSync(path.join(work, 'demo.img'));  // made by the test above
  const cases = [
    // the image's name and what it holds (null: no such file), the folder to write (null: a
    // new one), the line it is refused with
    ['cut.img', Buffer.alloc(1000), null, /^retrace web: .*cut\.img: not an intro image: 1000 bytes, expected 188710/],
    ['missing.img', null, null, /^retrace web: .*missing\.img: cannot read: No such file or directory/],
    // A folder that holds anything, its own image among it, is refused as it stands.
    ['own.img', valid, work, /^retrace web: cannot write into .*: it is not empty \(it holds /],
    // One file over the image it is made of.
    ['single-own.img', valid, 'single', /^retrace web: cannot write .*single-own\.img: it is the source .* that this command reads/],
    ['single-cut.img', Buffer.alloc(1000), 'single', /^retrace web: .*single-cut\.img: not an intro image: 1000 bytes, expected 188710/],
  ];
  for (const [name, bytes, folder, message] of cases) {
    const image = path.join(work, name);
    if (bytes) writeFileSync(image, bytes);
    const single = folder === 'single';
    const site = single ? null : folder || path.join(work, 'refused-site');
    const output = single && name === 'single-own.img' ? image : path.join(work, 'refused.html');
    const run = spawnSync(retrace, ['web', image, ...(single ? ['--single-file', output] : ['-o', site])], { encoding: 'utf8' });
    assert.equal(run.status, 1, name);
    assert.match(run.stderr, message);
    assert.equal(run.stderr.trim().split('\n').length, 1, run.stderr);
    if (single) {
      assert.ok(!existsSync(path.join(work, 'refused.html')), `${name}: no page written`);
      if (bytes) assert.deepEqual(readFileSync(image), bytes, `${name}: the image is as it was`);
    } else if (folder) assert.ok(!existsSync(path.join(folder, 'index.html')), `${name}: no page written`);
    else assert.ok(!existsSync(site), `${name}: no folder written`);
  }
});

// Test mode's run to its last frame, and the page's state then.
async function runToEnd(url, viewport) {
  const { page, errors } = await openPage(browser, url, viewport);
  await page.waitForFunction(() => window.retracePage && window.retracePage.test.done, null, { timeout: 120000 });
  return { page, errors };
}

test('the WebGL picture is the one SharpScaler makes for the native window, at sizes with and without whole multiples', async () => {
  const server = await serve(webDir);
  try {
    const cases = [
      // page, frames, viewport: 960 x 720 for the canvas (3 x 1.8 of mode 13h's 320 x 400);
      // 1000 x 750 (neither a whole multiple, of the intro's 320 x 400)
      ['roster.html', 300, { width: 960, height: 760 }],
      ['intro.html', 400, { width: 1000, height: 790 }],
    ];
    for (const [pageName, frames, viewport] of cases) {
      const { page, errors } = await runToEnd(server.url(`${pageName}?test&frames=${frames}&hash=no&reference`), viewport);
      const { drawing, reference, shown } = await page.evaluate(() => ({
        drawing: window.retracePage.renderer,
        reference: { ...window.retracePage.test.reference, pixels: Array.from(window.retracePage.test.reference.pixels) },
        shown: { ...window.retracePage.canvasSize(), data: Array.from(window.retracePage.canvasPixels()) },
      }));
      await page.close();
      assert.deepEqual(errors, []);
      assert.equal(drawing, 'webgl2', pageName);
      assert.deepEqual([shown.width, shown.height], [reference.width, reference.height], `${pageName}: canvas size`);
      let differing = 0, largest = 0, colours = new Set();
      for (let i = 0; i < reference.pixels.length; ++i) {
        const want = reference.pixels[i];
        colours.add(want & 0xFFFFFF);
        const difference = Math.max(Math.abs(((want >>> 16) & 255) - shown.data[i * 4]),
          Math.abs(((want >>> 8) & 255) - shown.data[i * 4 + 1]), Math.abs((want & 255) - shown.data[i * 4 + 2]));
        if (difference) ++differing;
        largest = Math.max(largest, difference);
      }
      assert.ok(colours.size > 16, `${pageName}: the frame shows a picture, not a flat screen`);
      // The shader takes the same integer steps: a pixel off by one is the most that rounding
      // could explain, and none is expected.
      assert.ok(largest <= 1, `${pageName} at ${shown.width} x ${shown.height}: ${differing} pixels differ, by up to ${largest}`);
    }
  } finally {
    await server.close();
  }
});

test('a 60 Hz display draws every one of the roster\'s one-frame changes, leaving out other frames instead', async () => {
  const frames = 4000;
  const server = await serve(webDir);
  let result;
  try {
    const { page, errors } = await runToEnd(server.url(`roster.html?test&frames=${frames}&hash=no&display=60`));
    result = await page.evaluate(() => window.retracePage.test);
    await page.close();
    assert.deepEqual(errors, []);
  } finally {
    await server.close();
  }
  const drawn = new Set(result.drawn);
  const changes = result.oneFrameChanges;
  // The bolts flash about every five seconds.
  assert.ok(changes.length >= 8, `one-frame changes at ${changes}`);
  for (const change of changes) assert.ok(drawn.has(change), `frame ${change} holds a one-frame change and was drawn`);
  // About 60 of every 70 frames drawn: the display left frames out.
  const expected = (frames * 60) / 70.086;
  assert.ok(Math.abs(result.drawn.length - expected) < 5, `${result.drawn.length} frames drawn, expected about ${expected}`);
  // Drawing the newest frame at each refresh alone would have lost some of them.
  const period = (449 * 800) / 25.175e6, refresh = 1 / 60;
  const newestAt = new Set();
  for (let t = refresh / 2; t < frames * period; t += refresh) newestAt.add(Math.floor(t / period + 1e-9));
  assert.ok(changes.some((change) => !newestAt.has(change)), 'some one-frame change falls on a frame the display leaves out');
});
