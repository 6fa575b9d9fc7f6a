// SPDX-License-Identifier: GPL-3.0-or-later
// The emulated screen on a canvas, drawn as the native window draws it: the VGA's picture of
// DAC indices and the DAC's 256 colours go to the GPU as they are, and a shader looks the
// colours up and scales the picture crisply (host/screen_render.h, SharpScaler: each axis
// nearest neighbour to the smallest whole multiple that covers the output, then filtered
// linearly to the output size, in the same integer steps). Where WebGL2 is missing, a 2D
// canvas does the same job less exactly and at more cost.
//
//   const screen = createScreenRenderer(canvas);
//   screen.setPictureSize(320, 400);             // a new picture size: everything is sent again
//   screen.uploadRows(indices, firstRow, count);  // rows of the index picture that changed
//   screen.uploadColours(rgb);                    // 768 bytes: the DAC as 8-bit components
//   const { width, height } = screen.backingSize(cssWidth, cssHeight, devicePixelRatio);
//   screen.draw(width, height);                   // into a canvas of that backing size
//   screen.read(width, height);                   // its pixels, RGBA rows from the top
//
// Nothing reaches the display unless draw() is called, so a caller that draws only when
// something changed costs nothing in between.
var createScreenRenderer = (function () {
  'use strict';

  const vertexSource = `#version 300 es
    // One triangle that covers the whole canvas.
    void main() {
      vec2 corner = vec2(float((gl_VertexID & 1) << 2), float((gl_VertexID & 2) << 1)) - 1.0;
      gl_Position = vec4(corner, 0.0, 1.0);
    }`;

  // Every step in integers, as SharpScaler::axis_taps and its blend do, so that each output
  // pixel is the one the native window shows.
  const fragmentSource = `#version 300 es
    precision highp float;
    precision highp int;
    uniform highp usampler2D picture;  // DAC indices, one byte a pixel
    uniform highp sampler2D colours;   // 256 x 1, the DAC's colours
    uniform ivec2 pictureSize;
    uniform ivec2 outputSize;
    out vec4 colour;

    // Output pixel i of an axis samples screen pixel first blended with second by weight / 256.
    ivec3 tap(int i, int source, int size) {
      int multiple = (size + source - 1) / source;
      int prescaled = source * multiple;
      // (i + 0.5) * prescaled / size - 0.5 in 1/256ths, rounded down, without overflowing:
      // the whole part and the remainder of the division apart.
      int numerator = (2 * i + 1) * prescaled;
      int denominator = 2 * size;
      int whole = numerator / denominator;
      int position = whole * 256 + ((numerator - whole * denominator) * 256) / denominator - 128;
      int p0 = position >= 0 ? position / 256 : 0;
      int fraction = position >= 0 ? position - p0 * 256 : 0;
      int p1 = min(p0 + 1, prescaled - 1);
      int first = p0 / multiple, second = p1 / multiple;
      return ivec3(first, second, first == second ? 0 : fraction);
    }
    ivec3 shown(int x, int y) {
      uint index = texelFetch(picture, ivec2(x, y), 0).r;
      return ivec3(round(texelFetch(colours, ivec2(int(index), 0), 0).rgb * 255.0));
    }
    ivec3 blend(ivec3 a, ivec3 b, int weight) { return (a * (256 - weight) + b * weight) >> 8; }

    void main() {
      int x = int(gl_FragCoord.x);
      int y = outputSize.y - 1 - int(gl_FragCoord.y);  // the canvas counts rows from the bottom
      ivec3 across = tap(x, pictureSize.x, outputSize.x);
      ivec3 down = tap(y, pictureSize.y, outputSize.y);
      // Most pixels sample one screen pixel alone: they need no second one.
      ivec3 upper = shown(across.x, down.x);
      if (across.z != 0) upper = blend(upper, shown(across.y, down.x), across.z);
      ivec3 lower = upper;
      if (down.z != 0) {
        lower = shown(across.x, down.y);
        if (across.z != 0) lower = blend(lower, shown(across.y, down.y), across.z);
      }
      colour = vec4(vec3(blend(upper, lower, down.z)) / 255.0, 1.0);
    }`;

  function compile(gl, type, source) {
    const shader = gl.createShader(type);
    gl.shaderSource(shader, source);
    gl.compileShader(shader);
    if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(shader));
    return shader;
  }

  function glRenderer(canvas, gl) {
    let pictureSizeAt, outputSizeAt, pictureTexture;
    // What the textures hold, kept here too: a lost context (a GPU reset) loses them.
    let width = 0, height = 0, indices = null, lastDraw = null;
    const rgb = new Uint8Array(768);

    function texture(unit) {
      const made = gl.createTexture();
      gl.activeTexture(gl.TEXTURE0 + unit);
      gl.bindTexture(gl.TEXTURE_2D, made);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
      return made;
    }
    function setUp() {
      const program = gl.createProgram();
      gl.attachShader(program, compile(gl, gl.VERTEX_SHADER, vertexSource));
      gl.attachShader(program, compile(gl, gl.FRAGMENT_SHADER, fragmentSource));
      gl.linkProgram(program);
      if (!gl.getProgramParameter(program, gl.LINK_STATUS)) throw new Error(gl.getProgramInfoLog(program));
      gl.useProgram(program);
      gl.bindVertexArray(gl.createVertexArray());
      const where = (name) => gl.getUniformLocation(program, name);
      gl.uniform1i(where('picture'), 0);
      gl.uniform1i(where('colours'), 1);
      pictureSizeAt = where('pictureSize');
      outputSizeAt = where('outputSize');
      gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
      pictureTexture = texture(0);
      texture(1);
      gl.texStorage2D(gl.TEXTURE_2D, 1, gl.RGB8, 256, 1);
    }
    function allocatePicture() {
      gl.activeTexture(gl.TEXTURE0);
      gl.bindTexture(gl.TEXTURE_2D, pictureTexture);
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.R8UI, width, height, 0, gl.RED_INTEGER, gl.UNSIGNED_BYTE, indices);
      gl.uniform2i(pictureSizeAt, width, height);
    }
    function sendColours() {
      gl.activeTexture(gl.TEXTURE1);
      gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 256, 1, gl.RGB, gl.UNSIGNED_BYTE, rgb);
    }
    setUp();
    canvas.addEventListener('webglcontextlost', (event) => event.preventDefault());  // asks for it back
    canvas.addEventListener('webglcontextrestored', () => {
      setUp();
      sendColours();
      if (width) allocatePicture();
      if (lastDraw) renderer.draw(lastDraw.width, lastDraw.height);
    });

    const renderer = {
      kind: 'webgl2',
      setPictureSize(w, h) {
        if (w === width && h === height) return;
        width = w;
        height = h;
        indices = new Uint8Array(w * h);
        allocatePicture();
      },
      uploadRows(source, first, count) {
        const rows = source.subarray(first * width, (first + count) * width);
        indices.set(rows, first * width);
        gl.activeTexture(gl.TEXTURE0);
        gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, first, width, count, gl.RED_INTEGER, gl.UNSIGNED_BYTE, rows);
      },
      uploadColours(colours) {
        rgb.set(colours);
        sendColours();
      },
      // The canvas at the device pixels it covers: the shader fills every one of them.
      backingSize(cssWidth, cssHeight, ratio) {
        return { width: Math.max(1, Math.floor(cssWidth * ratio)), height: Math.max(1, Math.floor(cssHeight * ratio)) };
      },
      draw(w, h) {
        if (!width) return;
        lastDraw = { width: w, height: h };
        gl.viewport(0, 0, w, h);
        gl.uniform2i(outputSizeAt, w, h);
        gl.drawArrays(gl.TRIANGLES, 0, 3);
      },
      clear() {
        gl.clearColor(0, 0, 0, 1);
        gl.clear(gl.COLOR_BUFFER_BIT);
      },
      // What the last draw left, as RGBA rows from the top (in the task that drew it: the
      // canvas is not kept once it has been shown).
      read(w, h) {
        const bottomUp = new Uint8Array(w * h * 4);
        gl.readPixels(0, 0, w, h, gl.RGBA, gl.UNSIGNED_BYTE, bottomUp);
        const rows = new Uint8Array(w * h * 4);
        for (let y = 0; y < h; ++y) rows.set(bottomUp.subarray((h - 1 - y) * w * 4, (h - y) * w * 4), y * w * 4);
        return rows;
      },
    };
    return renderer;
  }

  // Without WebGL2: the picture in colours on a canvas of its own size, scaled by nearest
  // neighbour to a whole multiple that covers the box, which the browser filters down to it.
  function canvasRenderer(canvas) {
    const context = canvas.getContext('2d', { alpha: false });
    const screenCanvas = document.createElement('canvas');
    const screenContext = screenCanvas.getContext('2d', { alpha: false });
    let image = null, pixels = null, indices = null, changed = false;
    const palette = new Uint32Array(256);
    const littleEndian = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;

    // The rows in colours; the whole picture goes to its canvas at the next draw (a part of
    // it, put with a dirty rectangle, costs a read back where the canvas lives on a GPU).
    function colourRows(first, count) {
      const width = image.width;
      for (let i = first * width, end = (first + count) * width; i < end; ++i) pixels[i] = palette[indices[i]];
      changed = true;
    }
    return {
      kind: '2d',
      setPictureSize(w, h) {
        if (image && image.width === w && image.height === h) return;
        screenCanvas.width = w;
        screenCanvas.height = h;
        image = new ImageData(w, h);
        pixels = new Uint32Array(image.data.buffer);
        indices = new Uint8Array(w * h);
      },
      uploadRows(source, first, count) {
        indices.set(source.subarray(first * image.width, (first + count) * image.width), first * image.width);
        colourRows(first, count);
      },
      uploadColours(rgb) {
        for (let i = 0; i < 256; ++i) {
          const [r, g, b] = [rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]];
          palette[i] = littleEndian ? (0xFF000000 | (b << 16) | (g << 8) | r) >>> 0 : ((r << 24) | (g << 16) | (b << 8) | 0xFF) >>> 0;
        }
        if (image) colourRows(0, image.height);
      },
      backingSize(cssWidth, cssHeight, ratio) {
        const w = screenCanvas.width || 640, h = screenCanvas.height || 400;
        const cover = (size, base) => Math.min(8, Math.max(1, Math.ceil(size * ratio / base)));
        return { width: w * cover(cssWidth, w), height: h * cover(cssHeight, h) };
      },
      draw(w, h) {
        if (!image) return;
        if (changed) screenContext.putImageData(image, 0, 0);
        changed = false;
        context.imageSmoothingEnabled = false;
        context.drawImage(screenCanvas, 0, 0, w, h);
      },
      clear() {
        context.fillStyle = '#000';
        context.fillRect(0, 0, canvas.width, canvas.height);
      },
      read(w, h) { return new Uint8Array(context.getImageData(0, 0, w, h).data.buffer); },
    };
  }

  // options.prefer: '2d' for the 2D canvas even where WebGL2 works.
  return function createScreenRenderer(canvas, options = {}) {
    if (options.prefer !== '2d') {
      // Not preserved between frames: each draw fills the whole canvas, and the compositor
      // need not copy it.
      const gl = canvas.getContext('webgl2', { alpha: false, antialias: false, depth: false, stencil: false,
        preserveDrawingBuffer: false, powerPreference: 'low-power' });
      if (gl) {
        try {
          return glRenderer(canvas, gl);
        } catch (error) {
          console.warn('WebGL2 drawing failed, drawing on a 2D canvas: ' + error.message);
          // A canvas that gave out a WebGL context gives no 2D one: the caller swaps it.
          return null;
        }
      }
    }
    return canvasRenderer(canvas);
  };
})();
