// SPDX-License-Identifier: GPL-3.0-or-later
// The page around a show: the canvas, the buttons, the keyboard, dropped images and test mode.
// The program's host (host/browser/page_host.cpp) calls into this object at its frames and
// pulls what the page has gathered; nothing here calls into the program.
var retracePage = (function () {
  const canvas = document.getElementById('screen');
  const stage = document.getElementById('stage');
  const problemList = document.getElementById('problems');
  const statusLine = document.getElementById('status');
  const againButton = document.getElementById('again');
  const context = canvas.getContext('2d', { alpha: false });
  // The screen at its own size; the canvas shows it at whole multiples.
  const screenCanvas = document.createElement('canvas');
  const screenContext = screenCanvas.getContext('2d', { alpha: false });
  const params = new URLSearchParams(location.search);

  const page = {
    program: '',
    takesImages: false,
    takenCodes: new Set(),
    state: 'loading',
    exitCode: -1,
    keys: [],            // [{code, down}] waiting for the next frame
    held: new Set(),     // codes pressed and not yet released, as the program saw them
    hostKeys: new Set(), // keys the page handled itself (Alt+Enter): their releases are the page's too
    requests: [],        // {kind: 'again' | 'image' | 'failed'}, oldest first
    image: null,         // {name, bytes} of the image request being taken
    stats: { firstFrameMs: null, workMs: [] },
    test: { done: false, end: null, exitCode: null, hashes: null, frames: 0, runMs: 0 },
    end: null,           // {mode, cursor: [row, col]} of the screen a show left
    frameShown: null,    // the number of the frame on the canvas
  };

  page.configure = function (program, takesImages, takenCodes) {
    page.program = program;
    page.takesImages = takesImages;
    page.takenCodes = new Set(takenCodes.split(' ').filter(Boolean));
    document.title = program;
  };

  page.testPlan = function () {
    const lines = [];
    params.forEach((value, name) => {
      if (name === 'test' || name === 'frames' || name === 'key' || name === 'hash') lines.push(name + '=' + value);
    });
    return lines.join('\n');
  };

  page.nextKey = function () { return page.keys.shift() || null; };

  page.takeRequest = function () {
    const request = page.requests.shift();
    if (!request) return 0;
    if (request.kind === 'image') page.image = request;
    return { again: 1, image: 2, failed: 3 }[request.kind];
  };

  // --- The picture ---
  function layout() {
    const box = stage.getBoundingClientRect();
    let width = box.width, height = box.height;
    if (width * 3 <= height * 4) height = Math.floor(width * 3 / 4);
    else width = Math.floor(height * 4 / 3);
    canvas.style.width = width + 'px';
    canvas.style.height = height + 'px';
    // Nearest neighbour up to the smallest whole multiple that covers the box in device
    // pixels; the browser filters that to the box, so whole-number scales stay sharp.
    const ratio = window.devicePixelRatio || 1;
    const cover = (size, base) => Math.min(8, Math.max(1, Math.ceil(size * ratio / base)));
    const screenWidth = screenCanvas.width || 640, screenHeight = screenCanvas.height || 400;
    const backingWidth = screenWidth * cover(width, screenWidth), backingHeight = screenHeight * cover(height, screenHeight);
    if (canvas.width !== backingWidth || canvas.height !== backingHeight) {
      canvas.width = backingWidth;
      canvas.height = backingHeight;
    }
    paint();
  }
  function paint() {
    if (!screenCanvas.width) return;  // nothing drawn yet, or nothing running
    context.imageSmoothingEnabled = false;
    context.drawImage(screenCanvas, 0, 0, canvas.width, canvas.height);
  }
  page.draw = function (rgba, width, height, frameNumber) {
    page.frameShown = frameNumber;
    if (screenCanvas.width !== width || screenCanvas.height !== height) {
      screenCanvas.width = width;
      screenCanvas.height = height;
      layout();
    }
    screenContext.putImageData(new ImageData(new Uint8ClampedArray(rgba), width, height), 0, 0);
    paint();
    if (page.stats.firstFrameMs === null) page.stats.firstFrameMs = performance.now();
  };
  window.addEventListener('resize', layout);
  document.addEventListener('fullscreenchange', layout);

  page.nextAnimationFrame = function () {
    return new Promise((resolve) => requestAnimationFrame(() => resolve()));
  };

  // A task of its own: the page draws and handles events in between, without the wait for
  // the display that an animation frame brings.
  const turns = new MessageChannel();
  const turnWaiters = [];
  turns.port1.onmessage = () => { const resolve = turnWaiters.shift(); if (resolve) resolve(); };
  page.nextTurn = function () {
    return new Promise((resolve) => { turnWaiters.push(resolve); turns.port2.postMessage(0); });
  };

  page.noteWork = function (ms) {
    if (page.stats.workMs.length < 100000) page.stats.workMs.push(ms);
  };

  // --- State, problems, the console ---
  const statusText = {
    loading: 'Loading…',
    running: '',
    ended: 'The show has ended.',
    refused: 'Nothing is running.',
  };
  page.setState = function (state, exitCode) {
    page.state = state;
    page.exitCode = exitCode;
    document.body.dataset.state = state;
    againButton.hidden = state !== 'ended';
    const hint = page.takesImages ? ' Drop ' + (page.program === 'intro' ? 'an intro' : 'a ' + page.program) + ' image file on the page to play it.' : '';
    statusText.running = page.program + (page.program === 'intro' ? ': Escape, keypad minus or keypad plus ends it.' : ': any key ends it.');
    statusLine.textContent = (statusText[state] || '') + hint;
    if (state !== 'running') releaseAll(false);
    if (state === 'refused') {
      // Nothing runs: no stale picture of the show that was stopped.
      screenCanvas.width = 0;
      context.fillStyle = '#000';
      context.fillRect(0, 0, canvas.width, canvas.height);
    }
  };
  page.showProblems = function (text) {
    problemList.replaceChildren();
    const lines = text ? text.split('\n') : [];
    for (const line of lines) {
      const item = document.createElement('li');
      item.textContent = line;
      problemList.appendChild(item);
    }
    problemList.hidden = lines.length === 0;
    layout();
  };
  page.log = function (text) { console.log(text); };
  page.reportTest = function (hashes, frames, end, exitCode, runMs) {
    page.test.hashes = Array.from(hashes);
    page.test.frames = frames;
    page.test.runMs = runMs;
    page.test.end = end;
    page.test.exitCode = exitCode;
    page.test.done = true;
  };

  // --- Fullscreen ---
  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (stage.requestFullscreen) stage.requestFullscreen().catch(() => {});
  }
  document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);
  againButton.addEventListener('click', () => page.requests.push({ kind: 'again' }));

  // --- Keys: KeyboardEvent.code is the physical key, whatever the layout ---
  // The page suppresses the browser's action only for keys the show takes, and never for
  // the browser's own shortcuts with Ctrl or Meta.
  const takes = (event) => page.takenCodes.has(event.code) && !event.ctrlKey && !event.metaKey;
  window.addEventListener('keydown', (event) => {
    if (event.code === 'Enter' && event.altKey) {
      event.preventDefault();
      if (!event.repeat) toggleFullscreen();
      page.hostKeys.add(event.code);
      return;
    }
    if (takes(event)) event.preventDefault();
    // The emulated keyboard repeats held keys itself, at the PC's own rate.
    if (event.repeat || page.state !== 'running' || page.held.has(event.code)) return;
    page.held.add(event.code);
    page.keys.push({ code: event.code, down: true });
  });
  window.addEventListener('keyup', (event) => {
    if (page.hostKeys.delete(event.code)) return;
    if (takes(event)) event.preventDefault();
    if (!page.held.delete(event.code)) return;
    page.keys.push({ code: event.code, down: false });
  });
  // A page that loses the focus gets no more releases: let go of everything held, so no key
  // stays down and repeats in the program.
  function releaseAll(tell) {
    for (const code of page.held) if (tell) page.keys.push({ code, down: false });
    page.held.clear();
    page.hostKeys.clear();
  }
  window.addEventListener('blur', () => releaseAll(true));

  // --- Images dropped on the page ---
  window.addEventListener('dragover', (event) => {
    event.preventDefault();
    document.body.classList.add('dragging');
  });
  window.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
  window.addEventListener('drop', (event) => {
    event.preventDefault();
    document.body.classList.remove('dragging');
    const file = event.dataTransfer && event.dataTransfer.files[0];
    if (!file) return;
    if (!page.takesImages) {
      page.showProblems(file.name + ': this page plays the built-in ' + page.program + '; intro images play on an intro page');
      return;
    }
    file.arrayBuffer().then(
      (buffer) => page.requests.push({ kind: 'image', name: file.name, bytes: new Uint8Array(buffer) }),
      (error) => page.showProblems(file.name + ': cannot read the file: ' + error.message));
  });

  // --- The page's own image, fetched before the program starts ---
  const imageMeta = document.querySelector('meta[name="retrace-image"]');
  const imageName = imageMeta ? imageMeta.content : '';
  Module.preRun = (Module.preRun || []).concat(function () {
    if (!imageName) return;
    addRunDependency('retrace-image');
    fetch(encodeURIComponent(imageName))
      .then((response) => {
        if (!response.ok) throw new Error('HTTP ' + response.status + ' ' + response.statusText);
        return response.arrayBuffer();
      })
      .then(
        (buffer) => page.requests.push({ kind: 'image', name: imageName, bytes: new Uint8Array(buffer) }),
        (error) => {
          page.showProblems(imageName + ': cannot load the image: ' + error.message);
          page.requests.push({ kind: 'failed' });
        })
      .finally(() => removeRunDependency('retrace-image'));
  });
  Module.print = (text) => console.log(text);
  Module.printErr = (text) => console.error(text);

  layout();
  return page;
})();
