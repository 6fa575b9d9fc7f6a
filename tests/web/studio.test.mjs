// SPDX-License-Identifier: GPL-3.0-or-later
// retrace studio in headless Chromium, on a copy of examples/demo: a path point dragged and
// the show following it frame for frame as retrace capture of the saved sources; a broken
// script marked where the build says, then fixed and playing again; settings saved in place;
// the end screen's colours; and the server, which
// answers only with its token, serves and writes only the show's own files, and writes
// nothing outside the show's folder.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { chmodSync, cpSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { deflateSync } from 'node:zlib';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { launch, openPage, pathCanvasPoint } from './harness.mjs';

const webDir = process.env.RETRACE_WEB_DIR;
const retrace = path.join(process.env.RETRACE_BIN, 'retrace');
const sourceDir = process.env.RETRACE_SOURCE_DIR;
const work = mkdtempSync(path.join(tmpdir(), 'retrace-studio-'));
const show = path.join(work, 'show');
const outside = path.join(work, 'outside.txt');
const frames = 700;
let browser, studio, outsideBefore;

// Every file under `root` but the show's folder, with its bytes: what must not change.
function filesOutsideShow(root) {
  const found = {};
  const walk = (folder) => {
    for (const entry of readdirSync(folder, { withFileTypes: true })) {
      const full = path.join(folder, entry.name);
      if (full === show) continue;
      if (entry.isDirectory()) walk(full);
      else found[path.relative(root, full)] = readFileSync(full).toString('base64');
    }
  };
  walk(root);
  return found;
}

// Starts retrace studio on `folder`; resolves with its address once it prints it.
function startStudio(folder, { open = false, env = process.env } = {}) {
  const args = ['studio', folder, '--pages', webDir, ...(open ? [] : ['--no-open'])];
  const child = spawn(retrace, args, { stdio: ['ignore', 'pipe', 'pipe'], env });
  let stderr = '';
  child.stderr.on('data', (data) => { stderr += data; });
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  return new Promise((resolve, reject) => {
    let stdout = '';
    child.stdout.on('data', (data) => {
      stdout += data;
      const address = stdout.match(/at (http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]+\/)/);
      if (address) resolve({ child, url: address[1], exited, stderr: () => stderr });
    });
    exited.then((code) => reject(new Error(`retrace studio ended with ${code}: ${stderr}`)));
  });
}

// A request with the path exactly as written (no URL parser tidies its "..").
function raw(method, url, rawPath, body) {
  const { hostname, port } = new URL(url);
  return new Promise((resolve, reject) => {
    const sent = request({ hostname, port, path: rawPath, method }, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => resolve({ status: response.statusCode, body: Buffer.concat(chunks).toString() }));
    });
    sent.on('error', reject);
    sent.end(body);
  });
}

// A truecolor PNG of `width` x `height`, its pixels from colour(x, y) -> [r, g, b].
function truecolorPng(width, height, colour) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xFFFFFFFF;
    for (const b of bytes) c = crcTable[(c ^ b) & 0xFF] ^ (c >>> 8);
    return (c ^ 0xFFFFFFFF) >>> 0;
  };
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const length = Buffer.alloc(4), sum = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    sum.writeUInt32BE(crc(body));
    return Buffer.concat([length, body, sum]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;  // bits a channel
  header[9] = 2;  // RGB
  const rows = Buffer.alloc(height * (1 + width * 3));
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) rows.set(colour(x, y), y * (1 + width * 3) + 1 + x * 3);
  }
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A]), chunk('IHDR', header),
    chunk('IDAT', deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]);
}

// The PLTE chunk of a PNG: three bytes an entry.
function pngPalette(png) {
  for (let at = 8; at < png.length;) {
    const length = png.readUInt32BE(at);
    if (png.toString('ascii', at + 4, at + 8) === 'PLTE') return Array.from(png.subarray(at + 8, at + 8 + length));
    at += 12 + length;
  }
  throw new Error('no palette');
}

