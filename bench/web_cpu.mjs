// SPDX-License-Identifier: GPL-3.0-or-later
// What the pages cost a machine with no GPU: Chromium in a real window on an Xvfb of its own,
// drawing in software, playing the intro, the roster, and the roster's end screen (after a
// key), each at three window sizes. For each, the CPU of all of Chromium's processes (browser,
// GPU, renderer, ...) and of the X server over SECONDS, as a share of one core, the median of
// ROUNDS. Each page folder given is measured in the same rounds, in turn, so that two builds
// (before and after a change) meet the same load.
//
// Chromium offers no WebGL on a machine without a GPU unless told to draw it in software:
// --gl swiftshader (its own Vulkan in software, --enable-unsafe-swiftshader, the default),
// llvmpipe (Mesa's OpenGL in software, --ignore-gpu-blocklist) or none (as it comes: the pages
// fall back to a 2D canvas).
//
//   node bench/web_cpu.mjs [--seconds S] [--rounds N] [--sizes 640x520,1280x1024,1920x1200]
//                          [--gl swiftshader|llvmpipe|none] [--query canvas=2d] DIR...
// --query adds to each page's address (canvas=2d: the 2D canvas the pages fall back to).
import { spawn } from 'node:child_process';
import { readFileSync, readdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const { serve, launch, openPage, waitForState } = await import(path.join(here, '../tests/web/harness.mjs'));

const options = { seconds: 10, rounds: 3, sizes: '640x520,1280x1024,1920x1200', gl: 'swiftshader', query: '' };
const dirs = [];
const argv = process.argv.slice(2);
for (let i = 0; i < argv.length; ++i) {
  if (argv[i].startsWith('--')) options[argv[i].slice(2)] = argv[++i];
  else dirs.push(path.resolve(argv[i]));
}
if (dirs.length === 0) {
  console.error('usage: node bench/web_cpu.mjs [--seconds S] [--rounds N] [--sizes WxH,...] DIR...');
  process.exit(2);
}
const glArguments = { swiftshader: ['--enable-unsafe-swiftshader'], llvmpipe: ['--ignore-gpu-blocklist'], none: [] }[options.gl];
if (!glArguments) throw new Error(`--gl ${options.gl}: expected swiftshader, llvmpipe or none`);
const sizes = options.sizes.split(',').map((size) => size.split('x').map(Number));
const ticksPerSecond = 100;  // USER_HZ, what /proc counts CPU time in on Linux

// utime + stime of a process, in ticks (0 once it is gone).
function cpuTicks(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return Number(fields[11]) + Number(fields[12]);
  } catch {
    return 0;
  }
}

// Chromium's kind of process: browser, gpu-process, renderer, utility, ...
function processKind(pid) {
  try {
    // Chromium rewrites its processes' titles: the arguments may be one string.
    const type = /--type=([\w-]+)/.exec(readFileSync(`/proc/${pid}/cmdline`, 'utf8'));
    return type ? type[1] : 'browser';
  } catch {
    return 'gone';
  }
}

// The process and every process below it.
function processTree(root) {
  const children = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(name));
    } catch {
      // gone
    }
  }
  const tree = [];
  for (const pending = [root]; pending.length;) {
    const pid = pending.pop();
    tree.push(pid);
    pending.push(...(children.get(pid) || []));
  }
  return tree;
}

