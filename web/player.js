/* swfplayer.js: plays the SWF movies of a page in canvases, with the engine compiled to
 * WebAssembly (swfplayer.wasm, beside this script).
 *
 * On an old page, one line is enough: <script src="swfplayer.js"></script> turns every <embed>
 * and <object> that names a movie into a <canvas> of the tag's size, now and whenever such a tag
 * is added later. A page written today may instead call
 *
 *   var player = SwfPlayer.create(element, "movie.swf", {loop: false, onUrlRequest: fn});
 *
 * and use player.play(), pause(), rewind(), goto(frame), mute(on), destroy(), and the events
 * "urlrequest", "trace", "load", "error" (player.on(name, fn), or the DOM events "swfurlrequest",
 * "swftrace", "swfload", "swferror", which bubble from the canvas).
 *
 * Every movie runs in a WebAssembly instance of its own: a movie that fails, or exhausts its
 * instance, stops with a message in its box and leaves the others playing. */
(function (global) {
  'use strict';
  if (global.SwfPlayer) return;
  var document = global.document;

  /*@CORE@*/

  // ---- Constants shared with the engine (flash.h) ----
  var HOST_MOUSEMOVE = 0x70, HOST_BUTTON1DOWN = 0x71, HOST_BUTTON1UP = 0x72;
  var HOST_KEYDOWN = 0x7a, HOST_KEYUP = 0x7b;
  var RUN_PAUSE = 0x10, RUN_PLAY = 0x20, RUN_REWIND = 0x30, RUN_STEP = 0x40;
  var QUALITY_LOW = 0, QUALITY_HIGH = 1;

  // The largest file fetched, compressed or not (a compressed one inflates to at most as much).
  var MAX_FILE_BYTES = 128 * 1024 * 1024;
  // The largest frame buffer side, as swfweb.cpp allows.
  var MAX_VIEW_SIDE = 4096;
  // Ticks run at most per animation frame when the page fell behind (a busy or hidden tab); the
  // rest are skipped, as a player thread would skip them.
  var MAX_TICKS_PER_FRAME = 4;
  // Sound: frames per pull of the audio device.
  var AUDIO_FRAMES = 2048;

  var scriptUrl = (document.currentScript && document.currentScript.src) || document.baseURI;
  var wasmUrl = new URL('swfplayer.wasm', scriptUrl).href;

  // ---- The compiled engine, shared by every instance ----
  var compiled = null;
  function compileEngine() {
    if (!compiled) {
      var viaBytes = function () {
        return fetch(wasmUrl).then(function (r) {
          if (!r.ok) throw new Error('cannot load ' + wasmUrl + ' (HTTP ' + r.status + ')');
          return r.arrayBuffer();
        }).then(function (bytes) { return WebAssembly.compile(bytes); });
      };
      compiled = WebAssembly.compileStreaming
        ? WebAssembly.compileStreaming(fetch(wasmUrl)).catch(viaBytes)
        : viaBytes();
      compiled.catch(function () { compiled = null; });  // a later movie tries again
    }
    return compiled;
  }

  // A fresh instance of the engine for one movie; resolves to emscripten's module object.
  function newInstance(onAbort) {
    return compileEngine().then(function (module) {
      return SwfCore({
        instantiateWasm: function (imports, receive) {
          WebAssembly.instantiate(module, imports).then(function (instance) {
            receive(instance, module);
          });
          return {};
        },
        print: function () {},
        printErr: function () {},
        onAbort: onAbort
      });
    });
  }

  var utf8 = new TextDecoder('utf-8');
  function readString(core, ptr) {
    if (!ptr) return null;
    var heap = core.HEAPU8;
    var end = ptr;
    while (heap[end]) end++;
    return utf8.decode(heap.subarray(ptr, end));
  }

  // ---- Tag attributes ----
  function parseBool(value, fallback) {
    if (value == null || value === '') return fallback;
    var v = String(value).trim().toLowerCase();
    if (v === 'false' || v === '0' || v === 'no' || v === 'off') return false;
    if (v === 'true' || v === '1' || v === 'yes' || v === 'on') return true;
    return fallback;
  }
  function parseColor(value, fallback) {
    if (value == null) return fallback;
    var v = String(value).trim().replace(/^#/, '');
    if (/^[0-9a-f]{6}$/i.test(v)) return parseInt(v, 16);
    if (/^[0-9a-f]{3}$/i.test(v)) {
      return parseInt(v[0] + v[0] + v[1] + v[1] + v[2] + v[2], 16);
    }
    return fallback;
  }
  function parseQuality(value) {
    var v = value == null ? '' : String(value).trim().toLowerCase();
    if (v === 'low' || v === 'autolow') return QUALITY_LOW;
    return QUALITY_HIGH;
  }
  function parseScale(value) {
    var v = value == null ? '' : String(value).trim().toLowerCase();
    if (v === 'noborder' || v === 'exactfit' || v === 'noscale') return v;
    return 'showall';
  }
  // A size attribute: {px: N} or {percent: N}, or null when absent or unreadable.
  function parseSize(value) {
    if (value == null) return null;
    var v = String(value).trim();
    var m = /^(\d+(?:\.\d+)?)\s*(%|px)?$/i.exec(v);
    if (!m) return null;
    var n = parseFloat(m[1]);
    if (m[2] === '%') return {percent: n};
    return n > 0 ? {px: Math.min(n, MAX_VIEW_SIDE)} : null;
  }
  // The content size of the canvas's container with the canvas taken out.
  function containerSize(canvas) {
    var parent = canvas.parentElement;
    if (!parent) return {width: 0, height: 0};
    var display = canvas.style.display;
    canvas.style.display = 'none';
    var size = {width: parent.clientWidth, height: parent.clientHeight};
    canvas.style.display = display;
    return size;
  }
  function isPercent(size) {
    return !!size && size.percent != null;
  }
  function hexColor(rgb) {
    return '#' + (0x1000000 + rgb).toString(16).slice(1);
  }

  // ---- Sound: one context for the page, started by the first gesture ----
  var audio = null;
  var players = [];
  function startAudio() {
    if (audio) {
      if (audio.state === 'suspended') audio.resume();
      return;
    }
    var Context = global.AudioContext || global.webkitAudioContext;
    if (!Context) return;
    try {
      audio = new Context();
    } catch (e) {
      return;
    }
    for (var i = 0; i < players.length; i++) players[i]._connectSound();
  }
  ['pointerdown', 'keydown', 'touchstart'].forEach(function (name) {
    document.addEventListener(name, startAudio, {capture: true, passive: true});
  });

  // ---- One animation-frame loop for every player ----
  var looping = false;
  function loop(now) {
    var any = false;
    for (var i = 0; i < players.length; i++) {
      if (players[i]._frame(now)) any = true;
    }
    looping = any;
    if (any) global.requestAnimationFrame(loop);
  }
  function wakeLoop() {
    if (!looping) {
      looping = true;
      global.requestAnimationFrame(loop);
    }
  }

  // ---- URL requests ----
  var OPENABLE = /^(https?|mailto|ftp):$/i;
  function openUrl(url, target) {
    var resolved;
    try {
      resolved = new URL(url, document.baseURI);
    } catch (e) {
      return false;
    }
    if (!OPENABLE.test(resolved.protocol)) return false;  // never javascript:, data:, file: ...
    var t = target || '_self';
    if (t === '_blank') {
      global.open(resolved.href, '_blank', 'noopener,noreferrer');
    } else if (t === '_self') {
      global.location.assign(resolved.href);
    } else {
      // A frame or window of the page's own (a frameset's frame, _top, _parent): found by name.
      global.open(resolved.href, t);
    }
    return true;
  }

  // ---- The player ----
  function Player(canvas, url, options) {
    this.canvas = canvas;
    this.url = new URL(url, document.baseURI).href;
    this.options = options;
    this.state = 'loading';  // then 'playing', 'failed' or 'closed'
    this.error = null;
    this.muted = !!options.muted;
    this.handlers = {};
    this.core = null;
    this.movie = 0;
    this.info = null;
    this.view = null;  // where the movie sits in the canvas (_layout)
    this.image = null;
    this.nextTick = 0;
    this.pointerDown = false;
    this.sound = null;
    this.soundPulls = 0;  // how often the sound device pulled the mix
    this.firstFrameTime = 0;
    var self = this;
    ['urlrequest', 'trace', 'load', 'error', 'message'].forEach(function (name) {
      var key = 'on' + name.charAt(0).toUpperCase() + name.slice(1);
      var alias = {onUrlrequest: 'onUrlRequest'}[key] || key;
      if (typeof options[alias] === 'function') self.on(name, options[alias]);
    });
    this.ready = new Promise(function (resolve) { self._resolveReady = resolve; });
    players.push(this);
    // A box sized in percent follows its container.
    if (global.ResizeObserver && (isPercent(options.width) || isPercent(options.height))) {
      this.resizeObserver = new ResizeObserver(function () { self.resize(); });
      if (canvas.parentElement) this.resizeObserver.observe(canvas.parentElement);
    }
    this._sizeCanvas();
    this._paintBackground();
    this._bindInput();
    this._load();
  }

  Player.prototype.on = function (name, fn) {
    (this.handlers[name] = this.handlers[name] || []).push(fn);
    return this;
  };

  // Calls the handlers and dispatches the DOM event; false when either asked for the default
  // action not to happen.
  Player.prototype._emit = function (name, detail) {
    detail.player = this;
    var allowed = true;
    var list = this.handlers[name] || [];
    for (var i = 0; i < list.length; i++) {
      try {
        if (list[i].call(this, detail) === false) allowed = false;
      } catch (e) {
        setTimeout(function () { throw e; });
      }
    }
    var event = new CustomEvent('swf' + name, {detail: detail, bubbles: true, cancelable: true});
    if (!this.canvas.dispatchEvent(event)) allowed = false;
    return allowed;
  };

  Player.prototype._sizeCanvas = function () {
    var o = this.options;
    var dpr = global.devicePixelRatio || 1;
    var w = o.width, h = o.height;
    var canvas = this.canvas;
    var cssW, cssH;
    if (w && w.px) cssW = w.px;
    if (h && h.px) cssH = h.px;
    // A size in percent is of the container's, measured without the canvas so that the canvas
    // never sizes itself; an empty container gives the movie's proportions.
    if (isPercent(w) || isPercent(h)) {
      var box = containerSize(canvas);
      if (isPercent(w) && box.width) cssW = Math.round(box.width * w.percent / 100);
      if (isPercent(h) && box.height) cssH = Math.round(box.height * h.percent / 100);
    }
    if (this.info) {
      if (!cssW && cssH) cssW = Math.round(cssH * this.info.width / this.info.height);
      if (!cssH && cssW && isPercent(h)) cssH = Math.round(cssW * this.info.height / this.info.width);
      if (!cssW) cssW = this.info.width;
      if (!cssH) cssH = this.info.height;
    }
    if (!cssW) cssW = 1;
    if (!cssH) cssH = 1;
    canvas.style.width = cssW + 'px';
    canvas.style.height = cssH + 'px';
    var bw = Math.max(1, Math.min(MAX_VIEW_SIDE, Math.round(cssW * dpr)));
    var bh = Math.max(1, Math.min(MAX_VIEW_SIDE, Math.round(cssH * dpr)));
    if (canvas.width !== bw) canvas.width = bw;
    if (canvas.height !== bh) canvas.height = bh;
    this.dpr = dpr;
  };

  Player.prototype._paintBackground = function () {
    var ctx = this.canvas.getContext('2d');
    ctx.fillStyle = hexColor(this.options.bgcolor);
    ctx.fillRect(0, 0, this.canvas.width, this.canvas.height);
  };

  // Where the movie sits in the canvas, as the scale mode asks: the rectangle {x, y, width,
  // height} in canvas pixels and the engine's buffer {bufferWidth, bufferHeight}, which is the
  // rectangle itself except for exactfit. The engine keeps the movie's proportions, so exactfit
  // draws them at the larger of the two scales and the canvas stretches the other side.
  Player.prototype._layout = function () {
    var cw = this.canvas.width, ch = this.canvas.height;
    var mw = this.info.width, mh = this.info.height;
    var vw, vh;
    switch (this.options.scale) {
      case 'exactfit': {
        var e = Math.min(Math.max(cw / mw, ch / mh), MAX_VIEW_SIDE / Math.max(mw, mh));
        return {x: 0, y: 0, width: cw, height: ch,
                bufferWidth: Math.max(1, Math.min(MAX_VIEW_SIDE, Math.round(mw * e))),
                bufferHeight: Math.max(1, Math.min(MAX_VIEW_SIDE, Math.round(mh * e)))};
      }
      case 'noscale':
        vw = Math.round(mw * this.dpr);
        vh = Math.round(mh * this.dpr);
        break;
      case 'noborder': {
        var s = Math.max(cw / mw, ch / mh);
        vw = Math.round(mw * s);
        vh = Math.round(mh * s);
        break;
      }
      default: {
        var f = Math.min(cw / mw, ch / mh);
        vw = Math.round(mw * f);
        vh = Math.round(mh * f);
      }
    }
    vw = Math.max(1, Math.min(MAX_VIEW_SIDE, vw));
    vh = Math.max(1, Math.min(MAX_VIEW_SIDE, vh));
    return {x: Math.floor((cw - vw) / 2), y: Math.floor((ch - vh) / 2), width: vw, height: vh,
            bufferWidth: vw, bufferHeight: vh};
  };

  // Calls into the engine; an exception (the instance aborted or ran out of memory) ends this
  // movie alone.
  Player.prototype._call = function (name) {
    if (!this.core) return 0;
    try {
      return this.core[name].apply(null, Array.prototype.slice.call(arguments, 1));
    } catch (e) {
      this._fail('the movie stopped: ' + (e && e.message ? e.message : e));
      return 0;
    }
  };

  Player.prototype._load = function () {
    var self = this;
    fetchMovie(this.url).then(function (bytes) {
      if (self.state === 'closed') return null;
      return newInstance(function (what) {
        self._fail('the movie stopped: ' + what);
      }).then(function (core) {
        if (self.state === 'closed') return;
        self.core = core;
        self._open(bytes);
      });
    }).catch(function (e) {
      self._fail(e && e.message ? e.message : String(e));
    });
  };

  Player.prototype._open = function (bytes) {
    var core = this.core;
    var ptr = this._call('_swf_malloc', bytes.length);
    if (!ptr) return this._fail('out of memory');
    core.HEAPU8.set(bytes, ptr);
    var movie = this._call('_swf_open', ptr, bytes.length);
    if (this.state === 'failed') return;
    if (!movie) {
      return this._fail(readString(core, this._call('_swf_error')) || 'not a movie');
    }
    this.movie = movie;
    var infoPtr = this._call('_swf_malloc', 32);
    this._call('_swf_info', movie, infoPtr);
    var i32 = new Int32Array(core.HEAPU8.buffer, infoPtr, 8);
    this.info = {
      width: i32[0], height: i32[1], frameRate: i32[2], frameCount: i32[3], version: i32[4],
      framePeriod: i32[5]
    };
    this.statePtr = infoPtr;
    var o = this.options;
    this._call('_swf_options', movie, o.loop ? 1 : 0, o.quality, o.bgcolor);
    this._sizeCanvas();
    if (!this._makeView()) return;
    this.state = 'playing';
    // The first frame now, the next ones at the movie's rate.
    var now = performance.now();
    this._tick(now);
    // play="false" shows the first frame and waits there.
    if (!o.play) this._call('_swf_command', movie, RUN_PAUSE);
    this.nextTick = now + this.info.framePeriod;
    this._present();
    this.firstFrameTime = now;
    this._connectSound();
    this._emit('load', {info: this.info});
    this._resolveReady(this);
    wakeLoop();
  };

  Player.prototype._makeView = function () {
    var view = this._layout();
    var ptr = this._call('_swf_set_view', this.movie, view.bufferWidth, view.bufferHeight);
    if (this.state === 'failed') return false;
    if (!ptr) {
      this._fail('cannot draw a ' + view.bufferWidth + 'x' + view.bufferHeight + ' picture');
      return false;
    }
    this.view = view;
    this.viewPtr = ptr;
    this.image = null;
    this.stretch = null;
    if (view.bufferWidth !== view.width || view.bufferHeight !== view.height) {
      // The buffer goes through a canvas of its own size, which the browser scales.
      this.stretch = document.createElement('canvas');
      this.stretch.width = view.bufferWidth;
      this.stretch.height = view.bufferHeight;
    }
    this._paintBackground();
    return true;
  };

  // The frame buffer into the canvas: one copy, no per-pixel script.
  Player.prototype._present = function () {
    if (!this.core || this.state !== 'playing') return;
    var v = this.view;
    var bytes = v.bufferWidth * v.bufferHeight * 4;
    var heap = this.core.HEAPU8;
    if (!this.image || this.imageBuffer !== heap.buffer) {
      // The instance's memory may have grown, which replaces its buffer.
      var pixels = new Uint8ClampedArray(heap.buffer, this.viewPtr, bytes);
      this.image = new ImageData(pixels, v.bufferWidth, v.bufferHeight);
      this.imageBuffer = heap.buffer;
    }
    var ctx = this.canvas.getContext('2d');
    if (!this.stretch) {
      ctx.putImageData(this.image, v.x, v.y);
      return;
    }
    this.stretch.getContext('2d').putImageData(this.image, 0, 0);
    ctx.imageSmoothingEnabled = this.options.quality !== QUALITY_LOW;
    ctx.drawImage(this.stretch, v.x, v.y, v.width, v.height);
  };

  Player.prototype._tick = function (now) {
    this._call('_swf_tick', this.movie, now >>> 0);
    this._takeNotes();
    if (!this.sound && this.core) this._discardSound();
  };

  // Called once per animation frame; false once the player no longer needs frames.
  Player.prototype._frame = function (now) {
    if (this.state !== 'playing') return this.state === 'loading';
    // A canvas taken off the page ends its movie, as a plug-in instance ended with its tag.
    if (this.canvas.isConnected) {
      this.wasConnected = true;
    } else if (this.wasConnected) {
      this.destroy();
      return false;
    }
    var period = this.info.framePeriod;
    var ran = 0;
    while (now >= this.nextTick && ran < MAX_TICKS_PER_FRAME && this.state === 'playing') {
      this._tick(this.nextTick);
      this.nextTick += period;
      ran++;
    }
    if (now - this.nextTick > period * MAX_TICKS_PER_FRAME) this.nextTick = now + period;
    if (ran) this._present();
    return this.state === 'playing';
  };

  // What the movie said since the last call: URL requests, trace lines, messages.
  Player.prototype._takeNotes = function () {
    for (var n = 0; n < 10000 && this.core && this.movie; n++) {
      var note = readString(this.core, this._call('_swf_take_note', this.movie));
      if (note == null) break;
      var kind = note.charAt(0), text = note.slice(1);
      if (kind === 'u') {
        var tab = text.indexOf('\t');
        var url = tab < 0 ? text : text.slice(0, tab);
        var target = tab < 0 ? '' : text.slice(tab + 1);
        this._urlRequest(url, target);
      } else if (kind === 't') {
        this._emit('trace', {text: text});
      } else {
        var level = kind === 'e' ? 'error' : kind === 'w' ? 'warning' : 'info';
        if (this._emit('message', {level: level, text: text}) && level !== 'info') {
          console.warn('swfplayer: ' + this.url + ': ' + text);
        }
      }
    }
  };

  Player.prototype._urlRequest = function (url, target) {
    var fscommand = /^fscommand:/i.test(url);
    var allowed = this._emit('urlrequest', {url: url, target: target, fscommand: fscommand});
    if (!allowed || fscommand || this.options.openUrls === false) return;
    if (!openUrl(url, target)) console.warn('swfplayer: not opened: ' + url);
  };

  Player.prototype._fail = function (message) {
    if (this.state === 'failed' || this.state === 'closed') return;
    this.state = 'failed';
    this.error = message;
    this._disconnectSound();
    this.core = null;  // the instance goes with its memory
    this.movie = 0;
    var canvas = this.canvas;
    var ctx = canvas.getContext('2d');
    var w = canvas.width, h = canvas.height, dpr = this.dpr || 1;
    ctx.fillStyle = '#f2f2f2';
    ctx.fillRect(0, 0, w, h);
    ctx.strokeStyle = '#a0a0a0';
    ctx.lineWidth = dpr;
    ctx.strokeRect(dpr / 2, dpr / 2, w - dpr, h - dpr);
    ctx.fillStyle = '#303030';
    var size = Math.max(9, Math.min(14, Math.floor(h / dpr / 6))) * dpr;
    ctx.font = size + 'px sans-serif';
    ctx.textBaseline = 'top';
    var lines = wrapText(ctx, ['This movie cannot be played.', message], w - 12 * dpr);
    for (var i = 0; i < lines.length && (i + 1) * size * 1.3 < h; i++) {
      ctx.fillText(lines[i], 6 * dpr, 6 * dpr + i * size * 1.3);
    }
    canvas.title = 'This movie cannot be played: ' + message;
    canvas.setAttribute('aria-label', canvas.title);
    this._emit('error', {message: message});
    this._resolveReady(this);
  };

  // ---- Input ----
  Player.prototype._moviePoint = function (event) {
    // Client pixels inside the border, to canvas pixels, to the buffer's pixels.
    var canvas = this.canvas, v = this.view;
    var rect = canvas.getBoundingClientRect();
    var sx = canvas.clientWidth ? canvas.width / canvas.clientWidth : 1;
    var sy = canvas.clientHeight ? canvas.height / canvas.clientHeight : 1;
    var x = (event.clientX - rect.left - canvas.clientLeft) * sx - v.x;
    var y = (event.clientY - rect.top - canvas.clientTop) * sy - v.y;
    return {x: Math.floor(x * v.bufferWidth / v.width), y: Math.floor(y * v.bufferHeight / v.height)};
  };

  Player.prototype._send = function (message, x, y) {
    if (this.state !== 'playing') return;
    var changed = this._call('_swf_event', this.movie, message, x | 0, y | 0,
                             performance.now() >>> 0);
    // URL requests are handled inside the gesture, so that the browser lets them open windows.
    this._takeNotes();
    if (changed) this._present();
  };

  Player.prototype._bindInput = function () {
    var self = this, canvas = this.canvas;
    if (!canvas.hasAttribute('tabindex')) canvas.tabIndex = 0;
    canvas.style.touchAction = 'none';
    canvas.addEventListener('pointermove', function (e) {
      if (self.state !== 'playing') return;
      var p = self._moviePoint(e);
      self._send(HOST_MOUSEMOVE, p.x, p.y);
    });
    canvas.addEventListener('pointerdown', function (e) {
      if (self.state !== 'playing' || e.button !== 0) return;
      var p = self._moviePoint(e);
      canvas.focus({preventScroll: true});
      try { canvas.setPointerCapture(e.pointerId); } catch (err) { /* not capturable */ }
      self.pointerDown = true;
      self._send(HOST_MOUSEMOVE, p.x, p.y);
      self._send(HOST_BUTTON1DOWN, p.x, p.y);
      e.preventDefault();
    });
    var up = function (e) {
      if (!self.pointerDown) return;
      self.pointerDown = false;
      if (self.state !== 'playing') return;
      var p = self._moviePoint(e);
      self._send(HOST_MOUSEMOVE, p.x, p.y);
      self._send(HOST_BUTTON1UP, p.x, p.y);
    };
    canvas.addEventListener('pointerup', up);
    canvas.addEventListener('pointercancel', up);
    canvas.addEventListener('pointerleave', function () {
      if (self.state === 'playing' && !self.pointerDown) self._send(HOST_MOUSEMOVE, -1, -1);
    });
    var key = function (message) {
      return function (e) {
        if (self.state !== 'playing' || e.ctrlKey || e.metaKey || e.altKey) return;
        var code = keyCode(e);
        if (!code) return;
        var ch = e.key && e.key.length === 1 ? e.key.charCodeAt(0) : charOf(code);
        self._send(message, code, message === HOST_KEYDOWN ? ch : 0);
        if (code >= 32 && code <= 40) e.preventDefault();  // no scrolling by space and arrows
      };
    };
    canvas.addEventListener('keydown', key(HOST_KEYDOWN));
    canvas.addEventListener('keyup', key(HOST_KEYUP));
  };

  // The key codes of the movie's Key object: the browser's legacy codes where it has them.
  var NAMED_KEYS = {
    Backspace: 8, Tab: 9, Enter: 13, Shift: 16, Control: 17, Alt: 18, CapsLock: 20, Escape: 27,
    ' ': 32, PageUp: 33, PageDown: 34, End: 35, Home: 36, ArrowLeft: 37, ArrowUp: 38,
    ArrowRight: 39, ArrowDown: 40, Insert: 45, Delete: 46
  };
  function keyCode(e) {
    if (e.keyCode) return e.keyCode;
    if (NAMED_KEYS[e.key]) return NAMED_KEYS[e.key];
    if (e.key && e.key.length === 1) {
      var c = e.key.toUpperCase().charCodeAt(0);
      if ((c >= 65 && c <= 90) || (c >= 48 && c <= 57)) return c;
    }
    return 0;
  }
  function charOf(code) {
    return code === 13 || code === 8 || code === 9 || code === 27 ? code : 0;
  }

  // ---- Sound ----
  Player.prototype._connectSound = function () {
    if (!audio || this.sound || this.state !== 'playing') return;
    var self = this;
    var node = audio.createScriptProcessor(AUDIO_FRAMES, 0, 2);
    var gain = audio.createGain();
    gain.gain.value = this.muted ? 0 : 1;
    var buffers = this._call('_swf_malloc', AUDIO_FRAMES * 8);
    if (!buffers) return;
    node.onaudioprocess = function (e) {
      var out = e.outputBuffer;
      var n = Math.min(out.length, AUDIO_FRAMES);
      if (self.state !== 'playing') {
        out.getChannelData(0).fill(0);
        out.getChannelData(1).fill(0);
        return;
      }
      self.soundPulls++;
      self._call('_swf_mix', self.movie, buffers, buffers + AUDIO_FRAMES * 4, n,
                 audio.sampleRate | 0);
      if (!self.core) return;
      var heap = self.core.HEAPU8.buffer;
      out.getChannelData(0).set(new Float32Array(heap, buffers, n));
      out.getChannelData(1).set(new Float32Array(heap, buffers + AUDIO_FRAMES * 4, n));
    };
    node.connect(gain);
    gain.connect(audio.destination);
    this.sound = {node: node, gain: gain, buffers: buffers};
  };

  Player.prototype._disconnectSound = function () {
    if (!this.sound) return;
    this.sound.node.onaudioprocess = null;
    this.sound.node.disconnect();
    this.sound.gain.disconnect();
    this.sound = null;
  };

  // Before the page allows sound, what the movie started plays on unheard, so that it does not
  // all sound at once when sound begins.
  Player.prototype._discardSound = function () {
    if (!this.discardPtr) {
      this.discardFrames = Math.min(8192, Math.ceil(this.info.framePeriod * 44.1));
      this.discardPtr = this._call('_swf_malloc', this.discardFrames * 8);
    }
    if (this.discardPtr) {
      this._call('_swf_mix', this.movie, this.discardPtr, this.discardPtr + this.discardFrames * 4,
                 this.discardFrames, 44100);
    }
  };

  // ---- What a page may call ----
  Player.prototype._command = function (command) {
    if (this.state !== 'playing') return this;
    this._call('_swf_command', this.movie, command);
    return this;
  };
  Player.prototype.play = function () { return this._command(RUN_PLAY); };
  Player.prototype.pause = function () { return this._command(RUN_PAUSE); };
  // Back to the first frame: a playing movie plays on from there, a stopped one shows it.
  Player.prototype.rewind = function () {
    if (this.state !== 'playing') return this;
    if (this.isPlaying()) return this._command(RUN_REWIND);
    return this.goto(0);
  };
  Player.prototype.step = function () { return this._command(RUN_STEP); };
  // Shows frame (counted from 0) and stops there; play() goes on from it.
  Player.prototype.goto = function (frame) {
    if (this.state !== 'playing') return this;
    var target = Math.max(0, Math.min(this.info.frameCount - 1, frame | 0));
    if (this._call('_swf_goto', this.movie, target)) this._present();
    return this;
  };
  Player.prototype.currentFrame = function () {
    if (this.state !== 'playing') return -1;
    this._call('_swf_state', this.movie, this.statePtr);
    return this.core ? new Int32Array(this.core.HEAPU8.buffer, this.statePtr, 3)[0] : -1;
  };
  Player.prototype.isPlaying = function () {
    if (this.state !== 'playing') return false;
    this._call('_swf_state', this.movie, this.statePtr);
    return this.core ? new Int32Array(this.core.HEAPU8.buffer, this.statePtr, 3)[2] !== 0 : false;
  };
  Player.prototype.mute = function (on) {
    this.muted = on === undefined ? true : !!on;
    if (this.sound) this.sound.gain.gain.value = this.muted ? 0 : 1;
    return this;
  };
  // Follows a change of the box's size or of the screen's pixel density.
  Player.prototype.resize = function () {
    if (this.state !== 'playing') return this;
    this._sizeCanvas();
    var view = this._layout();
    if (!this.view || view.width !== this.view.width || view.height !== this.view.height ||
        view.x !== this.view.x || view.y !== this.view.y ||
        view.bufferWidth !== this.view.bufferWidth || view.bufferHeight !== this.view.bufferHeight) {
      if (this._makeView()) {
        this._call('_swf_draw', this.movie);
        this._present();
      }
    }
    return this;
  };
  Player.prototype.destroy = function () {
    if (this.state === 'closed') return;
    this._disconnectSound();
    if (this.resizeObserver) this.resizeObserver.disconnect();
    if (this.core && this.movie) this._call('_swf_close', this.movie);
    this.state = 'closed';
    this.core = null;
    this.movie = 0;
    var i = players.indexOf(this);
    if (i >= 0) players.splice(i, 1);
  };

  function wrapText(ctx, paragraphs, width) {
    var lines = [];
    paragraphs.forEach(function (p) {
      var line = '';
      String(p).split(/\s+/).forEach(function (word) {
        var next = line ? line + ' ' + word : word;
        if (line && ctx.measureText(next).width > width) {
          lines.push(line);
          line = word;
        } else {
          line = next;
        }
      });
      if (line) lines.push(line);
    });
    return lines;
  }

  // The movie file, at most MAX_FILE_BYTES of it.
  function fetchMovie(url) {
    return fetch(url).then(function (response) {
      if (!response.ok) throw new Error('cannot load the movie (HTTP ' + response.status + ')');
      var declared = Number(response.headers.get('Content-Length') || 0);
      if (declared > MAX_FILE_BYTES) throw new Error('the movie file is too large');
      if (!response.body || !response.body.getReader) {
        return response.arrayBuffer().then(function (b) {
          if (b.byteLength > MAX_FILE_BYTES) throw new Error('the movie file is too large');
          return new Uint8Array(b);
        });
      }
      var reader = response.body.getReader();
      var chunks = [], total = 0;
      var pump = function () {
        return reader.read().then(function (r) {
          if (r.done) {
            var all = new Uint8Array(total), at = 0;
            chunks.forEach(function (c) { all.set(c, at); at += c.length; });
            return all;
          }
          total += r.value.length;
          if (total > MAX_FILE_BYTES) {
            reader.cancel();
            throw new Error('the movie file is too large');
          }
          chunks.push(r.value);
          return pump();
        });
      };
      return pump();
    }, function () {
      throw new Error('cannot load the movie (network error)');
    });
  }

  // ---- Options from a tag, or from a page's call ----
  function optionsFrom(source, extra) {
    var get = function (name) {
      return source[name] !== undefined ? source[name] : source[name.toLowerCase()];
    };
    var size = function (v) {
      if (v == null) return null;
      if (typeof v === 'number') return v > 0 ? {px: Math.min(v, MAX_VIEW_SIDE)} : null;
      return parseSize(v);
    };
    var o = {
      width: size(get('width')),
      height: size(get('height')),
      bgcolor: typeof get('bgcolor') === 'number' ? get('bgcolor') & 0xffffff
                                                   : parseColor(get('bgcolor'), 0xffffff),
      loop: typeof get('loop') === 'boolean' ? get('loop') : parseBool(get('loop'), true),
      play: typeof get('play') === 'boolean' ? get('play') : parseBool(get('play'), true),
      quality: typeof get('quality') === 'number' ? get('quality') : parseQuality(get('quality')),
      scale: parseScale(get('scale')),
      muted: !!get('muted'),
      openUrls: get('openUrls') !== false
    };
    for (var k in extra) o[k] = extra[k];
    return o;
  }

  // The movie a tag names and the attributes and parameters it has, or null.
  function describeTag(el) {
    var tag = el.tagName.toLowerCase();
    var attrs = {};
    for (var i = 0; i < el.attributes.length; i++) {
      attrs[el.attributes[i].name.toLowerCase()] = el.attributes[i].value;
    }
    var url = null;
    if (tag === 'embed') {
      url = attrs.src;
    } else if (tag === 'object') {
      var params = el.querySelectorAll('param');
      for (var j = 0; j < params.length; j++) {
        if (params[j].closest('object') !== el) continue;
        var name = (params[j].getAttribute('name') || '').toLowerCase();
        if (name && !(name in attrs)) attrs[name] = params[j].getAttribute('value') || '';
      }
      url = attrs.data || attrs.movie || attrs.src;
    }
    if (!url) return null;
    var type = (attrs.type || '').toLowerCase();
    var path = url.split(/[?#]/)[0].toLowerCase();
    if (type !== 'application/x-shockwave-flash' && !/\.swf$/.test(path)) return null;
    return {url: url, attrs: attrs};
  }

  function replaceTag(el) {
    if (el.__swfplayer) return;
    var d = describeTag(el);
    if (!d) return;
    // Markup for two browsers nests an <embed> inside the <object>: the outer tag plays.
    var outer = el.parentElement && el.parentElement.closest('object');
    if (outer && describeTag(outer)) return;
    el.__swfplayer = true;
    var canvas = document.createElement('canvas');
    canvas.className = 'swfplayer' + (el.className ? ' ' + el.className : '');
    if (el.id) canvas.id = el.id;
    var style = el.getAttribute('style');
    if (style) canvas.setAttribute('style', style);
    canvas.style.display = canvas.style.display || 'inline-block';
    if (d.attrs.align) canvas.style.verticalAlign = d.attrs.align;
    if (el.parentNode) el.parentNode.replaceChild(canvas, el);
    var p = new Player(canvas, d.url, optionsFrom(d.attrs, {}));
    canvas.swfPlayer = p;
  }

  function scan(root) {
    if (!root || root.nodeType !== 1) return;
    var name = root.tagName.toLowerCase();
    if (name === 'embed' || name === 'object') {
      replaceTag(root);
      if (!root.parentNode) return;
    }
    var tags = root.querySelectorAll('object, embed');
    for (var i = 0; i < tags.length; i++) replaceTag(tags[i]);
  }

  var SwfPlayer = {
    // element: a <canvas> (drawn into), an <embed> or <object> (replaced by a canvas), or any
    // other element (a canvas is added to it). options as the tag attributes (width, height,
    // bgcolor, loop, play, quality, scale) plus muted, openUrls and the handlers onUrlRequest,
    // onTrace, onLoad, onError, onMessage.
    create: function (element, url, options) {
      options = options || {};
      var canvas;
      var tag = element && element.tagName ? element.tagName.toLowerCase() : '';
      if (tag === 'canvas') {
        canvas = element;
      } else {
        canvas = document.createElement('canvas');
        canvas.className = 'swfplayer';
        if (tag === 'embed' || tag === 'object') {
          element.__swfplayer = true;
          element.parentNode.replaceChild(canvas, element);
        } else {
          element.appendChild(canvas);
        }
      }
      var o = optionsFrom(options, {});
      ['onUrlRequest', 'onTrace', 'onLoad', 'onError', 'onMessage'].forEach(function (k) {
        if (typeof options[k] === 'function') o[k] = options[k];
      });
      var p = new Player(canvas, url, o);
      canvas.swfPlayer = p;
      return p;
    },
    // Plays the movies of root (default the document) that are not playing yet.
    scan: function (root) { scan(root || document.documentElement); },
    players: players,
    version: '1'
  };
  global.SwfPlayer = SwfPlayer;

  function start() {
    scan(document.documentElement);
    if (global.MutationObserver) {
      new MutationObserver(function (records) {
        records.forEach(function (r) {
          for (var i = 0; i < r.addedNodes.length; i++) scan(r.addedNodes[i]);
        });
      }).observe(document.documentElement, {childList: true, subtree: true});
    }
    // The pixel density changes with the page's zoom, which is a window resize.
    var resized = function () {
      for (var i = 0; i < players.length; i++) players[i].resize();
    };
    global.addEventListener('resize', resized);
  }
  if (document.currentScript && document.currentScript.hasAttribute('data-manual')) {
    // <script src="swfplayer.js" data-manual>: the page calls SwfPlayer.create itself.
  } else if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', start);
  } else {
    start();
  }
})(typeof window !== 'undefined' ? window : this);