// [scr_crc32, dac_crc32] of every frame of retrace capture of the show's sources as saved.
function captureHashes() {
  const image = path.join(work, 'captured.img');
  const trace = path.join(work, 'captured.jsonl');
  execFileSync(retrace, ['build', path.join(show, 'show.toml'), '-o', image], { stdio: 'ignore' });
  execFileSync(retrace, ['capture', 'intro', '--image', image, '--frames', String(frames), '--trace', trace], { stdio: 'ignore' });
  const records = readFileSync(trace, 'utf8').trim().split('\n').map((line) => JSON.parse(line));
  records.pop();
  rmSync(image);
  rmSync(trace);
  return records.flatMap((r) => [r.scr_crc32, r.dac_crc32]);
}

// The hashes of the player's next whole run (test mode restarts it on each good build).
async function nextRunHashes(page) {
  await page.waitForFunction(() => {
    const player = document.querySelector('#player').contentWindow.retracePage;
    return player && player.test.done;
  }, null, { timeout: 120000 });
  return page.evaluate(() => document.querySelector('#player').contentWindow.retracePage.test.hashes);
}

async function openStudio() {
  const opened = await openPage(browser, studio.url + `?test&frames=${frames}`, { width: 1500, height: 1000 });
  await opened.page.waitForFunction(() => window.retraceStudio && window.retraceStudio.ready, null, { timeout: 30000 });
  return opened;
}

before(async () => {
  cpSync(path.join(sourceDir, 'examples/demo'), show, { recursive: true });
  writeFileSync(outside, 'kept as it is\n');
  outsideBefore = filesOutsideShow(work);
  studio = await startStudio(show);
  browser = await launch();
});
after(async () => {
  await browser?.close();
  if (studio && studio.child.exitCode === null) studio.child.kill('SIGKILL');
  rmSync(work, { recursive: true, force: true });
});

test('a broken script is marked at the line and column the build names; fixed, the show plays again', async () => {
  const { page, errors } = await openStudio();
  const first = await nextRunHashes(page);
  assert.deepEqual(first, captureHashes(), 'the first build plays as retrace capture shows it');

  const script = readFileSync(path.join(show, 'script.txt'), 'utf8');
  const lines = script.split('\n');
  lines[2] = 'EVERY {fastr}' + lines[2];
  const broken = lines.join('\n');
  await page.evaluate((text) => {
    const area = document.querySelector('#script-text');
    area.value = text;
    area.dispatchEvent(new Event('input'));
    window.retraceStudio.build = null;
  }, broken);
  await page.click('#tabs [data-panel=script]');
  await page.click('#script-save');
  await page.waitForFunction(() => window.retraceStudio.build && !window.retraceStudio.build.built);
  assert.equal(readFileSync(path.join(show, 'script.txt'), 'utf8'), broken, 'the save wrote the file');
  const listed = await page.locator('#problems li').allTextContents();
  assert.ok(listed.some((line) => line.startsWith('script.txt:3:7: unknown escape {fastr}')), listed.join('\n'));
  assert.deepEqual(await page.locator('#script-colours mark.problem').allTextContents(), ['{fastr}']);
  await page.waitForFunction(() => document.querySelector('#player').contentWindow.retracePage.state === 'refused');

  await page.evaluate((text) => {
    const area = document.querySelector('#script-text');
    area.value = text;
    area.dispatchEvent(new Event('input'));
  }, script);
  await page.evaluate(() => { window.retraceStudio.build = null; });
  await page.keyboard.press('Control+KeyS');
  await page.waitForFunction(() => window.retraceStudio.build && window.retraceStudio.build.built);
  assert.equal(await page.locator('#script-colours mark').allTextContents().then((marks) => marks.length), 0);
  assert.deepEqual(await nextRunHashes(page), first, 'fixed, it plays as before');
  assert.deepEqual(errors, []);
  await page.close();
});

