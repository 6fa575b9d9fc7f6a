// SPDX-License-Identifier: GPL-3.0-or-later
// The pages of make web in headless Chromium: the picture, the keys, the end, dropped images.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { serve, launch, openPage, waitForState, canvasColours, canvasDigest, screenshotColours } from './harness.mjs';

const webDir = process.env.RETRACE_WEB_DIR;
let server, browser;
before(async () => {
  server = await serve(webDir);
  browser = await launch();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

// The intro's end as retrace capture sees it: where the cursor stands, and the rows of the
// text screen's runs of plain ASCII text, trimmed.
function captureEnd() {
  const work = mkdtempSync(path.join(tmpdir(), 'retrace-web-'));
  try {
    const trace = path.join(work, 'trace.jsonl');
    execFileSync(path.join(process.env.RETRACE_BIN, 'retrace'), ['capture', 'intro', '--frames', '3000',
      '--key', '100:kp-minus', '--trace', trace, '--dump', path.join(work, 'dump')], { stdio: 'ignore' });
    const cursor = JSON.parse(readFileSync(trace, 'utf8').trim().split('\n').pop()).cursor;
    const cells = readFileSync(path.join(work, 'dump', 'final.txt'));
    const rows = [];
    for (let row = 0; row < 25; ++row) {
      const codes = [];
      for (let col = 0; col < 80; ++col) codes.push(cells[(row * 80 + col) * 2]);
      // The runs of plain ASCII between the code page 437 signs.
      const text = codes.map((c) => (c >= 0x20 && c < 0x7F ? String.fromCharCode(c) : '\n')).join('');
      for (const run of text.split('\n')) if (run.trim().length >= 3) rows.push(run.trim());
    }
    return { cursor, rows };
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}

// Virtual time runs with the page's clock, so "a while" is real time here.
const runFor = (page, ms) => page.waitForTimeout(ms);

test('the intro page shows its picture, Alt+Enter goes fullscreen; keypad minus leaves the end screen, its cursor and its text in the console', async () => {
  const { page, errors, console: consoleLines } = await openPage(browser, server.url('intro.html'));
  await waitForState(page, 'running');
  await runFor(page, 3000);
  assert.ok((await screenshotColours(page)) > 16, 'a screenshot of the running intro is more than a few flat colours');

  await page.keyboard.press('Minus');  // the main-row key is not the intro's
  await runFor(page, 1500);
  assert.equal(await page.evaluate(() => window.retracePage.state), 'running');

  // Alt+Enter is the page's: fullscreen, and the show goes on.
  await page.keyboard.press('Alt+Enter');
  await page.waitForFunction(() => document.fullscreenElement !== null, null, { timeout: 5000 });
  await page.keyboard.press('Alt+Enter');
  await page.waitForFunction(() => document.fullscreenElement === null, null, { timeout: 5000 });
  assert.equal(await page.evaluate(() => window.retracePage.state), 'running');

  await page.keyboard.press('NumpadSubtract');
  await waitForState(page, 'ended', 20000);
  assert.equal(await page.evaluate(() => window.retracePage.exitCode), 0);
  // The text screen the intro left, its cursor where DOS left it (as a capture sees it), and
  // the cursor blinking on the canvas as on a VGA.
  const expected = captureEnd();
  assert.deepEqual(await page.evaluate(() => window.retracePage.end), { mode: 3, cursor: expected.cursor });
  // The browser's console as the DOS console: the end screen's text.
  const logged = consoleLines.join('\n');
  assert.ok(expected.rows.length > 0);
  for (const row of expected.rows) assert.ok(logged.includes(row), `the console has "${row}"`);
  assert.ok((await canvasColours(page)) >= 2, 'the end screen stays on the canvas');
  const looks = new Set();
  for (let i = 0; i < 8; ++i) {
    looks.add(await canvasDigest(page));
    await runFor(page, 70);
  }
  assert.ok(looks.size >= 2, 'the cursor blinks');
  assert.ok(await page.isVisible('#again'), 'a play again button');
  await page.click('#again');
  await waitForState(page, 'running');
  assert.deepEqual(errors, []);
});

test('any key ends the roster', async () => {
  for (const key of ['KeyQ', 'ArrowLeft', 'Space']) {
    const { page, errors } = await openPage(browser, server.url('roster.html'));
    await waitForState(page, 'running');
    await runFor(page, 800);
    await page.keyboard.press(key);
    await waitForState(page, 'ended', 10000);
    assert.deepEqual(errors, [], key);
    await page.close();
  }
});

test('a page that gets no animation frames for a while (a hidden tab) pauses the show, not racing to catch up', async () => {
  const { page } = await openPage(browser, server.url('roster.html'));
  await waitForState(page, 'running');
  await runFor(page, 500);
  const before = await page.evaluate(() => window.retracePage.frameShown);
  // Two seconds without a turn of the event loop, as a hidden tab gets no animation frames.
  await page.evaluate(() => { const start = performance.now(); while (performance.now() - start < 2000); });
  await runFor(page, 300);
  const after = await page.evaluate(() => window.retracePage.frameShown);
  // Racing would show the 160 frames of those 2.3 s; pausing shows only the last 0.3 s.
  assert.ok(after > before, 'the show goes on');
  assert.ok(after - before < 80, `frames ${before} to ${after}`);
  await page.close();
});

test('the page suppresses the browser action only for keys the show takes', async () => {
  const cases = [
    // page, KeyboardEvent init, whether the page takes it
    ['intro.html', { code: 'NumpadSubtract', key: '-' }, true],
    ['intro.html', { code: 'Escape', key: 'Escape' }, true],
    ['intro.html', { code: 'NumpadAdd', key: '+' }, true],
    ['intro.html', { code: 'Minus', key: '-' }, false],
    ['intro.html', { code: 'Equal', key: '+', shiftKey: true }, false],
    ['intro.html', { code: 'KeyA', key: 'a' }, false],
    ['intro.html', { code: 'F5', key: 'F5' }, false],
    ['roster.html', { code: 'KeyA', key: 'a' }, true],
    ['roster.html', { code: 'F5', key: 'F5' }, true],
    ['roster.html', { code: 'KeyR', key: 'r', ctrlKey: true }, false],
    ['roster.html', { code: 'AudioVolumeUp', key: 'AudioVolumeUp' }, false],
  ];
  const pages = {};
  for (const [name, init, taken] of cases) {
    if (!pages[name]) {
      pages[name] = (await openPage(browser, server.url(name + '?test&frames=100000'))).page;
      await waitForState(pages[name], 'running');
    }
    const prevented = await pages[name].evaluate((eventInit) => {
      const event = new KeyboardEvent('keydown', { ...eventInit, cancelable: true, bubbles: true });
      window.dispatchEvent(event);
      return event.defaultPrevented;
    }, init);
    assert.equal(prevented, taken, `${name} ${JSON.stringify(init)}`);
  }
  for (const page of Object.values(pages)) await page.close();
});

// Drops a file of these bytes on the page, as a user would drag it there.
async function dropFile(page, name, bytes) {
  await page.evaluate(([fileName, data]) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(data)], fileName));
    window.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, cancelable: true }));
  }, [name, Array.from(bytes)]);
}

