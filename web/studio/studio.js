// SPDX-License-Identifier: GPL-3.0-or-later
// The studio's page: the show playing beside its sources, each save built by the server
// (tools/retrace/studio.cpp) as retrace build builds it, the new image played at once.
//
// The files in the show's folder stay the one source of truth: every editor here reads its
// file from the server and saves it back whole (show.toml: only the values that changed), and
// the server's answer (the build's problems as records and the image) is what the page shows.
'use strict';
(function () {
  const $ = (selector) => document.querySelector(selector);
  const params = new URLSearchParams(location.search);
  const studio = {
    sources: {},        // role -> file name, as show.toml names them
    build: null,        // the server's last answer: {built, problems, image, build_ms, glyph_width}
    image: null,        // the bytes of the last good build
    saves: [],          // [{file, savedMs, builtMs, frameMs}] for the measurement of save to new frame
    path: { lines: [], items: [], preview: null, selectedShape: -1 },
  };
  window.retraceStudio = studio;

  // --- Talking to the server ---
  async function api(method, name, body) {
    const response = await fetch(name, { method, body, cache: 'no-store' });
    const type = response.headers.get('Content-Type') || '';
    const answer = type.startsWith('application/json') ? await response.json() : await response.text();
    if (!response.ok) throw new Error(answer.error || answer || `HTTP ${response.status}`);
    return answer;
  }
  const fileUrl = (name) => 'files/' + name.split('/').map(encodeURIComponent).join('/');
  async function readSource(role) {
    const response = await fetch(fileUrl(studio.sources[role]), { cache: 'no-store' });
    if (!response.ok) throw new Error((await response.json()).error);
    return response;
  }

  function setStatus(text, failed) {
    const line = $('#status');
    line.textContent = text;
    line.classList.toggle('failed', !!failed);
  }

  // A save: writes the file, and the answer is the new build.
  async function save(role, bytes) {
    const started = performance.now();
    try {
      const answer = await api('PUT', fileUrl(studio.sources[role]), bytes);
      studio.saves.push({ file: studio.sources[role], savedMs: started, builtMs: performance.now(), frameMs: null });
      took(answer);
      return answer;
    } catch (error) {
      setStatus(error.message, true);
      throw error;
    }
  }

  function decodeBase64(text) {
    const raw = atob(text);
    const bytes = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; ++i) bytes[i] = raw.charCodeAt(i);
    return bytes;
  }

  // A build's answer: its problems everywhere they belong, and a good image played.
  function took(answer, { first = false } = {}) {
    studio.build = answer;
    const errors = answer.problems.filter((p) => !p.warning);
    const warnings = answer.problems.length - errors.length;
    if (answer.built) {
      studio.image = decodeBase64(answer.image);
      // The player fetched the first build itself.
      if (!first) playImage(studio.image);
      showPalette(answer.palette);
      setStatus(`Built in ${answer.build_ms.toFixed(0)} ms` + (warnings ? `, ${warnings} warning${warnings > 1 ? 's' : ''}` : '') + '; playing.');
    } else {
      setStatus(`${errors.length} problem${errors.length === 1 ? '' : 's'}: the last good show is not played over them.`, true);
      if (!first) stopPlayer();
    }
    showProblems(answer.problems);
    markScript();
    drawPath();
  }

  // --- The player: the intro page of make web in a frame, given each good build ---
  // This is the one place the show is drawn: the frame's own page draws it, so whatever
  // renderer that page uses draws here too.
  const player = $('#player');
  const playerQuery = ['test', 'frames', 'key', 'hash'].some((name) => params.has(name))
    ? '?' + Array.from(params).filter(([name]) => ['test', 'frames', 'key', 'hash'].includes(name))
      .map(([name, value]) => value === '' ? name : `${name}=${encodeURIComponent(value)}`).join('&')
    : '';
  let playerReady = null;
  function loadPlayer() {
    playerReady = new Promise((resolve) => {
      player.onload = () => {
        const page = player.contentWindow.retracePage;
        if (page) watchPlayer(page);
        resolve(page);
      };
    });
    player.src = 'player/index.html' + playerQuery;
  }
  function watchPlayer(page) {
    // The first frame drawn after a save ends that save's measurement.
    const draw = page.draw;
    page.draw = function (...args) {
      draw.apply(this, args);
      const pending = studio.saves.find((s) => s.frameMs === null && s.played);
      if (pending) pending.frameMs = performance.now();
    };
  }
  function playImage(bytes) {
    playerReady.then((page) => {
      if (!page) return;
      for (const s of studio.saves) if (s.frameMs === null) s.played = true;
      page.test.done = false;
      page.requests.push({ kind: 'image', name: 'show.img', bytes: bytes.slice() });
    });
  }
  function stopPlayer() {
    playerReady.then((page) => { if (page) page.requests.push({ kind: 'failed' }); });
  }

  // --- Problems ---
  const roleOfFile = (file) => Object.keys(studio.sources).find((role) => studio.sources[role] === file);
  function showProblems(problems) {
    const list = $('#problems');
    list.replaceChildren();
    for (const problem of problems) {
      const item = document.createElement('li');
      item.className = problem.warning ? 'warning' : 'error';
      const place = [problem.file, problem.line || null, problem.column || null].filter((x) => x !== null && x !== '').join(':');
      item.textContent = (place ? place + ': ' : '') + (problem.warning ? 'warning: ' : '') + problem.message;
      item.dataset.file = problem.file;
      item.addEventListener('click', () => goTo(problem));
      list.appendChild(item);
    }
  }
  const panelOfRole = { script: 'script', path: 'path', show: 'settings', end_screen: 'end', picture: 'art', font: 'art',
    names: 'names', sheet: 'art', sprite1: 'art', sprite2: 'art', sprite3: 'art' };
  function goTo(problem) {
    const role = roleOfFile(problem.file);
    if (!role) return;
    showPanel(panelOfRole[role]);
    const area = { script: '#script-text', path: '#path-text', end_screen: '#end-text', names: '#names-text' }[role];
    if (area && problem.line) {
      const text = $(area).value;
      const at = offsetOf(text, problem.line, problem.column || 1);
      $(area).focus();
      $(area).setSelectionRange(at, at + 1);
    }
  }
  // The offset of a 1-based line and column (counted in characters).
  function offsetOf(text, line, column) {
    let at = 0;
    for (let l = 1; l < line && at >= 0; ++l) at = text.indexOf('\n', at) + 1;
    const chars = Array.from(text.slice(at).split('\n')[0]);
    return at + chars.slice(0, column - 1).join('').length;
  }

  // --- Panels ---
  function showPanel(name) {
    for (const button of document.querySelectorAll('#tabs button')) button.classList.toggle('active', button.dataset.panel === name);
    for (const panel of document.querySelectorAll('.panel')) panel.hidden = panel.id !== 'panel-' + name;
  }
  for (const button of document.querySelectorAll('#tabs button')) button.addEventListener('click', () => showPanel(button.dataset.panel));

  // --- The script, its markup in colour ---
  const scriptText = $('#script-text');
  const scriptColours = $('#script-colours');
  const escapeKinds = { restart: 'restart', faster: 'speed', slower: 'speed', push: 'palette', pop: 'palette',
    'pop-restore': 'palette', copy: 'palette', byte: '' };
  function escapeHtml(text) {
    return text.replace(/[&<>]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;' }[c]));
  }
  // The script as coloured HTML, with the build's problems and warnings of this file marked
  // at their line and column.
  function scriptHtml(text, marks) {
    const lines = text.split('\n');
    return lines.map((line, index) => {
      const chars = Array.from(line);
      const here = marks.filter((m) => m.line === index + 1);
      let html = '';
      for (let i = 0; i < chars.length;) {
        let piece, length;
        if (chars[i] === '{' && chars[i + 1] === '{') {
          length = 2;
          piece = `<span class="escape">{{</span>`;
        } else if (chars[i] === '{') {
          const close = chars.indexOf('}', i);
          const end = close < 0 ? chars.length : close + 1;
          const body = chars.slice(i + 1, close < 0 ? chars.length : close).join('');
          const word = body.trim().split(/\s+/)[0];
          const kind = word in escapeKinds ? escapeKinds[word] : 'unknown';
          length = end - i;
          piece = `<span class="escape ${kind}">${escapeHtml(chars.slice(i, end).join(''))}</span>`;
        } else {
          length = 1;
          piece = escapeHtml(chars[i]);
        }
        const mark = here.find((m) => m.column >= i + 1 && m.column < i + 1 + length);
        html += mark ? `<mark class="${mark.warning ? 'warning' : 'problem'}" title="${escapeHtml(mark.message)}">${piece}</mark>` : piece;
        i += length;
      }
      const atEnd = here.find((m) => m.column > chars.length || m.column === 0);
      if (atEnd) html += `<mark class="${atEnd.warning ? 'warning' : 'problem'}" title="${escapeHtml(atEnd.message)}"> </mark>`;
      return html;
    }).join('\n') + '\n';
  }
  function markScript() {
    const marks = (studio.build ? studio.build.problems : []).filter((p) => p.file === studio.sources.script && p.line);
    scriptColours.innerHTML = scriptHtml(scriptText.value, marks);
    scriptColours.scrollTop = scriptText.scrollTop;
  }
  scriptText.addEventListener('input', markScript);
  scriptText.addEventListener('scroll', () => { scriptColours.scrollTop = scriptText.scrollTop; });
  const saveScript = () => save('script', scriptText.value);
  $('#script-save').addEventListener('click', saveScript);

  // Ctrl+S saves the panel in view.
  window.addEventListener('keydown', (event) => {
    if (!(event.ctrlKey || event.metaKey) || event.key !== 's') return;
    event.preventDefault();
    const panel = document.querySelector('.panel:not([hidden])').id;
    ({ 'panel-script': saveScript, 'panel-path': savePath, 'panel-settings': saveSettings, 'panel-end': saveEnd,
      'panel-names': saveNames }[panel] || (() => {}))();
  });

  // --- The path over the picture ---
  const pathCanvas = $('#path-canvas');
  const pathContext = pathCanvas.getContext('2d');
  const pathText = $('#path-text');
  const pictureImage = new Image();
  // The screen is 320 x 200 shown at 4:3: a pixel is 2 wide and 2.4 high here.
  const scaleX = pathCanvas.width / 320, scaleY = pathCanvas.height / 200;

  // One line of path.txt as the editor sees it.
  function pathLine(text) {
    const code = text.replace(/#.*/, '').trim();
    const words = code.split(/[\s,]+/).filter(Boolean);
    if (words.length === 2 && words.every((w) => /^-?\d+$/.test(w))) return { kind: 'point', x: +words[0], y: +words[1] };
    if (words[0] === 'sine' || words[0] === 'arc') return { kind: 'shape', shape: words[0], words };
    if (words[0] === 'table') return { kind: 'table' };
    return { kind: code ? 'other' : 'blank' };
  }
  function parsePathText() {
    const path = studio.path;
    path.lines = pathText.value.split('\n');
    path.items = path.lines.map(pathLine);
    path.table = path.items.some((item) => item.kind === 'table');
    listShapes();
  }
  // Keeps a point line's comment and indent; only its numbers change.
  function setPoint(index, x, y) {
    const line = studio.path.lines[index];
    const indent = line.match(/^\s*/)[0];
    const comment = line.includes('#') ? ' ' + line.slice(line.indexOf('#')) : '';
    studio.path.lines[index] = `${indent}${x} ${y}${comment}`;
    studio.path.items[index] = { kind: 'point', x, y };
    pathText.value = studio.path.lines.join('\n');
  }

  // The curve as the build samples it, from the server; one request at a time, the newest text wins.
  let previewBusy = false, previewAgain = false;
  async function previewPath() {
    if (previewBusy) { previewAgain = true; return; }
    previewBusy = true;
    try {
      studio.path.preview = await api('POST', 'api/path', pathText.value);
    } catch (error) {
      setStatus(error.message, true);
    }
    previewBusy = false;
    drawPath();
    if (previewAgain) { previewAgain = false; previewPath(); }
  }

  // The x ranges the build's warnings name: "at x 50..55" (steep), "from x 60 to x 40" (backwards).
  function warnedRanges(problems) {
    const ranges = [];
    for (const problem of problems) {
      if (!problem.warning) continue;
      let m = problem.message.match(/steeper than 1:1 at x (\d+)(?:\.\.(\d+))?/);
      if (m) ranges.push({ low: +m[1], high: +(m[2] || m[1]), line: problem.line });
      m = problem.message.match(/runs backwards from x (\d+) to x (\d+)/);
      if (m) ranges.push({ low: +m[2], high: +m[1], line: problem.line });
    }
    return ranges;
  }

  function drawPath() {
    const c = pathContext;
    c.imageSmoothingEnabled = false;
    c.fillStyle = '#000';
    c.fillRect(0, 0, pathCanvas.width, pathCanvas.height);
    if (pictureImage.complete && pictureImage.naturalWidth) {
      c.globalAlpha = 0.75;
      c.drawImage(pictureImage, 0, 0, pathCanvas.width, pathCanvas.height);
      c.globalAlpha = 1;
    }
    const preview = studio.path.preview;
    if (preview) {
      const ranges = warnedRanges(preview.problems);
      for (let i = 0; i < preview.xs.length; ++i) {
        const x = preview.xs[i], y = preview.ys[i];
        c.fillStyle = ranges.some((r) => x >= r.low && x <= r.high) ? '#ff3030' : '#ffe040';
        c.fillRect(x * scaleX, y * scaleY, scaleX, scaleY);
      }
    }
    if (studio.path.table) return;
    studio.path.items.forEach((item, index) => {
      if (item.kind !== 'point') return;
      c.beginPath();
      c.arc((item.x + 0.5) * scaleX, (item.y + 0.5) * scaleY, 5, 0, 2 * Math.PI);
      c.fillStyle = index === drag?.index ? '#fff' : '#3af';
      c.fill();
      c.strokeStyle = '#000';
      c.stroke();
    });
    const pathProblems = preview ? preview.problems.filter((p) => !p.warning) : [];
    if (pathProblems.length) {
      c.fillStyle = 'rgba(80,0,0,0.85)';
      c.fillRect(0, pathCanvas.height - 22, pathCanvas.width, 22);
      c.fillStyle = '#fcc';
      c.font = '12px monospace';
      const p = pathProblems[0];
      c.fillText(`line ${p.line}: ${p.message}`.slice(0, 100), 6, pathCanvas.height - 7);
    }
  }

  function canvasPoint(event) {
    const box = pathCanvas.getBoundingClientRect();
    const x = Math.round((event.clientX - box.left) * (pathCanvas.width / box.width) / scaleX - 0.5);
    const y = Math.round((event.clientY - box.top) * (pathCanvas.height / box.height) / scaleY - 0.5);
    return { x: Math.max(0, Math.min(319, x)), y: Math.max(0, Math.min(199, y)) };
  }
  function pointNear(at) {
    let best = -1, bestDistance = 8;
    studio.path.items.forEach((item, index) => {
      if (item.kind !== 'point') return;
      const distance = Math.hypot((item.x - at.x) * scaleX, (item.y - at.y) * scaleY);
      if (distance < bestDistance) { best = index; bestDistance = distance; }
    });
    return best;
  }
  // A new point goes beside the nearest point line: after it when it lies to the right.
  function addPoint(at) {
    const items = studio.path.items;
    let nearest = -1, nearestDistance = Infinity;
    items.forEach((item, index) => {
      if (item.kind !== 'point') return;
      const distance = Math.hypot(item.x - at.x, item.y - at.y);
      if (distance < nearestDistance) { nearest = index; nearestDistance = distance; }
    });
    const index = nearest < 0 ? studio.path.lines.length : at.x >= items[nearest].x ? nearest + 1 : nearest;
    studio.path.lines.splice(index, 0, `${at.x} ${at.y}`);
    pathText.value = studio.path.lines.join('\n');
    parsePathText();
  }
  function removePoint(index) {
    studio.path.lines.splice(index, 1);
    pathText.value = studio.path.lines.join('\n');
    parsePathText();
  }

  let drag = null;
  pathCanvas.addEventListener('contextmenu', (event) => event.preventDefault());
  pathCanvas.addEventListener('mousedown', (event) => {
    if (studio.path.table) return;
    const at = canvasPoint(event);
    const index = pointNear(at);
    if (index >= 0 && (event.button === 2 || event.altKey)) {
      removePoint(index);
      changedPath(true);
      return;
    }
    if (event.button !== 0) return;
    if (index >= 0) {
      drag = { index, moved: false };
    } else {
      addPoint(at);
      changedPath(true);
    }
  });
  window.addEventListener('mousemove', (event) => {
    if (!drag) return;
    const at = canvasPoint(event);
    const item = studio.path.items[drag.index];
    if (item.x === at.x && item.y === at.y) return;
    drag.moved = true;
    setPoint(drag.index, at.x, at.y);
    changedPath(false);
  });
  window.addEventListener('mouseup', () => {
    if (!drag) return;
    const moved = drag.moved;
    drag = null;
    if (moved) changedPath(true);
    else drawPath();
  });
  // A change to the path: the curve again, and on the mouse's release the file saved.
  function changedPath(saveNow) {
    drawPath();
    previewPath();
    if (saveNow) savePath();
  }
  pathText.addEventListener('input', () => { parsePathText(); previewPath(); });
  const savePath = () => save('path', pathText.value);
  $('#path-save').addEventListener('click', savePath);

  // Sine and arc shapes, with their parameters.
  const shapeWords = {
    sine: [['x', 'from', 0], ['x', 'to', 100], ['centre', 'centre y', 150], ['amplitude', 'amplitude', 10],
      ['wavelength', 'wavelength', 80], ['phase', 'phase°', 0]],
    arc: [['centre', 'centre x', 160], ['centre', 'centre y', 150], ['radius', 'radius', 40],
      ['angle', 'from°', 180], ['angle', 'to°', 0]],
  };
  // A new shape starts where the path stands, since it is joined to it there.
  function shapeDefaults(kind) {
    const preview = studio.path.preview;
    const n = preview ? preview.xs.length : 0;
    const end = n ? { x: preview.xs[n - 1], y: preview.ys[n - 1] } : { x: 0, y: 150 };
    $('#shape-note').textContent = end.x >= 300
      ? 'The path ends at the right edge: a shape added now runs back from there; move or remove points first.' : '';
    if (kind === 'sine') return [end.x, Math.min(319, end.x + 100), end.y, 10, 80, 0];
    const radius = Math.max(5, Math.min(40, Math.floor((319 - end.x) / 2)));
    return [end.x + radius, end.y, radius, 180, 0];
  }
  function shapeFields() {
    const kind = $('#shape-kind').value;
    const fields = $('#shape-fields');
    fields.replaceChildren();
    const defaults = shapeDefaults(kind);
    shapeWords[kind].forEach(([, label], i) => {
      const value = defaults[i];
      const field = document.createElement('label');
      field.textContent = label + ' ';
      const input = document.createElement('input');
      input.type = 'number';
      input.step = 'any';
      input.value = value;
      input.dataset.index = i;
      field.appendChild(input);
      fields.appendChild(field);
    });
  }
  function shapeText() {
    const kind = $('#shape-kind').value;
    const v = Array.from(document.querySelectorAll('#shape-fields input'), (input) => input.value || '0');
    if (kind === 'sine') {
      return `sine x ${Math.round(v[0])}..${Math.round(v[1])} centre ${v[2]} amplitude ${v[3]} wavelength ${v[4]}` + (+v[5] ? ` phase ${v[5]}` : '');
    }
    return `arc centre ${v[0]} ${v[1]} radius ${v[2]} angle ${v[3]}..${v[4]}`;
  }
  // A shape line's parameters back into the form.
  function loadShape(words) {
    $('#shape-kind').value = words[0];
    shapeFields();
    const inputs = document.querySelectorAll('#shape-fields input');
    const value = (word) => words[words.indexOf(word) + 1];
    const [from, to] = (value(words[0] === 'sine' ? 'x' : 'angle') || '').split('..');
    const centre = words.indexOf('centre') >= 0 ? 'centre' : 'center';
    if (words[0] === 'sine') {
      [from, to, value(centre), value('amplitude'), value('wavelength'), value('phase') || 0]
        .forEach((v, i) => { if (v !== undefined) inputs[i].value = v; });
    } else {
      const at = words.indexOf(centre);
      [words[at + 1], words[at + 2], value('radius'), from, to].forEach((v, i) => { if (v !== undefined) inputs[i].value = v; });
    }
  }
  function listShapes() {
    const list = $('#shape-list');
    list.replaceChildren();
    studio.path.items.forEach((item, index) => {
      if (item.kind !== 'shape') return;
      const entry = document.createElement('li');
      entry.textContent = `line ${index + 1}: ${studio.path.lines[index].trim()}`;
      entry.classList.toggle('selected', index === studio.path.selectedShape);
      entry.addEventListener('click', () => {
        studio.path.selectedShape = index;
        loadShape(item.words);
        $('#shape-update').disabled = false;
        listShapes();
      });
      list.appendChild(entry);
    });
  }
  $('#shape-kind').addEventListener('change', shapeFields);
  $('#shape-add').addEventListener('click', async () => {
    // At the end of the path, before the file's last line break.
    const lines = studio.path.lines;
    lines.splice(lines.length && lines[lines.length - 1] === '' ? lines.length - 1 : lines.length, 0, shapeText());
    pathText.value = studio.path.lines.join('\n');
    parsePathText();
    await savePath();
    await previewPath();
    shapeFields();
  });
  $('#shape-update').addEventListener('click', () => {
    const index = studio.path.selectedShape;
    if (index < 0 || studio.path.items[index]?.kind !== 'shape') return;
    studio.path.lines[index] = shapeText();
    pathText.value = studio.path.lines.join('\n');
    parsePathText();
    changedPath(true);
  });

  // --- Settings: the values of show.toml, each changed in place by the server ---
  const named = (names) => names.map((name, i) => [name, i + 1]);
  const settings = [
    { key: 'effects.pre', names: named(['none', 'fade']), text: 'What happens to the DOS screen first: left as it is, or faded to black.' },
    { key: 'effects.intro', names: named(['instant', 'fade', 'tiles', 'slide']), text: 'How the picture comes in: at once, by a palette fade, tile by tile, or sliding in from below.' },
    { key: 'effects.exit', names: named(['none', 'fade', 'tiles', 'slide']), text: 'How the picture goes when the show ends: not at all, faded out, tile by tile, or sliding away.' },
    { key: 'effects.slide_in_step', number: [1, 400], text: 'Scan lines the picture slides in a frame; must divide 400.' },
    { key: 'effects.slide_out_step', number: [1, 511], text: 'Scan lines it slides out a frame; its first multiple above 401 must be at most 511.' },
    { key: 'effects.tile_order_in', order: true, text: 'The order the 16 x 10 tiles of 20 x 20 pixels appear in: rows, columns, a spiral from the edge, or a shuffle by seed.' },
    { key: 'effects.tile_order_out', order: true, text: 'The order they are cleared in at the end.' },
    { key: 'scroller.speed', number: [0, 255], text: 'Pixels the text scrolls a frame at the start; {faster} and {slower} in the script change it.' },
  ];
  const defaults = { 'effects.pre': '1', 'effects.intro': '1', 'effects.exit': '1', 'effects.slide_in_step': '1',
    'effects.slide_out_step': '1', 'effects.tile_order_in': '"rows"', 'effects.tile_order_out': '"rows"', 'scroller.speed': '2' };
  const unquote = (text) => text.replace(/^"(.*)"$/, '$1');
  let shownSettings = {};
  function showSettings(values) {
    const form = $('#settings');
    form.replaceChildren();
    shownSettings = {};
    for (const setting of settings) {
      const written = values[setting.key] || defaults[setting.key];
      const row = document.createElement('div');
      row.className = 'setting';
      const label = document.createElement('label');
      label.textContent = setting.key;
      const control = document.createElement('span');
      let read;
      if (setting.names) {
        const select = document.createElement('select');
        for (const [name, number] of setting.names) select.add(new Option(name, name));
        const value = unquote(written);
        const byNumber = setting.names.find(([, number]) => String(number) === value);
        select.value = byNumber ? byNumber[0] : value;
        control.appendChild(select);
        read = () => `"${select.value}"`;
      } else if (setting.number) {
        const input = document.createElement('input');
        input.type = 'number';
        [input.min, input.max] = setting.number;
        input.value = written;
        control.appendChild(input);
        read = () => String(input.value);
      } else {
        if (written.startsWith('[')) {
          control.textContent = 'an order of its own (change it in show.toml)';
          read = () => written;
        } else {
          const select = document.createElement('select');
          for (const name of ['rows', 'columns', 'spiral', 'random']) select.add(new Option(name, name));
          const seed = document.createElement('input');
          seed.type = 'number';
          seed.min = 0;
          seed.title = 'the seed of the shuffle';
          const value = unquote(written);
          select.value = value.startsWith('random:') ? 'random' : value;
          seed.value = value.startsWith('random:') ? value.slice(7) : '1';
          seed.hidden = select.value !== 'random';
          select.addEventListener('change', () => { seed.hidden = select.value !== 'random'; });
          control.append(select, seed);
          read = () => (select.value === 'random' ? `"random:${seed.value || 0}"` : `"${select.value}"`);
        }
      }
      control.querySelector('select, input')?.setAttribute('name', setting.key);
      const description = document.createElement('span');
      description.className = 'description';
      description.textContent = setting.text;
      row.append(label, control, description);
      form.appendChild(row);
      shownSettings[setting.key] = { read, initial: read() };
    }
  }
  async function saveSettings() {
    const changes = Object.entries(shownSettings).filter(([, s]) => s.read() !== s.initial).map(([key, s]) => `${key}=${s.read()}`);
    const note = $('#settings-note');
    if (!changes.length) { note.textContent = 'Nothing changed.'; return; }
    try {
      const answer = await api('POST', 'api/settings', changes.join('\n'));
      studio.saves.push({ file: 'show.toml', savedMs: performance.now(), builtMs: performance.now(), frameMs: null });
      took(answer);
      for (const s of Object.values(shownSettings)) s.initial = s.read();
      note.textContent = 'Saved: ' + changes.join(', ');
    } catch (error) {
      note.textContent = error.message;
      setStatus(error.message, true);
    }
  }
  $('#settings-save').addEventListener('click', saveSettings);

  // --- The end screen: 80 x 25 cells in the markup's colours ---
  const cp437 = ' ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼' +
    Array.from({ length: 95 }, (_, i) => String.fromCharCode(32 + i)).join('') + '⌂' +
    'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0';
  const colourNames = ['black', 'blue', 'green', 'cyan', 'red', 'magenta', 'brown', 'lightgray', 'darkgray',
    'lightblue', 'lightgreen', 'lightcyan', 'lightred', 'lightmagenta', 'yellow', 'white'];
  const textColours = ['#000', '#00a', '#0a0', '#0aa', '#a00', '#a0a', '#a50', '#aaa', '#555', '#55f', '#5f5', '#5ff',
    '#f55', '#f5f', '#ff5', '#fff'];
  const colourNumber = (name) => colourNames.indexOf(name.toLowerCase().replace(/-/g, '').replace('grey', 'gray'));
  // The text form to cells [code, attribute], as the build reads it (problems are the build's).
  function endCells(text) {
    const cells = [];
    let attribute = 0x07;
    const lines = text.replace(/\r/g, '').split('\n');
    if (lines.length && lines[lines.length - 1] === '') lines.pop();
    for (const line of lines.slice(0, 25)) {
      const row = [];
      const chars = Array.from(line);
      for (let i = 0; i < chars.length && row.length < 80; ++i) {
        if (chars[i] === '{' && chars[i + 1] === '{') { row.push([0x7B, attribute]); ++i; continue; }
        if (chars[i] === '{') {
          const close = chars.indexOf('}', i);
          if (close < 0) break;
          const [word, value] = chars.slice(i + 1, close).join('').trim().split(/\s+/);
          if (word === 'fg' && colourNumber(value || '') >= 0) attribute = (attribute & 0xF0) | colourNumber(value);
          else if (word === 'bg' && colourNumber(value || '') >= 0) attribute = (attribute & 0x8F) | ((colourNumber(value) & 7) << 4);
          else if (word === 'attr') attribute = parseInt(value, 16) & 0xFF;
          else if (word === 'reset') attribute = 0x07;
          else if (word === 'byte') row.push([Number(value) & 0xFF, attribute]);
          i = close;
          continue;
        }
        const code = cp437.indexOf(chars[i]);
        row.push([code < 0 ? 0x3F : code, attribute]);
      }
      while (row.length < 80) row.push([0x20, attribute]);
      cells.push(row);
    }
    while (cells.length < 25) cells.push(Array.from({ length: 80 }, () => [0x20, attribute]));
    return cells;
  }
  function binaryCells(bytes) {
    const cells = [];
    for (let r = 0; r < 25; ++r) {
      const row = [];
      for (let c = 0; c < 80; ++c) row.push([bytes[(r * 80 + c) * 2] || 0, bytes[(r * 80 + c) * 2 + 1] || 0]);
      cells.push(row);
    }
    return cells;
  }
  function drawEndGrid(cells) {
    const grid = $('#end-grid');
    grid.innerHTML = cells.map((row) => row.map(([code, attribute]) =>
      `<span style="color:${textColours[attribute & 15]};background:${textColours[(attribute >> 4) & 7]}">${escapeHtml(code === 0 ? ' ' : cp437[code])}</span>`).join('')).join('\n');
  }
  const endText = $('#end-text');
  endText.addEventListener('input', () => drawEndGrid(endCells(endText.value)));
  const saveEnd = () => save('end_screen', endText.value);
  $('#end-save').addEventListener('click', saveEnd);

  // --- Pictures (the intro's picture and font; the roster's picture, sheet and sprites): a
  // PNG dropped replaces the file, and the build takes it as retrace build does ---
  const pictureRoles = { picture: 'picture', font: 'font sheet', sheet: 'glyph sheet', sprite1: 'sprite 1',
    sprite2: 'sprite 2', sprite3: 'sprite 3' };
  function makeDrops() {
    const drops = $('#drops');
    for (const [role, caption] of Object.entries(pictureRoles)) {
      if (!studio.sources[role]) continue;
      const figure = document.createElement('figure');
      figure.className = 'drop';
      figure.dataset.role = role;
      const image = document.createElement('img');
      image.alt = caption;
      const label = document.createElement('figcaption');
      label.textContent = `${caption}: ${studio.sources[role]}`;
      figure.append(image, label);
      drops.appendChild(figure);
      takeDrops(figure);
    }
  }
  function takeDrops(drop) {
    drop.addEventListener('dragover', (event) => { event.preventDefault(); drop.classList.add('over'); });
    drop.addEventListener('dragleave', () => drop.classList.remove('over'));
    drop.addEventListener('drop', async (event) => {
      event.preventDefault();
      event.stopPropagation();
      drop.classList.remove('over');
      const file = event.dataTransfer.files[0];
      if (!file) return;
      const bytes = new Uint8Array(await file.arrayBuffer());
      const png = [0x89, 0x50, 0x4E, 0x47];
      if (!png.every((b, i) => bytes[i] === b)) { setStatus(`${file.name}: not a PNG`, true); return; }
      await save(drop.dataset.role, bytes);
      loadPictures();
    });
  }
  window.addEventListener('dragover', (event) => event.preventDefault());
  window.addEventListener('drop', (event) => event.preventDefault());
  function loadPictures() {
    const stamp = '?' + Date.now();
    if (studio.sources.picture) pictureImage.src = fileUrl(studio.sources.picture) + stamp;
    for (const figure of document.querySelectorAll('.drop')) {
      figure.querySelector('img').src = fileUrl(studio.sources[figure.dataset.role]) + stamp;
    }
  }
  pictureImage.onload = drawPath;

  // The palette the show starts with; F: the font draws with the entry, S: the script's
  // palette commands cycle or copy it. Those keep the font sheet's colours in a quantised picture.
  function showPalette(entries) {
    $('#palette-part').hidden = !entries;
    if (!entries) return;
    const grid = $('#palette');
    grid.replaceChildren();
    entries.forEach(([r, g, b, font, script], index) => {
      const cell = document.createElement('div');
      cell.style.background = `rgb(${r},${g},${b})`;
      cell.textContent = (font ? 'F' : '') + (script ? 'S' : '');
      cell.title = `entry ${index}: ${r}, ${g}, ${b}` + (font ? '; the font draws with it' : '') + (script ? "; the script's palette commands use it" : '');
      grid.appendChild(cell);
    });
  }

  // --- The roster's names ---
  const namesText = $('#names-text');
  const saveNames = () => save('names', namesText.value);
  $('#names-save').addEventListener('click', saveNames);

  // --- Save image, make a page ---
  $('#save-image').addEventListener('click', () => {
    if (!studio.image) { setStatus('Nothing built yet to save.', true); return; }
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([studio.image], { type: 'application/octet-stream' }));
    link.download = (studio.folder || 'show') + '.img';
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
  });
  $('#make-page').addEventListener('click', async () => {
    try {
      const answer = await api('POST', 'api/page');
      setStatus(`Wrote ${answer.folder}/ in the show's folder: index.html with its script, wasm and ${answer.image} (serve it and open index.html), and ${answer.single_file}, the same page as one file that plays when opened from anywhere.`);
    } catch (error) {
      setStatus(error.message, true);
    }
  });

  // --- Start: the show's sources and its first build ---
  async function start() {
    const answer = await api('GET', 'api/show');
    loadPlayer();
    studio.folder = answer.folder;
    $('#title').textContent = 'retrace studio: ' + answer.folder;
    document.title = 'retrace studio: ' + answer.folder;
    for (const { role, name } of answer.sources) studio.sources[role] = name;
    studio.kind = answer.kind;
    if (answer.player) setStatus(answer.player, true);
    makeDrops();
    if (answer.kind === 'roster') {
      // The roster's sources: its names and its pictures; the rest is the intro's.
      for (const panel of ['path', 'script', 'settings', 'end']) document.querySelector(`#tabs [data-panel=${panel}]`).hidden = true;
      document.querySelector('#tabs [data-panel=names]').hidden = false;
      document.querySelector('#tabs [data-panel=art]').textContent = 'Picture, sheet and sprites';
      $('#art-hint').textContent = 'Drop a PNG on a picture to replace it. A truecolor picture is quantised by the build ' +
        'around the font\'s ink shades, the sprites\' colours and the lamp; its black is where the names show.';
      showPanel('names');
      await readSource('names').then((r) => r.text()).then((t) => { namesText.value = t; });
    }
    showSettings(answer.settings || {});
    const loads = [];
    if (studio.sources.script) loads.push(readSource('script').then((r) => r.text()).then((t) => { scriptText.value = t; }));
    if (studio.sources.path) loads.push(readSource('path').then((r) => r.text()).then((t) => { pathText.value = t; parsePathText(); }));
    if (studio.sources.end_screen) {
      loads.push(readSource('end_screen').then(async (r) => {
        const name = studio.sources.end_screen;
        if (name.toLowerCase().endsWith('.bin')) {
          endText.hidden = true;
          $('#end-save').hidden = true;
          drawEndGrid(binaryCells(new Uint8Array(await r.arrayBuffer())));
        } else {
          endText.value = await r.text();
          drawEndGrid(endCells(endText.value));
        }
      }));
    }
    await Promise.allSettled(loads);
    loadPictures();
    if (studio.sources.path) await previewPath();
    shapeFields();
    took(answer, { first: true });
    studio.ready = true;
  }
  start().catch((error) => setStatus(error.message, true));
})();