test('a path point dragged: path.txt changes and the next frames follow it, as retrace capture of the saved sources', async () => {
  const { page, errors } = await openStudio();
  const before = await nextRunHashes(page);
  const pathBefore = readFileSync(path.join(show, 'path.txt'), 'utf8');
  assert.match(pathBefore, /^160 150$/m);

  // The point 160 150, dragged up to 160 120, with the mouse as a user drags it.
  const from = await pathCanvasPoint(page, 160, 150), to = await pathCanvasPoint(page, 160, 120);
  await page.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x: from.x, y: from.y });
  await page.send('Input.dispatchMouseEvent', { type: 'mousePressed', x: from.x, y: from.y, button: 'left', buttons: 1, clickCount: 1 });
  for (let step = 1; step <= 5; ++step) {
    const y = from.y + (to.y - from.y) * step / 5;
    await page.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x: from.x, y, button: 'left', buttons: 1 });
  }
  await page.send('Input.dispatchMouseEvent', { type: 'mouseReleased', x: to.x, y: to.y, button: 'left', buttons: 0, clickCount: 1 });
  await page.waitForFunction(() => window.retraceStudio.saves.some((s) => s.file === 'path.txt' && s.played));

  const pathAfter = readFileSync(path.join(show, 'path.txt'), 'utf8');
  assert.equal(pathAfter, pathBefore.replace(/^160 150$/m, '160 120'), 'only that point changed, comments kept');
  const after = await nextRunHashes(page);
  assert.notDeepEqual(after, before, 'the frames changed with the path');
  assert.deepEqual(after, captureHashes(), 'and they are the frames retrace capture takes of the saved sources');

  // Make a page: the folder retrace web writes, inside the show's folder, with this build.
  await page.click('#make-page');
  await page.waitForFunction(() => /^Wrote page\//.test(document.querySelector('#status').textContent));
  assert.deepEqual(readdirSync(path.join(show, 'page')).sort(),
    ['icon.svg', 'index.html', 'intro.js', 'intro.wasm', 'service_worker.js', 'show.html', 'show.img']);
  const single = readFileSync(path.join(show, 'page', 'show.html'), 'utf8');
  assert.match(single, /id="retrace-wasm">[A-Za-z0-9+/]/, 'the one-file page holds the wasm');
  assert.doesNotMatch(single, /src="intro\.js"/, 'and needs no script beside it');
  const built = path.join(work, 'built.img');
  execFileSync(retrace, ['build', path.join(show, 'show.toml'), '-o', built], { stdio: 'ignore' });
  assert.ok(readFileSync(path.join(show, 'page', 'show.img')).equals(readFileSync(built)));
  rmSync(built);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a sine and an arc added with their parameters start where the path stands, and path.txt gets their lines', async () => {
  const { page, errors } = await openStudio();
  const pathBefore = readFileSync(path.join(show, 'path.txt'), 'utf8');
  await page.evaluate(() => {
    const area = document.querySelector('#path-text');
    area.value = 'smooth\n0 150\n100 150\n';
    area.dispatchEvent(new Event('input'));
  });
  await page.click('#path-save');
  await page.waitForFunction(() => window.retraceStudio.path.preview && window.retraceStudio.path.preview.xs.at(-1) === 100);
  const added = async (kind, lastX) => {
    await page.evaluate((k) => {
      const select = document.querySelector('#shape-kind');
      select.value = k;
      select.dispatchEvent(new Event('change'));
    }, kind);
    await page.click('#shape-add');
    await page.waitForFunction((x) => window.retraceStudio.path.preview.xs.at(-1) === x, lastX);
  };
  await added('sine', 200);   // 100..200 around y 150, ending at 140
  await added('arc', 280);    // from x 200 over the top to 280: radius 40
  assert.equal(readFileSync(path.join(show, 'path.txt'), 'utf8'),
    'smooth\n0 150\n100 150\nsine x 100..200 centre 150 amplitude 10 wavelength 80\narc centre 240 140 radius 40 angle 180..0\n');
  const preview = await page.evaluate(() => window.retraceStudio.path.preview);
  assert.equal(Math.min(...preview.ys), 100, 'the arc reaches 40 rows above its centre');
  assert.deepEqual(await page.evaluate(() => window.retraceStudio.build.built), true);
  await page.evaluate((text) => {
    const area = document.querySelector('#path-text');
    area.value = text;
    area.dispatchEvent(new Event('input'));
    window.retraceStudio.build = null;
  }, pathBefore);
  await page.click('#path-save');
  await page.waitForFunction(() => window.retraceStudio.build && window.retraceStudio.build.built);
  assert.equal(readFileSync(path.join(show, 'path.txt'), 'utf8'), pathBefore);
  assert.deepEqual(errors, []);
  await page.close();
});