test('a truncated image dropped on the intro page is refused with its problem listed; a whole one plays', async () => {
  const { page } = await openPage(browser, server.url('intro.html'));
  await waitForState(page, 'running');
  await dropFile(page, 'cut.img', new Uint8Array(1000));
  await waitForState(page, 'refused');
  const problems = await page.locator('#problems li').allTextContents();
  assert.equal(problems.length, 1);
  assert.match(problems[0], /^cut\.img: not an intro image: 1000 bytes, expected 188710/);
  assert.ok(await page.isVisible('#problems'));

  const work = mkdtempSync(path.join(tmpdir(), 'retrace-web-'));
  try {
    const image = path.join(work, 'whole.img');
    execFileSync(path.join(process.env.RETRACE_BIN, 'retrace'), ['export', 'intro', image], { stdio: 'ignore' });
    await dropFile(page, 'whole.img', readFileSync(image));
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
  await waitForState(page, 'running');
  assert.ok(!(await page.isVisible('#problems')), 'the problems are gone');
});

// Where an element is on the page, and whether all of it is inside the viewport.
function boxOf(page, selector) {
  return page.evaluate((s) => {
    const box = document.querySelector(s).getBoundingClientRect();
    const inside = box.left >= 0 && box.top >= 0 && box.right <= innerWidth + 0.5 && box.bottom <= innerHeight + 0.5;
    return { width: box.width, height: box.height, top: box.top, bottom: box.bottom, inside };
  }, selector);
}

test('once a show has ended, Tab reaches Fullscreen and Play again on both pages, and Enter plays again', async () => {
  for (const [name, endKey] of [['intro.html', 'NumpadSubtract'], ['roster.html', 'Space']]) {
    const { page, errors } = await openPage(browser, server.url(name));
    await waitForState(page, 'running');
    await runFor(page, 500);
    await page.keyboard.press(endKey);
    await waitForState(page, 'ended', 20000);
    const focused = [];
    for (let i = 0; i < 4 && !focused.includes('again'); ++i) {
      await page.keyboard.press('Tab');
      focused.push(await page.evaluate(() => document.activeElement.id));
    }
    assert.ok(focused.includes('fullscreen') && focused.includes('again'), `${name}: Tab went to ${focused}`);
    await page.keyboard.press('Enter');
    await waitForState(page, 'running');
    assert.deepEqual(errors, [], name);
    await page.close();
  }
});

test('the status line is announced, and a long list of problems scrolls in its own box without hiding the picture or the buttons', async () => {
  const { page } = await openPage(browser, server.url('intro.html'), { width: 800, height: 600 });
  await waitForState(page, 'running');
  assert.equal(await page.evaluate(() => document.getElementById('status').getAttribute('aria-live')), 'polite');
  const lines = Array.from({ length: 43 }, (_, i) => `show.img: problem ${i + 1} of 43`);
  await page.evaluate((text) => window.retracePage.showProblems(text), lines.join('\n'));
  const list = await boxOf(page, '#problems');
  assert.ok(list.height <= 600 / 3 + 1, `the list is ${list.height} px high`);
  assert.ok(await page.evaluate(() => { const l = document.getElementById('problems'); return l.scrollHeight > l.clientHeight; }),
    'the list scrolls');
  const canvas = await boxOf(page, '#screen');
  assert.ok(canvas.inside && canvas.height >= 300, `the canvas: ${JSON.stringify(canvas)}`);
  for (const button of ['#fullscreen', '#status']) assert.ok((await boxOf(page, button)).inside, `${button} on screen`);
  await page.close();
});

test('with reduced motion asked for, a page waits for Play and says the show flashes', async () => {
  const { page, errors } = await openPage(browser, server.url('roster.html'),
    { media: [{ name: 'prefers-reduced-motion', value: 'reduce' }] });
  await waitForState(page, 'paused');
  await runFor(page, 1000);
  assert.equal(await page.evaluate(() => window.retracePage.frameShown), null, 'nothing played');
  assert.match(await page.evaluate(() => document.getElementById('status').textContent), /flashes/);
  assert.ok(await page.isVisible('#play'));
  await page.click('#play');
  await waitForState(page, 'running');
  await page.waitForFunction(() => window.retracePage.frameShown > 10, null, { timeout: 10000 });
  assert.ok(!(await page.isVisible('#play')));
  assert.deepEqual(errors, []);
  await page.close();
});

test('on a phone, in either orientation, the page fits, speaks of taps, and taps end both shows', async () => {
  for (const viewport of [{ width: 390, height: 844 }, { width: 844, height: 390 }]) {
    // The roster: a tap on the picture is any key.
    const roster = await openPage(browser, server.url('roster.html'), { viewport, touch: true });
    await waitForState(roster.page, 'running');
    assert.match(await roster.page.evaluate(() => document.getElementById('status').textContent), /tap/);
    const canvas = await boxOf(roster.page, '#screen');
    assert.ok(canvas.inside && canvas.width >= Math.min(viewport.width, viewport.height) * 0.8, JSON.stringify(canvas));
    assert.ok((await boxOf(roster.page, '#fullscreen')).inside);
    await runFor(roster.page, 500);
    await roster.page.tap('#screen');
    await waitForState(roster.page, 'ended', 10000);
    assert.deepEqual(roster.errors, []);
    await roster.page.close();

    // The intro: its keys are buttons below the picture, not over it.
    const intro = await openPage(browser, server.url('intro.html'), { viewport, touch: true });
    await waitForState(intro.page, 'running');
    assert.match(await intro.page.evaluate(() => document.getElementById('status').textContent), /below/);
    const key = await boxOf(intro.page, '#keys [data-code="NumpadSubtract"]');
    const picture = await boxOf(intro.page, '#screen');
    assert.ok(key.inside && key.height >= 44 && key.top >= picture.bottom, `the key ${JSON.stringify(key)}, the picture ${JSON.stringify(picture)}`);
    assert.ok(await intro.page.isVisible('#keys [data-code="Escape"]'));
    await runFor(intro.page, 500);
    await intro.page.tap('#keys [data-code="NumpadSubtract"]');
    await waitForState(intro.page, 'ended', 20000);
    assert.deepEqual(intro.errors, []);
    await intro.page.close();
  }
});

test('the intro\'s key buttons are keys as any key is: a mouse click on Escape ends the show once', async () => {
  const { page, errors } = await openPage(browser, server.url('intro.html'));
  await waitForState(page, 'running');
  await runFor(page, 500);
  // Hidden until the pointer is over the page: the click's move brings it.
  await page.click('#keys [data-code="Escape"]');
  await waitForState(page, 'ended', 20000);
  assert.equal(await page.evaluate(() => window.retracePage.exitCode), 0);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a page can be installed, works offline after its first load, and gets its files again when they change', async () => {
  const work = mkdtempSync(path.join(tmpdir(), 'retrace-web-'));
  const site = await serve(work);
  try {
    cpSync(webDir, work, { recursive: true });
    const { page, errors } = await openPage(browser, site.url('intro.html'));
    await waitForState(page, 'running');
    await page.waitForFunction(() => window.retracePage.offline.ready, null, { timeout: 20000 });
    // The tests' browser contexts are private windows, which install nothing.
    const { installabilityErrors } = await page.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors.filter((e) => e.errorId !== 'in-incognito'), []);

    const loadsAgain = async (label) => {
      await page.goto(site.url('intro.html'));
      await waitForState(page, 'running');
      await page.waitForFunction(() => window.retracePage.frameShown > 10, null, { timeout: 10000 });
      assert.deepEqual(errors, [], label);
    };
    site.setOffline(true);
    await loadsAgain('offline');

    // A new intro.html on the server: the next load has it, and so has the cache.
    site.setOffline(false);
    const html = readFileSync(path.join(work, 'intro.html'), 'utf8');
    writeFileSync(path.join(work, 'intro.html'), html.replace('<head>', '<head>\n<meta name="edition" content="2">'));
    const edition = () => page.evaluate(() => document.querySelector('meta[name="edition"]')?.content ?? null);
    await loadsAgain('online');
    assert.equal(await edition(), '2');
    site.setOffline(true);
    await loadsAgain('offline again');
    assert.equal(await edition(), '2');
    await page.close();
  } finally {
    await site.close();
    rmSync(work, { recursive: true, force: true });
  }
});

test('without WebGL2 the page draws the show on a 2D canvas', async () => {
  // ?canvas=2d stands for a browser that offers no WebGL2.
  const { page, errors } = await openPage(browser, server.url('roster.html?canvas=2d'));
  await waitForState(page, 'running');
  await runFor(page, 1500);
  assert.equal(await page.evaluate(() => window.retracePage.renderer), '2d');
  assert.ok((await canvasColours(page)) > 16, 'the canvas shows the picture');
  assert.ok((await screenshotColours(page)) > 16, 'and so does the page');
  await page.keyboard.press('Space');
  await waitForState(page, 'ended', 10000);
  assert.deepEqual(errors, []);
  await page.close();
});