async function startXvfb() {
  const work = mkdtempSync(path.join(tmpdir(), 'retrace-xvfb-'));
  const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '2048x1600x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const display = await new Promise((resolve, reject) => {
    let text = '';
    server.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(text.trim());
    });
    server.on('exit', (code) => reject(new Error(`Xvfb exited (${code})`)));
  });
  process.env.DISPLAY = `:${display}`;
  return { pid: server.pid, stop: () => { server.kill(); rmSync(work, { recursive: true, force: true }); } };
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// One measurement: a browser of its own in a window of this size, the page playing (or
// ended), then SECONDS of CPU.
async function measure(xvfb, dir, program, ended, [width, height]) {
  const server = await serve(dir);
  const browser = await launch({ headless: false, extra: [`--window-size=${width},${height}`, '--window-position=0,0', ...glArguments] });
  try {
    const { page, errors } = await openPage(browser, server.url(`${program}.html${options.query ? '?' + options.query : ''}`), { viewport: null });
    await waitForState(page, 'running');
    if (ended) {
      await page.waitForTimeout(1000);
      await page.keyboard.press('Space');
      await waitForState(page, 'ended');
    }
    await page.waitForTimeout(3000);  // past start-up
    const tree = processTree(browser.child.pid);
    const before = tree.map(cpuTicks), xBefore = cpuTicks(xvfb.pid);
    // Pages from before the draw count had none: NaN.
    const drawsBefore = await page.evaluate(() => window.retracePage.draws ?? null);
    await page.waitForTimeout(options.seconds * 1000);
    const after = tree.map(cpuTicks), xAfter = cpuTicks(xvfb.pid);
    const facts = await page.evaluate(() => {
      const canvas = document.getElementById('screen');
      return { renderer: window.retracePage.renderer, draws: window.retracePage.draws ?? null,
        canvas: { width: canvas.width, height: canvas.height } };
    });
    let used = 0;
    const byKind = {};
    for (let i = 0; i < tree.length; ++i) {
      const ticks = Math.max(0, after[i] - before[i]);
      used += ticks;
      const kind = processKind(tree[i]);
      byKind[kind] = (byKind[kind] || 0) + ticks / ticksPerSecond / options.seconds;
    }
    if (errors.length) throw new Error(errors.join('\n'));
    return { chromium: used / ticksPerSecond / options.seconds, gpu: byKind['gpu-process'] || 0, renderer: byKind.renderer || 0, x: (xAfter - xBefore) / ticksPerSecond / options.seconds,
      drawing: facts.renderer || '2d', drawsPerSecond: drawsBefore === null ? NaN : (facts.draws - drawsBefore) / options.seconds, canvas: facts.canvas };
  } finally {
    await browser.close();
    await server.close();
  }
}

const xvfb = await startXvfb();
const cases = [];
for (const size of sizes) {
  for (const [program, ended] of [['intro', false], ['roster', false], ['roster', true]]) cases.push({ size, program, ended });
}
const results = new Map();
try {
  for (let round = 0; round < Number(options.rounds); ++round) {
    for (const c of cases) {
      for (const dir of dirs) {
        const key = `${c.size.join('x')} ${c.program}${c.ended ? ' ended' : ''} ${dir}`;
        if (!results.has(key)) results.set(key, []);
        results.get(key).push(await measure(xvfb, dir, c.program, c.ended, c.size));
      }
    }
  }
} finally {
  xvfb.stop();
}

console.log(`| window | page | pages from | Chromium, share of a core (median of ${options.rounds} x ${options.seconds} s) | GPU process | renderer | X server | canvas | draws a second |`);
console.log('|---|---|---|---|---|---|---|---|---|');
for (const [key, runs] of results) {
  const [size, program, ...rest] = key.split(' ');
  const dir = rest.pop();
  const label = program + (rest.length ? ' ' + rest.join(' ') : '');
  const percent = (share) => (share * 100).toFixed(1) + '%';
  const last = runs[runs.length - 1];
  console.log(`| ${size} | ${label} | ${dir} | ${percent(median(runs.map((r) => r.chromium)))} |` +
    ` ${percent(median(runs.map((r) => r.gpu)))} | ${percent(median(runs.map((r) => r.renderer)))} |` +
    ` ${percent(median(runs.map((r) => r.x)))} | ${last.drawing} ${last.canvas.width}x${last.canvas.height} |` +
    ` ${median(runs.map((r) => r.drawsPerSecond)).toFixed(0)} |`);
}