test('settings save in place in show.toml, comments kept; the end screen shows its markup\'s colours', async () => {
  const { page, errors } = await openStudio();
  const showToml = readFileSync(path.join(show, 'show.toml'), 'utf8');
  await page.click('#tabs [data-panel=settings]');
  await page.evaluate(() => {
    const intro = document.querySelector('#settings [name="effects.intro"]');
    intro.value = 'slide';
    const speed = document.querySelector('#settings [name="scroller.speed"]');
    speed.value = '3';
    window.retraceStudio.build = null;
  });
  await page.click('#settings-save');
  await page.waitForFunction(() => window.retraceStudio.build && window.retraceStudio.build.built);
  assert.equal(readFileSync(path.join(show, 'show.toml'), 'utf8'),
    showToml.replace('intro = "tiles"           # reveal', 'intro = "slide"           # reveal').replace('speed = 2\n', 'speed = 3\n'));
  assert.deepEqual(await nextRunHashes(page), captureHashes(), 'the show plays with the new settings');

  // The demo's end screen: its first row white on blue, the "RETRACE DEMO SHOW" in yellow.
  await page.click('#tabs [data-panel=end]');
  const cells = await page.evaluate(() => {
    const rows = document.querySelector('#end-grid').innerHTML.split('\n');
    const look = (row, column) => {
      const cell = new DOMParser().parseFromString(rows[row], 'text/html').body.children[column];
      return [cell.textContent, cell.style.color, cell.style.background];
    };
    return { rows: rows.length, columns: new DOMParser().parseFromString(rows[0], 'text/html').body.children.length,
      corner: look(0, 0), title: look(1, 3), below: look(24, 0) };
  });
  assert.equal(cells.rows, 25);
  assert.equal(cells.columns, 80);
  assert.deepEqual(cells.corner, ['╔', 'rgb(255, 255, 255)', 'rgb(0, 0, 170)']);
  assert.deepEqual(cells.title, ['R', 'rgb(255, 255, 85)', 'rgb(0, 0, 170)']);
  assert.equal(cells.below[2], 'rgb(0, 0, 0)');

  writeFileSync(path.join(show, 'show.toml'), showToml);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a truecolor picture dropped is quantised as the build does; the palette marks what the font and the script use', async () => {
  const { page, errors } = await openStudio();
  await nextRunHashes(page);
  const picture = readFileSync(path.join(show, 'picture.png'));
  const dropped = truecolorPng(320, 200, (x, y) => [x * 255 / 319, y * 255 / 199, (x + y) % 256]);
  await page.click('#tabs [data-panel=art]');
  await page.evaluate((bytes) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(bytes)], 'gradient.png', { type: 'image/png' }));
    window.retraceStudio.build = null;
    document.querySelector('.drop[data-role=picture]').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));
  }, Array.from(dropped));
  await page.waitForFunction(() => window.retraceStudio.build && window.retraceStudio.build.built);
  assert.ok(readFileSync(path.join(show, 'picture.png')).equals(dropped), 'the dropped file is the picture now');
  assert.deepEqual(await nextRunHashes(page), captureHashes(), 'it plays as retrace capture of the saved sources');

  // The script's {push} and {copy} ranges are 100..115 and 160..175; they and the entries the
  // glyphs draw with keep the font sheet's own colours, out of the quantised picture's way.
  const cells = await page.evaluate(() => Array.from(document.querySelectorAll('#palette div'),
    (cell) => [cell.textContent, cell.style.background]));
  assert.equal(cells.length, 256);
  const marked = (letter) => cells.flatMap(([mark], entry) => (mark.includes(letter) ? [entry] : []));
  assert.deepEqual(marked('S'), [...Array.from({ length: 16 }, (_, i) => 100 + i), ...Array.from({ length: 16 }, (_, i) => 160 + i)]);
  const sheet = pngPalette(readFileSync(path.join(show, 'font.png')));
  const asShown = (v) => Math.floor((v >> 2) * 255 / 63);
  // Entry 0 (the glyphs' ground, the strip's band) stays black and 255 white.
  const fontEntries = marked('F').filter((e) => e !== 0 && e !== 255);
  assert.ok(fontEntries.length > 1, marked('F').join(' '));
  for (const entry of [...fontEntries, ...marked('S')]) {
    const [r, g, b] = sheet.slice(entry * 3, entry * 3 + 3).map(asShown);
    assert.equal(cells[entry][1], `rgb(${r}, ${g}, ${b})`, `entry ${entry}`);
  }

  writeFileSync(path.join(show, 'picture.png'), picture);
  assert.deepEqual(errors, []);
  await page.close();
});

