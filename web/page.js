// SPDX-License-Identifier: GPL-3.0-or-later
// The page around a show: the canvas, the buttons, the keyboard, dropped images and test mode.
// The program's host (host/browser/page_host.cpp) calls into this object at its frames and
// pulls what the page has gathered; nothing here calls into the program.
var retracePage = (function () {
  const stage = document.getElementById('stage');
  const problemList = document.getElementById('problems');
  const statusLine = document.getElementById('status');
  const againButton = document.getElementById('again');
  const params = new URLSearchParams(location.search);
  // The picture on the canvas (screen_renderer.js): WebGL2, or a 2D canvas where it is missing
  // (or with ?canvas=2d). A canvas whose WebGL2 could not draw is swapped for a fresh one.
  let canvas = document.getElementById('screen');
  let screen = createScreenRenderer(canvas, { prefer: params.get('canvas') });
  if (!screen) {
    const fresh = canvas.cloneNode(false);
    canvas.replaceWith(fresh);
    canvas = fresh;
    screen = createScreenRenderer(canvas, { prefer: '2d' });
  }
  let pictureWidth = 0;  // 0: nothing to show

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
    renderer: screen.kind,
    draws: 0,            // how often the canvas was drawn
  };

  page.configure = function (program, takesImages, takenCodes) {
    page.program = program;
    page.takesImages = takesImages;
    page.takenCodes = new Set(takenCodes.split(' ').filter(Boolean));
    document.title = program;
    // The intro's keys get buttons below the picture; any key (a tap) ends the roster.
    document.body.classList.toggle('intro-keys', program === 'intro');
  };

  page.testPlan = function () {
    const lines = [];
    params.forEach((value, name) => {
      if (['test', 'frames', 'key', 'hash', 'reference', 'display'].includes(name)) lines.push(name + '=' + value);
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
    const ratio = window.devicePixelRatio || 1;
    const backing = screen.backingSize(width, height, ratio);
    if (screen.kind === 'webgl2') {
      // One canvas pixel to each device pixel: the shader does all the scaling.
      width = backing.width / ratio;
      height = backing.height / ratio;
    }
    canvas.style.width = width + 'px';
    canvas.style.height = height + 'px';
    if (canvas.width !== backing.width || canvas.height !== backing.height) {
      canvas.width = backing.width;
      canvas.height = backing.height;
      paint();
    }
  }
  function paint() {
    if (!pictureWidth) return;  // nothing drawn yet, or nothing running
    screen.draw(canvas.width, canvas.height);
    page.draws++;
  }
  page.canvasSize = () => ({ width: canvas.width, height: canvas.height });
  // The canvas's pixels as RGBA rows from the top, drawn again to read them.
  page.canvasPixels = function () {
    paint();
    return screen.read(canvas.width, canvas.height);
  };
  // `rows`: [first, count] pairs of the picture's rows that changed; `rgb`: the DAC's colours
  // when they changed, else null.
  page.draw = function (indices, width, height, rows, rgb, frameNumber) {
    page.frameShown = frameNumber;
    const newSize = width !== pictureWidth;
    screen.setPictureSize(width, height);
    pictureWidth = width;
    for (let i = 0; i < rows.length; i += 2) screen.uploadRows(indices, rows[i], rows[i + 1]);
    if (rgb) screen.uploadColours(rgb);
    if (newSize) layout();
    paint();
    if (page.stats.firstFrameMs === null) page.stats.firstFrameMs = performance.now();
  };
  window.addEventListener('resize', layout);
  document.addEventListener('fullscreenchange', layout);

  // A request for the program (play again, an image to play): it takes it at its next frame,
  // or at once when it is waiting for one (waitForRequest).
  let requestWaiter = null;
  page.ask = function (request) {
    page.requests.push(request);
    if (requestWaiter) requestWaiter();
  };
  // Resolves after `ms`, or sooner when a request comes.
  page.waitForRequest = function (ms) {
    return new Promise((resolve) => {
      const timer = setTimeout(done, ms);
      function done() {
        clearTimeout(timer);
        requestWaiter = null;
        resolve();
      }
      requestWaiter = done;
    });
  };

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
  // A screen to touch and no pointer that hovers: a phone or a tablet, most likely without a
  // keyboard, so the page speaks of taps.
  const touchScreen = window.matchMedia('(pointer: coarse)').matches || navigator.maxTouchPoints > 0;
  document.body.classList.toggle('touch', touchScreen);
  const statusText = {
    loading: 'Loading…',
    paused: 'This show flashes. Play starts it.',
    running: '',
    ended: 'The show has ended.',
    refused: 'Nothing is running.',
  };
  function runningText() {
    if (page.program === 'intro') {
      return page.program + (touchScreen ? ': Escape or Keypad − below the picture ends it.'
        : ': Escape, keypad minus or keypad plus ends it.');
    }
    return page.program + (touchScreen ? ': a tap on the picture ends it.' : ': any key or a tap on the picture ends it.');
  }
  page.setState = function (state, exitCode) {
    page.state = state;
    page.exitCode = exitCode;
    document.body.dataset.state = state;
    againButton.hidden = state !== 'ended';
    const hint = page.takesImages && !touchScreen
      ? ' Drop ' + (page.program === 'intro' ? 'an intro' : 'a ' + page.program) + ' image file on the page to play it.' : '';
    statusText.running = runningText();
    statusLine.textContent = (statusText[state] || '') + (state === 'paused' ? '' : hint);
    if (state !== 'running') releaseAll(false);
    if (state === 'refused') {
      // Nothing runs: no stale picture of the show that was stopped.
      pictureWidth = 0;
      screen.clear();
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
  againButton.addEventListener('click', () => page.ask({ kind: 'again' }));

  // --- Keys: KeyboardEvent.code is the physical key, whatever the layout ---
  // A key goes to the program while a show runs, each press once: the emulated keyboard
  // repeats held keys itself, at the PC's own rate.
  function press(code) {
    if (page.state !== 'running' || page.held.has(code)) return;
    page.held.add(code);
    page.keys.push({ code, down: true });
  }
  function release(code) {
    if (page.held.delete(code)) page.keys.push({ code, down: false });
  }
  // The page suppresses the browser's action only for keys the show takes, only while it
  // runs (Tab and Enter reach the buttons after the end), and never for the browser's own
  // shortcuts with Ctrl or Meta.
  const takes = (event) => page.state === 'running' && page.takenCodes.has(event.code) && !event.ctrlKey && !event.metaKey;
  window.addEventListener('keydown', (event) => {
    if (event.code === 'Enter' && event.altKey) {
      event.preventDefault();
      if (!event.repeat) toggleFullscreen();
      page.hostKeys.add(event.code);
      return;
    }
    if (takes(event)) event.preventDefault();
    if (!event.repeat) press(event.code);
  });
  window.addEventListener('keyup', (event) => {
    if (page.hostKeys.delete(event.code)) return;
    if (takes(event)) event.preventDefault();
    release(event.code);
  });

  // --- Touch: a tap on the picture is any key for a show that any key ends (the roster); the
  // intro's keys are buttons below the picture ---
  const tapCode = () => (page.program === 'intro' ? null : 'Space');
  stage.addEventListener('pointerdown', (event) => {
    if (event.pointerType === 'mouse' || !tapCode()) return;
    event.preventDefault();
    press(tapCode());
  });
  for (const type of ['pointerup', 'pointercancel']) {
    stage.addEventListener(type, (event) => {
      if (event.pointerType !== 'mouse' && tapCode()) release(tapCode());
    });
  }
  for (const button of document.querySelectorAll('#keys button')) {
    const code = button.dataset.code;
    button.addEventListener('pointerdown', (event) => {
      button.setPointerCapture(event.pointerId);
      press(code);
    });
    for (const type of ['pointerup', 'pointercancel', 'lostpointercapture']) button.addEventListener(type, () => release(code));
    // Enter or Space on the button, or a screen reader's click: a click with no pointer.
    button.addEventListener('click', (event) => {
      if (event.detail !== 0) return;
      press(code);
      release(code);
    });
  }

  // --- Reduced motion: a show that flashes waits for Play ---
  const playButton = document.getElementById('play');
  const waitForPlay = window.matchMedia('(prefers-reduced-motion: reduce)').matches && !params.has('test');
  if (waitForPlay) {
    Module.preRun = (Module.preRun || []).concat(function () {
      addRunDependency('retrace-play');
      page.setState('paused', -1);
      playButton.hidden = false;
      playButton.addEventListener('click', () => {
        playButton.hidden = true;
        removeRunDependency('retrace-play');
      }, { once: true });
    });
  }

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
      (buffer) => page.ask({ kind: 'image', name: file.name, bytes: new Uint8Array(buffer) }),
      (error) => page.showProblems(file.name + ': cannot read the file: ' + error.message));
  });

  // --- The page's own image, fetched before the program starts, or inside the page ---
  // A page made as one file (retrace web --single-file) holds the wasm and the image in
  // base64, in script elements of their own: from file:// a browser fetches neither.
  const inlineBytes = (id) => {
    const element = document.getElementById(id);
    return element ? Uint8Array.from(atob(element.textContent.trim()), (c) => c.charCodeAt(0)) : null;
  };
  const inlineWasm = inlineBytes('retrace-wasm');
  if (inlineWasm) Module.wasmBinary = inlineWasm;
  const imageMeta = document.querySelector('meta[name="retrace-image"]');
  const imageName = imageMeta ? imageMeta.content : '';
  const inlineImage = inlineBytes('retrace-image-bytes');
  Module.preRun = (Module.preRun || []).concat(function () {
    if (!imageName) return;
    if (inlineImage) {
      page.ask({ kind: 'image', name: imageName, bytes: inlineImage });
      return;
    }
    addRunDependency('retrace-image');
    fetch(encodeURIComponent(imageName))
      .then((response) => {
        if (!response.ok) throw new Error('HTTP ' + response.status + ' ' + response.statusText);
        return response.arrayBuffer();
      })
      .then(
        (buffer) => page.ask({ kind: 'image', name: imageName, bytes: new Uint8Array(buffer) }),
        (error) => {
          page.showProblems(imageName + ': cannot load the image: ' + error.message);
          page.ask({ kind: 'failed' });
        })
      .finally(() => removeRunDependency('retrace-image'));
  });

  // --- Installed as an app, and offline: a service worker serves the page's files when the
  // network fails. A page from file:// (one file) can have neither. ---
  page.offline = { ready: false };
  const servedOverHttp = location.protocol === 'http:' || location.protocol === 'https:';
  if (servedOverHttp) {
    // The manifest names this page as the app's start: one page shell serves the intro, the
    // roster and retrace web's index.html, so it is made here rather than kept in a file.
    const programScript = document.querySelector('script[src$=".js"]');
    const program = programScript ? programScript.getAttribute('src').replace(/\.js$/, '') : 'retrace';
    const manifest = {
      name: 'Retrace: ' + program, short_name: program,
      start_url: location.origin + location.pathname, display: 'standalone',
      background_color: '#000000', theme_color: '#000000',
      icons: [{ src: new URL('icon.svg', location).href, sizes: 'any', type: 'image/svg+xml' }],
    };
    const link = document.createElement('link');
    link.rel = 'manifest';
    link.href = 'data:application/manifest+json,' + encodeURIComponent(JSON.stringify(manifest));
    document.head.appendChild(link);
  }
  if ('serviceWorker' in navigator && servedOverHttp) {
    const script = document.querySelector('script[src$=".js"]');
    const files = [location.pathname, 'icon.svg'];
    if (script) files.push(script.getAttribute('src'), script.getAttribute('src').replace(/\.js$/, '.wasm'));
    if (imageName && !inlineImage) files.push(encodeURIComponent(imageName));
    navigator.serviceWorker.register('service_worker.js')
      .then(() => navigator.serviceWorker.ready)
      .then(() => caches.open('retrace-pages'))
      .then((cache) => cache.addAll(files))
      .then(() => { page.offline.ready = true; },
        (error) => console.warn('working offline is not available: ' + error.message));
  }
  Module.print = (text) => console.log(text);
  Module.printErr = (text) => console.error(text);

  layout();
  return page;
})();
