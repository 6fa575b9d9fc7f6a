// SPDX-License-Identifier: GPL-3.0-or-later
// retrace studio in headless Chromium, on a copy of examples/demo: from a script's save to
// the new show's first frame on the player's canvas, and the player's cost while it plays
// against the intro page alone. With --screenshot FILE, the page editing the path, as the
// README shows it.
//
//   node bench/studio_bench.mjs build/web build-bench/bin/retrace [--screenshot docs/studio.png]
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { spawn } from 'node:child_process';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const { serve, launch, openPage, waitForState, pathCanvasPoint } = await import(path.join(here, '../tests/web/harness.mjs'));
const [webDir, retrace] = process.argv.slice(2, 4).map((p) => path.resolve(p));
const screenshotAt = process.argv.indexOf('--screenshot');
const screenshot = screenshotAt > 0 ? path.resolve(process.argv[screenshotAt + 1]) : null;
const work = mkdtempSync(path.join(tmpdir(), 'retrace-studio-bench-'));
const show = path.join(work, 'demo');
cpSync(path.join(here, '../examples/demo'), show, { recursive: true });

const quantile = (values, q) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
};

const studio = spawn(retrace, ['studio', show, '--no-open', '--pages', webDir], { stdio: ['ignore', 'pipe', 'inherit'] });
const url = await new Promise((resolve) => {
  let out = '';
  studio.stdout.on('data', (data) => { out += data; const m = out.match(/at (http:\S+)/); if (m) resolve(m[1]); });
});
const browser = await launch();
try {
  const { page } = await openPage(browser, url, { width: 1500, height: 1000 });
  await page.waitForFunction(() => window.retraceStudio && window.retraceStudio.ready, null, { timeout: 30000 });
  await page.waitForTimeout(1000);

  // Twelve saves of the script, each a good edit, a second apart.
  const script = readFileSync(path.join(show, 'script.txt'), 'utf8');
  await page.click('#tabs [data-panel=script]');
  const saves = 12;
  for (let i = 0; i < saves; ++i) {
    await page.evaluate((text) => {
      const area = document.querySelector('#script-text');
      area.value = text;
      area.dispatchEvent(new Event('input'));
    }, script.replace('WELCOME', i % 2 ? 'WELCOME' : 'HELLO AND WELCOME'));
    await page.click('#script-save');
    await page.waitForFunction((n) => window.retraceStudio.saves.length === n && window.retraceStudio.saves[n - 1].frameMs !== null,
      i + 1, { timeout: 10000 });
    await page.waitForTimeout(1000);
  }
  const measured = await page.evaluate(() => window.retraceStudio.saves.map((s) => ({
    answer: s.builtMs - s.savedMs, frame: s.frameMs - s.savedMs })));
  const frames = measured.map((m) => m.frame), answers = measured.map((m) => m.answer);
  console.log(`script saves: ${saves}; save to the server's answer (write, build, image): median ${quantile(answers, 0.5).toFixed(1)} ms, ` +
    `max ${Math.max(...answers).toFixed(1)} ms`);
  console.log(`save to the new show's first frame: min ${Math.min(...frames).toFixed(1)} ms, median ${quantile(frames, 0.5).toFixed(1)} ms, ` +
    `max ${Math.max(...frames).toFixed(1)} ms`);

  // The player's own time per animation frame, over 10 s, against the intro page alone.
  await page.evaluate(() => { document.querySelector('#player').contentWindow.retracePage.stats.workMs.length = 0; });
  await page.waitForTimeout(10000);
  const inStudio = await page.evaluate(() => document.querySelector('#player').contentWindow.retracePage.stats.workMs);
  const server = await serve(webDir);
  const alone = await openPage(browser, server.url('intro.html'), { width: 960, height: 760 });
  await waitForState(alone.page, 'running');
  await alone.page.evaluate(() => { window.retracePage.stats.workMs.length = 0; });
  await alone.page.waitForTimeout(10000);
  const onItsOwn = await alone.page.evaluate(() => window.retracePage.stats.workMs);
  await alone.page.close();
  await server.close();
  for (const [name, values] of [['player in the studio', inStudio], ['intro page alone', onItsOwn]]) {
    console.log(`${name}: ${values.length} animation frames in 10 s, median ${quantile(values, 0.5).toFixed(1)} ms in our code, ` +
      `p99 ${quantile(values, 0.99).toFixed(1)} ms`);
  }

  if (screenshot) {
    // A point dragged up, far enough that the build warns of a steep stretch there.
    await page.click('#tabs [data-panel=path]');
    const from = await pathCanvasPoint(page, 200, 158), to = await pathCanvasPoint(page, 200, 100);
    await page.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x: from.x, y: from.y });
    await page.send('Input.dispatchMouseEvent', { type: 'mousePressed', x: from.x, y: from.y, button: 'left', buttons: 1, clickCount: 1 });
    await page.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x: to.x, y: to.y, button: 'left', buttons: 1 });
    await page.send('Input.dispatchMouseEvent', { type: 'mouseReleased', x: to.x, y: to.y, button: 'left', buttons: 0, clickCount: 1 });
    await page.waitForTimeout(6000);
    writeFileSync(screenshot, await page.screenshot());
    console.log(`screenshot: ${screenshot}`);
  }
  await page.close();
} finally {
  await browser.close();
  studio.kill('SIGINT');
  rmSync(work, { recursive: true, force: true });
}