test('the server answers only with its token and serves and writes only the show\'s own files, inside its folder', async () => {
  const { url } = studio;
  const token = new URL(url).pathname.split('/')[1];
  for (const [rawPath, status] of [['/', 403], ['/show.toml', 403], ['/0123456789abcdef0123456789abcdef/', 403],
    [`/${token}x/`, 403], [`/${token}`, 403], [`/${token}/`, 200], [`/${token}/files/show.toml`, 200]]) {
    assert.equal((await raw('GET', url, rawPath)).status, status, rawPath);
  }
  const escapes = ['../outside.txt', '..%2foutside.txt', '%2e%2e/outside.txt', '%2E%2E%2Foutside.txt',
    encodeURIComponent(outside), outside, '%2fetc%2fpasswd', 'page/../../outside.txt', 'picture.png/../../outside.txt'];
  for (const name of escapes) {
    for (const method of ['GET', 'PUT']) {
      const answer = await raw(method, url, `/${token}/files/${name}`, 'written from outside\n');
      assert.ok(answer.status === 403 || answer.status === 404, `${method} ${name}: ${answer.status}`);
      assert.ok(!answer.body.includes('kept as it is'), `${method} ${name} read the file outside`);
    }
  }
  assert.equal((await raw('GET', url, `/${token}/player/../../outside.txt`)).status, 404);
  const script = readFileSync(path.join(show, 'script.txt'));
  assert.equal((await raw('PUT', url, `/${token}/files/script.txt`, Buffer.alloc(17 << 20, 0x41))).status, 413);
  assert.ok(readFileSync(path.join(show, 'script.txt')).equals(script), 'a body larger than any source is not written');

  // A show.toml that names a file outside its folder: neither read nor written through it.
  const showToml = readFileSync(path.join(show, 'show.toml'), 'utf8');
  const moved = await raw('POST', url, `/${token}/api/settings`, 'path.file="../outside.txt"');
  assert.equal(moved.status, 200, moved.body);
  assert.match(JSON.parse(moved.body).problems[0].message, /leads out of the show's folder/);
  assert.equal(JSON.parse(moved.body).built, false);
  assert.equal((await raw('GET', url, `/${token}/files/../outside.txt`)).status, 403);
  assert.equal((await raw('PUT', url, `/${token}/files/../outside.txt`, 'x')).status, 403);
  assert.equal((await raw('PUT', url, `/${token}/files/show.toml`, showToml)).status, 200);
  assert.equal(readFileSync(path.join(show, 'show.toml'), 'utf8'), showToml);

  assert.deepEqual(filesOutsideShow(work), outsideBefore, 'nothing outside the show\'s folder was written');
  assert.ok(!readdirSync(show).some((name) => name.includes('.retrace-')), 'no temporary left in the folder');

  // Ctrl+C ends it, saying so.
  studio.child.kill('SIGINT');
  assert.equal(await studio.exited, 130);
  assert.match(studio.stderr(), /^retrace studio: stopped by SIGINT$/m);
});

test('an empty folder starts from retrace new\'s show', async () => {
  const empty = path.join(work, 'empty');
  mkdirSync(empty);
  const fresh = await startStudio(empty);
  try {
    const answer = JSON.parse((await raw('GET', fresh.url, new URL(fresh.url).pathname + 'api/show')).body);
    assert.equal(answer.built, true);
    assert.deepEqual(answer.sources.map((s) => s.role), ['show', 'picture', 'font', 'script', 'end_screen', 'path']);
    const made = path.join(work, 'made');
    execFileSync(retrace, ['new', made], { stdio: 'ignore' });
    for (const name of readdirSync(made)) assert.ok(readFileSync(path.join(empty, name)).equals(readFileSync(path.join(made, name))), name);
  } finally {
    fresh.child.kill('SIGTERM');
    assert.equal(await fresh.exited, 128 + 15);
  }
});

test('the roster\'s sources: a name changed plays as retrace capture of the saved sources; a name the font lacks is marked', async () => {
  const roster = path.join(work, 'roster');
  execFileSync(retrace, ['export', 'roster', roster], { stdio: 'ignore' });
  const rosterStudio = await startStudio(roster);
  try {
    const { page, errors } = await openPage(browser, rosterStudio.url + `?test&frames=${frames}`, { width: 1500, height: 1000 });
    await page.waitForFunction(() => window.retraceStudio && window.retraceStudio.ready, null, { timeout: 30000 });
    await nextRunHashes(page);
    const names = readFileSync(path.join(roster, 'names.txt'), 'utf8');
    const save = async (text) => {
      await page.evaluate((t) => {
        document.querySelector('#names-text').value = t;
        window.retraceStudio.build = null;
      }, text);
      await page.click('#names-save');
      await page.waitForFunction(() => window.retraceStudio.build);
      return page.evaluate(() => window.retraceStudio.build.built);
    };

    const lines = names.split('\n');
    lines[3] = 'KEST~RELINE';
    assert.equal(await save(lines.join('\n')), false);
    const listed = await page.locator('#problems li').allTextContents();
    assert.ok(listed.some((line) => line.startsWith("names.txt:4:5: U+007E '~' has no glyph in the font sheet")), listed.join('\n'));

    lines[3] = 'COPPERWIRE';
    assert.equal(await save(lines.join('\n')), true);
    const shown = await nextRunHashes(page);
    const image = path.join(work, 'roster.img');
    const trace = path.join(work, 'roster.jsonl');
    execFileSync(retrace, ['build', path.join(roster, 'roster.toml'), '-o', image], { stdio: 'ignore' });
    execFileSync(retrace, ['capture', 'roster', '--image', image, '--frames', String(frames), '--trace', trace], { stdio: 'ignore' });
    const records = readFileSync(trace, 'utf8').trim().split('\n').map((line) => JSON.parse(line));
    records.pop();
    assert.deepEqual(shown, records.flatMap((r) => [r.scr_crc32, r.dac_crc32]));
    assert.deepEqual(errors, []);
    await page.close();
  } finally {
    rosterStudio.child.kill('SIGINT');
    await rosterStudio.exited;
  }
});

test('the address opens with xdg-open only where a desktop is there', async () => {
  // A stand-in xdg-open that notes the address it was given.
  const bin = path.join(work, 'fake-bin');
  mkdirSync(bin, { recursive: true });
  const noted = path.join(work, 'opened.txt');
  writeFileSync(path.join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s' "$1" > '${noted}'\n`);
  chmodSync(path.join(bin, 'xdg-open'), 0o755);
  const base = { ...process.env, PATH: `${bin}:${process.env.PATH}` };
  delete base.DISPLAY;
  delete base.WAYLAND_DISPLAY;
  const cases = [
    // environment, --no-open left out, whether it opens
    [{ DISPLAY: ':99' }, true, true],
    [{ WAYLAND_DISPLAY: 'wayland-0' }, true, true],
    [{ DISPLAY: '' }, true, false],
    [{}, true, false],
    [{ DISPLAY: ':99' }, false, false],
  ];
  for (const [env, open, opens] of cases) {
    rmSync(noted, { force: true });
    const run = await startStudio(show, { open, env: { ...base, ...env } });
    // One that opens is waited for; one that does not is given a moment to show it does not.
    for (let waited = 0; waited < (opens ? 10000 : 300) && !existsSync(noted); waited += 50) {
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    run.child.kill('SIGINT');
    await run.exited;
    assert.equal(existsSync(noted) ? readFileSync(noted, 'utf8') : null, opens ? run.url : null, JSON.stringify([env, open]));
  }
});
