// SPDX-License-Identifier: GPL-3.0-or-later
// What the browser tests share: a static server for a folder on 127.0.0.1, headless Chromium
// (the machine's own, driven over the DevTools protocol by devtools.mjs), and a page's state
// and frame hashes.
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { launchChromium } from './devtools.mjs';

const contentTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.svg': 'image/svg+xml',
  '.webmanifest': 'application/manifest+json',
};

// Serves `root` on a free port of 127.0.0.1 until closed. setOffline(true): every request
// fails as with no network, until setOffline(false).
export async function serve(root) {
  let offline = false;
  const server = createServer(async (request, response) => {
    if (offline) {
      request.socket.destroy();
      return;
    }
    const name = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    const file = path.join(root, path.normalize(name).replace(/^(\.\.[/\\])+/, ''));
    try {
      const target = (await stat(file)).isDirectory() ? path.join(file, 'index.html') : file;
      const body = await readFile(target);
      response.writeHead(200, { 'Content-Type': contentTypes[path.extname(target)] || 'application/octet-stream' });
      response.end(body);
    } catch {
      response.writeHead(404);
      response.end('not found');
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: (page) => `http://127.0.0.1:${server.address().port}/${page}`,
    setOffline: (value) => { offline = value; server.closeAllConnections(); },
    close: () => new Promise((resolve) => { server.close(resolve); server.closeAllConnections(); }),
  };
}

function chromiumOnPath() {
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch {
      // not this one
    }
  }
  throw new Error('no chromium on PATH (scripts/install-deps.sh installs it)');
}

// This machine has no network beyond its package registries: keep Chromium from reaching out.
const quietArguments = ['--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--no-first-run', '--disable-quic', '--disable-gpu', '--no-default-browser-check', '--disable-extensions',
  '--disable-default-apps', '--disable-breakpad', '--password-store=basic', '--mute-audio'];
// Pages the tests keep open side by side run at full speed, in the colours the page draws,
// and a small /dev/shm (as in a container) does not starve the renderer.
const steadyArguments = ['--disable-background-timer-throttling', '--disable-backgrounding-occluded-windows',
  '--disable-renderer-backgrounding', '--force-color-profile=srgb', '--disable-dev-shm-usage', '--hide-scrollbars'];

// headless: false: in windows on DISPLAY (extra: more arguments, such as --window-size).
export async function launch({ headless = true, extra = [] } = {}) {
  const args = [...quietArguments.filter((arg) => headless || arg !== '--disable-gpu'), ...steadyArguments, ...extra];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return launchChromium(chromiumOnPath(), args, { headless });
}

// viewport null: the window's own size; touch and media as Browser.newPage takes them.
export async function openPage(browser, url, { width = 960, height = 760, viewport = { width, height }, touch = false,
  media = [] } = {}) {
  const page = await browser.newPage({ viewport, touch, media });
  const console = [];
  const errors = [];
  page.on('console', (message) => console.push(message.text()));
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.goto(url);
  return { page, console, errors };
}

export async function waitForState(page, state, timeout = 30000) {
  await page.waitForFunction((wanted) => window.retracePage && window.retracePage.state === wanted, state, { timeout });
}

// The canvas's pixels, RGBA from the top: the page draws its picture again to read it (a WebGL
// canvas is not kept once it has been shown).
export async function canvasPixels(page) {
  return page.evaluate(() => {
    const { width, height } = window.retracePage.canvasSize();
    return { width, height, data: Array.from(window.retracePage.canvasPixels()) };
  });
}

// The canvas as the screen shows it: how many distinct colours its pixels have.
export async function canvasColours(page) {
  return page.evaluate(() => {
    const pixels = window.retracePage.canvasPixels();
    const colours = new Set();
    for (let i = 0; i < pixels.length; i += 4 * 7) colours.add((pixels[i] << 16) | (pixels[i + 1] << 8) | pixels[i + 2]);
    return colours.size;
  });
}

// A digest of the canvas's pixels, to tell two looks of it apart.
export async function canvasDigest(page) {
  return page.evaluate(() => {
    const pixels = window.retracePage.canvasPixels();
    let hash = 2166136261;
    for (let i = 0; i < pixels.length; ++i) hash = Math.imul(hash ^ pixels[i], 16777619) >>> 0;
    return hash;
  });
}

// A screenshot of the page, as the user sees it, in distinct colours (decoded by the page).
export async function screenshotColours(page) {
  const png = (await page.screenshot()).toString('base64');
  return page.evaluate(async (data) => {
    const image = new Image();
    image.src = 'data:image/png;base64,' + data;
    await image.decode();
    const copy = document.createElement('canvas');
    copy.width = image.width;
    copy.height = image.height;
    const context = copy.getContext('2d');
    context.drawImage(image, 0, 0);
    const pixels = context.getImageData(0, 0, copy.width, copy.height).data;
    const colours = new Set();
    for (let i = 0; i < pixels.length; i += 4 * 7) colours.add((pixels[i] << 16) | (pixels[i + 1] << 8) | pixels[i + 2]);
    return colours.size;
  }, png);
}

// Where the centre of the studio path canvas's picture pixel x, y (of 320 x 200) is on the
// page, for mouse events.
export function pathCanvasPoint(page, x, y) {
  return page.evaluate(([px, py]) => {
    const box = document.querySelector('#path-canvas').getBoundingClientRect();
    return { x: box.left + (px + 0.5) * box.width / 320, y: box.top + (py + 0.5) * box.height / 200 };
  }, [x, y]);
}
