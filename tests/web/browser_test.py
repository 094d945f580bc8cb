#!/usr/bin/env python3
"""The web player in headless Chromium, driven over the DevTools protocol.

Each case serves a folder of its own (the player scripts/web.sh built, the project's pages, the
demo movie swfdemo writes and the test movies swf_webmovies writes) on a loopback port, starts a
fresh Chromium with an empty profile, and checks what the page shows and says. Exit status 0
passes, 1 fails, 77 skips (no player build, no Chromium or no python3-websocket).
"""

import argparse
import base64
import functools
import http.server
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request
import zlib

SKIP = 77


def skip(why):
    print("SKIP: " + why)
    sys.exit(SKIP)


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


# ---- PNG, as swfrender and Chromium's screenshots write it (8-bit RGB or RGBA) ----
def read_png(data):
    check(data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG")
    pos, idat, width, height, ctype = 8, b"", 0, 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", body)
            check(depth == 8 and ctype in (2, 6) and interlace == 0, "unexpected PNG form")
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    bpp = 3 if ctype == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    out = bytearray(width * height * 3)
    prev = bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 255
        for x in range(width):
            o = (y * width + x) * 3
            out[o:o + 3] = line[x * bpp:x * bpp + 3]
        prev = line
    return width, height, bytes(out)


def rgba_to_rgb(rgba):
    out = bytearray(len(rgba) // 4 * 3)
    out[0::3] = rgba[0::4]
    out[1::3] = rgba[1::4]
    out[2::3] = rgba[2::4]
    return bytes(out)


def first_difference(a, b, width):
    for i in range(0, min(len(a), len(b)), 3):
        if a[i:i + 3] != b[i:i + 3]:
            n = i // 3
            return "pixel (%d, %d): %s against %s" % (n % width, n // width, a[i:i + 3].hex(),
                                                      b[i:i + 3].hex())
    return "sizes %d and %d" % (len(a), len(b))


def write_ppm(path, width, height, rgb):
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height))
        f.write(rgb)


# ---- The DevTools protocol ----
class Browser:
    def __init__(self, workdir, scale):
        import websocket  # python3-websocket

        exe = shutil.which("chromium") or shutil.which("chromium-browser")
        self.profile = tempfile.mkdtemp(prefix="profile-", dir=workdir)
        args = [exe, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--user-data-dir=" + self.profile, "--remote-debugging-port=0",
                "--autoplay-policy=no-user-gesture-required", "--window-size=1000,800",
                "--force-device-scale-factor=%g" % scale, "--hide-scrollbars", "about:blank"]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")
        self.log = open(os.path.join(workdir, "chromium.log"), "wb")
        self.proc = subprocess.Popen(args, stdout=self.log, stderr=subprocess.STDOUT)
        port_file = os.path.join(self.profile, "DevToolsActivePort")
        deadline = time.time() + 30
        while not os.path.exists(port_file) or os.path.getsize(port_file) == 0:
            check(time.time() < deadline and self.proc.poll() is None, "Chromium did not start")
            time.sleep(0.05)
        port = int(open(port_file).read().split()[0])
        page = None
        while page is None:
            check(time.time() < deadline, "Chromium shows no page")
            with urllib.request.urlopen("http://127.0.0.1:%d/json/list" % port) as r:
                pages = [t for t in json.load(r) if t["type"] == "page"]
            page = pages[0] if pages else None
            if page is None:
                time.sleep(0.05)
        self.ws = websocket.create_connection(page["webSocketDebuggerUrl"], suppress_origin=True,
                                              timeout=30)
        self.next_id = 0
        self.events = []
        self.send("Page.enable")
        self.send("Runtime.enable")

    def send(self, method, **params):
        self.next_id += 1
        mine = self.next_id
        self.ws.send(json.dumps({"id": mine, "method": method, "params": params}))
        while True:
            msg = json.loads(self.ws.recv())
            if msg.get("id") == mine:
                if "error" in msg:
                    raise Failure("%s: %s" % (method, msg["error"]))
                return msg.get("result", {})
            if "method" in msg:
                self.events.append(msg)

    def eval(self, expression):
        r = self.send("Runtime.evaluate", expression=expression, returnByValue=True,
                      awaitPromise=True)
        if "exceptionDetails" in r:
            raise Failure("script failed: %s\n%s" % (expression,
                                                     json.dumps(r["exceptionDetails"])[:800]))
        return r["result"].get("value")

    def wait(self, expression, what, timeout=15):
        deadline = time.time() + timeout
        while True:
            value = self.eval(expression)
            if value:
                return value
            check(time.time() < deadline, "timed out waiting for " + what)
            time.sleep(0.05)

    def open(self, url, before=None):
        if before:
            self.send("Page.addScriptToEvaluateOnNewDocument", source=before)
        self.send("Page.navigate", url=url)

    def click(self, x, y):
        for kind in ("mouseMoved", "mousePressed", "mouseReleased"):
            self.send("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left",
                      clickCount=1 if kind != "mouseMoved" else 0)

    def screenshot(self, x, y, width, height):
        r = self.send("Page.captureScreenshot", format="png",
                      clip={"x": x, "y": y, "width": width, "height": height, "scale": 1},
                      captureBeyondViewport=False)
        return read_png(base64.b64decode(r["data"]))

    def close(self):
        try:
            self.ws.close()
        except Exception:
            pass
        self.proc.terminate()
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.log.close()
        shutil.rmtree(self.profile, ignore_errors=True)


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve(folder):
    handler = functools.partial(QuietHandler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, "http://127.0.0.1:%d/" % server.server_address[1]


# The canvas of a player, as RGB bytes (a script reads it back through getImageData).
CANVAS_PIXELS = """(function (id) {
  var c = document.getElementById(id), d = c.getContext('2d').getImageData(0, 0, c.width, c.height);
  var s = '', a = d.data;
  for (var i = 0; i < a.length; i += 8192) s += String.fromCharCode.apply(null, a.subarray(i, i + 8192));
  return {width: c.width, height: c.height, data: btoa(s)};
})(%s)"""

# Copies the first frame the moment it is shown, and keeps the movie on it.
HOLD_FIRST_FRAME = """
document.addEventListener('swfload', function (e) {
  var c = e.target, d = c.getContext('2d').getImageData(0, 0, c.width, c.height);
  var s = '', a = d.data;
  for (var i = 0; i < a.length; i += 8192) s += String.fromCharCode.apply(null, a.subarray(i, i + 8192));
  window.firstFrame = {width: c.width, height: c.height, data: btoa(s)};
  window.firstFrameAt = performance.now();
  if (window.holdFirstFrame) e.detail.player.pause();
});
window.open = function (url, target) {
  (window.opened = window.opened || []).push({url: String(url), target: String(target)});
  return null;
};
"""


def canvas_rgb(browser, element_id):
    v = browser.eval(CANVAS_PIXELS % json.dumps(element_id))
    return v["width"], v["height"], rgba_to_rgb(base64.b64decode(v["data"]))


def pixel_at(browser, element_id, x, y):
    return browser.eval("""(function () {
      var d = document.getElementById(%s).getContext('2d').getImageData(%d, %d, 1, 1).data;
      return [d[0], d[1], d[2]];
    })()""" % (json.dumps(element_id), x, y))


def player_state(browser, element_id):
    return browser.eval("""(function () {
      var c = document.getElementById(%s); var p = c && c.swfPlayer;
      if (!p) return null;
      return {state: p.state, error: p.error, frame: p.currentFrame(), playing: p.isPlaying(),
              frames: p.info ? p.info.frameCount : 0, width: c.width, height: c.height};
    })()""" % json.dumps(element_id))


# The canvas's content box (inside its border) in CSS pixels.
def element_box(browser, element_id):
    return browser.eval("""(function () {
      var c = document.getElementById(%s), r = c.getBoundingClientRect();
      return {x: r.left + c.clientLeft, y: r.top + c.clientTop, width: c.clientWidth,
              height: c.clientHeight};
    })()""" % json.dumps(element_id))


# ---- The cases ----
def swfrender_frame(ctx, movie, frame):
    out = os.path.join(ctx.work, "frame-%d.png" % frame)
    cmd = [os.path.join(ctx.tools, "swfrender"), movie, "-o", out, "--frame", str(frame)]
    usage = subprocess.run([cmd[0], "--help"], capture_output=True, text=True).stdout
    if "--quality" in usage:
        cmd += ["--quality", "low"]
    if "--background" in usage:
        cmd += ["--background", "FFFFFF"]
    subprocess.run(cmd, check=True, capture_output=True)
    with open(out, "rb") as f:
        return read_png(f.read())


def case_demo_first_frame(ctx):
    b = ctx.browser(1)
    b.open(ctx.url + "index.html?quality=low", before="window.holdFirstFrame = true;" +
           HOLD_FIRST_FRAME)
    b.wait("window.firstFrame", "the first frame")
    shown = b.eval("window.firstFrame")
    width, height = shown["width"], shown["height"]
    rgb = rgba_to_rgb(base64.b64decode(shown["data"]))
    ref_w, ref_h, ref = swfrender_frame(ctx, os.path.join(ctx.www, "demo.swf"), 0)
    check((width, height) == (ref_w, ref_h),
          "canvas %dx%d, swfrender %dx%d" % (width, height, ref_w, ref_h))
    if rgb != ref:
        write_ppm(os.path.join(ctx.work, "canvas.ppm"), width, height, rgb)
        raise Failure("the first frame differs from swfrender's: " +
                      first_difference(rgb, ref, width))
    # What the screen shows: the canvas, held on its first frame, at one device pixel per pixel.
    box = element_box(b, "demo")
    sw, sh, screen = b.screenshot(box["x"], box["y"], box["width"], box["height"])
    if (sw, sh) != (width, height) or screen != ref:
        write_ppm(os.path.join(ctx.work, "screenshot.ppm"), sw, sh, screen)
        raise Failure("the screenshot differs from swfrender's frame: " +
                      first_difference(screen, ref, width))
    ms = b.eval("window.firstFrameAt")
    print("page load to first frame: %.0f ms" % ms)


def demo_replay(ctx, scale):
    b = ctx.browser(scale)
    b.open(ctx.url + "index.html?quality=low", before=HOLD_FIRST_FRAME)
    b.wait("window.firstFrame", "the first frame")
    # The movie stops on its last frame, where the buttons wait.
    b.wait("""(function () { var p = document.getElementById('demo').swfPlayer;
              return p.state === 'playing' && !p.isPlaying() &&
                     p.currentFrame() === p.info.frameCount - 1; })()""",
           "the demo to stop on its last frame", timeout=20)
    st = player_state(b, "demo")
    check((st["width"], st["height"]) == (550 * scale, 400 * scale),
          "canvas of %dx%d at device scale %g" % (st["width"], st["height"], scale))
    end_w, end_h, end_rgb = canvas_rgb(b, "demo")
    box = element_box(b, "demo")
    # The link button (410, 215 in the movie's pixels) asks for its URL.
    b.click(box["x"] + 410 + 1, box["y"] + 215 + 1)
    b.wait("window.opened && window.opened.length", "the link button's URL to be opened")
    opened = b.eval("window.opened")
    check(opened == [{"url": "https://example.org/", "target": "_blank"}],
          "opened %s" % opened)
    # The play button (410, 115) plays the movie again from its start.
    b.click(box["x"] + 410 + 1, box["y"] + 115 + 1)
    b.wait("""(function () { var p = document.getElementById('demo').swfPlayer;
              return p.isPlaying() && p.currentFrame() < p.info.frameCount - 1; })()""",
           "the movie to play again after the click")
    _, _, again = canvas_rgb(b, "demo")
    check(again != end_rgb, "the picture did not change after the click")
    # The first click started the page's sound, which now pulls the movie's mix.
    b.wait("document.getElementById('demo').swfPlayer.soundPulls > 0", "the sound to be pulled")
    b.wait("""(function () { var p = document.getElementById('demo').swfPlayer;
              return !p.isPlaying() && p.currentFrame() === p.info.frameCount - 1; })()""",
           "the replay to reach the last frame again", timeout=20)


def case_demo_replay(ctx):
    demo_replay(ctx, 1)


def case_pointer_scaled(ctx):
    # A high-density screen: the canvas has two device pixels per CSS pixel, the movie is drawn
    # at that size, and clicks in CSS pixels still find the buttons.
    demo_replay(ctx, 2)


RED, GREEN, BLUE = [255, 0, 0], [0, 255, 0], [0, 0, 255]


def case_movies_one_broken(ctx):
    b = ctx.browser(1)
    b.open(ctx.url + "movies.html")
    ids = ["plain", "zlib", "lzma", "broken", "later"]
    b.wait("""(function () { var ids = %s;
              return ids.every(function (id) { var c = document.getElementById(id);
                return c && c.swfPlayer && c.swfPlayer.state !== 'loading'; }); })()""" %
           json.dumps(ids), "every movie to load or fail")
    states = {i: player_state(b, i) for i in ids}
    check(states["broken"]["state"] == "failed", "the broken movie: %s" % states["broken"])
    check("not a movie" in (states["broken"]["error"] or ""),
          "the broken movie's message: %s" % states["broken"]["error"])
    check(b.eval("document.getElementById('broken').tagName") == "CANVAS", "no canvas for it")
    # Its box shows the message on grey.
    check(pixel_at(b, "broken", 3, 3) == [242, 242, 242], "the broken movie's box is not grey")
    for i in ["plain", "zlib", "lzma", "later"]:
        check(states[i]["state"] == "playing", "%s: %s" % (i, states[i]))
    check((states["later"]["width"], states["later"]["height"]) == (100, 75),
          "the later movie's size: %s" % states["later"])
    check(b.eval("document.querySelectorAll('embed, object').length") == 0,
          "tags are left on the page")
    # Every good movie goes through its three frames.
    for i in ["plain", "zlib", "lzma", "later"]:
        seen = set()
        deadline = time.time() + 5
        while len(seen) < 3 and time.time() < deadline:
            seen.add(tuple(pixel_at(b, i, 10, 10)))
            time.sleep(0.02)
        check(seen == {tuple(RED), tuple(GREEN), tuple(BLUE)}, "%s showed %s" % (i, seen))


def case_loop_and_bgcolor(ctx):
    b = ctx.browser(1)
    b.open(ctx.url + "attributes.html")
    ids = ["looping", "once", "tinted", "white", "wide", "percent", "exactfit", "noscale", "asks"]
    b.wait("""(function () { var ids = %s;
              return ids.every(function (id) { var c = document.getElementById(id);
                return c && c.swfPlayer && c.swfPlayer.state === 'playing'; }); })()""" %
           json.dumps(ids), "every movie to play")
    check(pixel_at(b, "tinted", 50, 40) == [0x33, 0x66, 0xcc], "bgcolor=#3366CC not shown")
    check(pixel_at(b, "white", 50, 40) == [255, 255, 255], "the default background is not white")
    # showall in a box wider than the movie: the movie in the middle, the bgcolor beside it;
    # play="false" keeps it on its first frame.
    check(pixel_at(b, "wide", 20, 75) == [0xff, 0xcc, 0x00], "no bgcolor beside the movie")
    check(pixel_at(b, "wide", 150, 75) == RED, "the movie is not in the middle of its box")
    # Sized in percent of its container, the movie shown whole in the middle.
    st = player_state(b, "percent")
    check((st["width"], st["height"]) == (240, 100), "the 100%% box: %s" % st)
    check(pixel_at(b, "percent", 5, 50) == [0, 255, 255], "no bgcolor beside the 100% movie")
    check(pixel_at(b, "percent", 120, 50) in (RED, GREEN, BLUE), "no movie in the 100% box")
    # exactfit stretches the movie over the whole box; noscale keeps its size, in the middle.
    colours = (RED, GREEN, BLUE)
    check(all(pixel_at(b, "exactfit", x, y) in colours for x, y in ((0, 0), (99, 99), (0, 99))),
          "exactfit leaves part of the box uncovered")
    check(pixel_at(b, "noscale", 49, 100) == [0, 255, 255], "noscale: no bgcolor left of it")
    check(pixel_at(b, "noscale", 50, 100) in colours, "noscale: the movie does not start at 50")
    check(pixel_at(b, "noscale", 249, 100) in colours, "noscale: the movie ends before 250")
    check(pixel_at(b, "noscale", 250, 100) == [0, 255, 255], "noscale: no bgcolor right of it")
    check(pixel_at(b, "noscale", 150, 24) == [0, 255, 255], "noscale: no bgcolor above it")
    check(pixel_at(b, "noscale", 150, 25) in colours, "noscale: the movie does not start at 25")
    # Three frames at 12 per second: after a second the loop="false" movie rests on blue, the
    # other keeps cycling.
    time.sleep(1.0)
    once, looping = set(), set()
    for _ in range(40):
        once.add(tuple(pixel_at(b, "once", 100, 75)))
        looping.add(tuple(pixel_at(b, "looping", 100, 75)))
        time.sleep(0.02)
    check(once == {tuple(BLUE)}, "loop=false showed %s" % once)
    check(len(looping) >= 2, "the looping movie showed only %s" % looping)
    check(player_state(b, "wide")["frame"] == 0, "play=false moved on")
    check(pixel_at(b, "wide", 150, 75) == RED, "play=false moved on")


def case_url_request(ctx):
    b = ctx.browser(1)
    b.open(ctx.url + "attributes.html")
    b.wait("window.urlRequests && window.urlRequests.length >= 2", "the URL requests")
    time.sleep(0.3)
    requests = b.eval("window.urlRequests")
    check(requests == [{"url": "https://example.org/web-test", "target": "_blank"},
                       {"url": "javascript:alert(1)", "target": ""}],
          "the page's handler saw %s" % requests)
    opened = b.eval("window.opened")
    check(opened == [{"url": "https://example.org/web-test", "target": "_blank"}],
          "opened %s" % opened)


API_PAGE = """<!DOCTYPE html>
<meta charset="utf-8">
<div id="box"></div><div id="bad"></div>
<embed id="left" src="colors.swf" width="50" height="50">
<script src="swfplayer.js" data-manual></script>
<script>
  window.events = [];
  window.p = SwfPlayer.create(document.getElementById('box'), 'colors.swf',
      {width: 200, height: 150, quality: 'low', onLoad: function () { events.push('load'); }});
  window.p.canvas.id = 'api';
  window.q = SwfPlayer.create(document.getElementById('bad'), 'cut-zlib.swf',
      {width: 100, height: 75, onError: function (e) { window.badError = e.message; }});
  window.traces = [];
  document.addEventListener('swftrace', function (e) { traces.push('event: ' + e.detail.text); });
  window.t = SwfPlayer.create(document.body, 'trace.swf',
      {onTrace: function (e) { traces.push('handler: ' + e.text); }});
  window.keyTraces = [];
  window.k = SwfPlayer.create(document.body, 'keys.swf',
      {onTrace: function (e) { keyTraces.push(e.text); }});
</script>
"""


def case_page_api(ctx):
    with open(os.path.join(ctx.www, "api.html"), "w") as f:
        f.write(API_PAGE)
    b = ctx.browser(1)
    b.open(ctx.url + "api.html")
    b.wait("window.p && window.p.state === 'playing'", "the movie to play")
    check(b.eval("window.events") == ["load"], "load events: %s" % b.eval("window.events"))
    check(b.eval("document.getElementById('left').tagName") == "EMBED",
          "data-manual still replaced the page's tags")
    b.wait("window.traces.length >= 2", "the movie's trace output")
    check(b.eval("window.traces") == ["handler: hello from the movie",
                                      "event: hello from the movie"],
          "trace output: %s" % b.eval("window.traces"))
    # Keys typed into the focused canvas reach the button's key conditions.
    b.wait("window.k.state === 'playing'", "the key movie to play")
    b.eval("window.k.canvas.focus(), 0")
    for key, code, vk, text in (("a", "KeyA", 65, "a"), ("ArrowLeft", "ArrowLeft", 37, "")):
        down = {"type": "keyDown", "key": key, "code": code, "windowsVirtualKeyCode": vk}
        if text:
            down["text"] = text
        b.send("Input.dispatchKeyEvent", **down)
        b.send("Input.dispatchKeyEvent", type="keyUp", key=key, code=code,
               windowsVirtualKeyCode=vk)
    b.wait("window.keyTraces.length >= 2", "the key conditions' trace output")
    check(b.eval("window.keyTraces") == ["key a", "key left"],
          "keys gave %s" % b.eval("window.keyTraces"))
    b.wait("window.badError", "the damaged movie's error")
    check("damaged" in b.eval("window.badError"), "the error: %s" % b.eval("window.badError"))
    check(b.eval("window.q.state") == "failed", "the damaged movie is not marked failed")
    b.eval("window.p.pause(), window.p.goto(2), 0")
    check(player_state(b, "api")["frame"] == 2, "goto(2): %s" % player_state(b, "api"))
    check(pixel_at(b, "api", 100, 75) == BLUE, "goto(2) does not show the blue frame")
    time.sleep(0.3)
    check(pixel_at(b, "api", 100, 75) == BLUE, "the paused movie moved on")
    b.eval("window.p.goto(1), 0")
    check(pixel_at(b, "api", 100, 75) == GREEN, "goto(1) does not show the green frame")
    b.eval("window.p.rewind(), 0")
    check(player_state(b, "api")["frame"] == 0, "rewind: %s" % player_state(b, "api"))
    check(pixel_at(b, "api", 100, 75) == RED, "rewind does not show the red frame")
    b.eval("window.p.mute(true), window.p.play(), 0")
    check(b.eval("window.p.muted && window.p.isPlaying()"), "mute or play did not take")
    seen = set()
    deadline = time.time() + 3
    while len(seen) < 3 and time.time() < deadline:
        seen.add(tuple(pixel_at(b, "api", 100, 75)))
        time.sleep(0.02)
    check(len(seen) == 3, "after play() the movie showed %s" % seen)
    # A trap inside one movie's instance (here a read far outside its memory) ends that movie
    # with a message in its box; the other plays on.
    b.eval("""window.r = SwfPlayer.create(document.body, 'colors.swf', {width: 100, height: 75});
              window.r.canvas.id = 'trapped'; 0""")
    b.wait("window.r.state === 'playing'", "the third movie to play")
    b.eval("window.r._call('_swf_tick', 0xFFFFFFF0, 0), 0")
    check(b.eval("window.r.state") == "failed", "the trapped movie: %s" % b.eval("window.r.state"))
    check(b.eval("window.r.error").startswith("the movie stopped"),
          "the trapped movie's message: %s" % b.eval("window.r.error"))
    check(pixel_at(b, "trapped", 3, 3) == [242, 242, 242], "no message box for the trapped movie")
    seen = set()
    deadline = time.time() + 3
    while len(seen) < 3 and time.time() < deadline:
        seen.add(tuple(pixel_at(b, "api", 100, 75)))
        time.sleep(0.02)
    check(len(seen) == 3, "after the other movie's trap this one showed %s" % seen)
    # A movie whose canvas leaves the page ends with it.
    b.eval("window.r2 = SwfPlayer.create(document.body, 'colors.swf', {width: 50, height: 50}); 0")
    b.wait("window.r2.state === 'playing'", "the fourth movie to play")
    time.sleep(0.2)
    b.eval("window.r2.canvas.remove(), 0")
    b.wait("window.r2.state === 'closed'", "the removed movie to end")
    b.eval("window.p.destroy(), 0")
    check(b.eval("window.p.state === 'closed' && SwfPlayer.players.indexOf(window.p) < 0"),
          "destroy left the player running")


CASES = {
    "page-api": case_page_api,
    "demo-first-frame": case_demo_first_frame,
    "demo-replay": case_demo_replay,
    "pointer-scaled": case_pointer_scaled,
    "movies-one-broken": case_movies_one_broken,
    "loop-and-bgcolor": case_loop_and_bgcolor,
    "url-request": case_url_request,
}


class Context:
    def __init__(self, args):
        self.tools = args.tools
        self.work = os.path.join(args.out, args.case)
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)
        self.www = os.path.join(self.work, "www")
        os.makedirs(self.www)
        self.browsers = []

    def browser(self, scale):
        b = Browser(self.work, scale)
        self.browsers.append(b)
        return b

    def close(self):
        for b in self.browsers:
            b.close()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--case", required=True, choices=sorted(CASES))
    ap.add_argument("--source", required=True)
    ap.add_argument("--tools", required=True)
    ap.add_argument("--movies", required=True)
    ap.add_argument("--out", required=True)
    args = ap.parse_args()

    web = os.environ.get("SWF_WEB_DIR") or os.path.join(args.source, "build-web")
    player = os.path.join(web, "www")
    if not os.path.exists(os.path.join(player, "swfplayer.wasm")):
        skip("no web player in %s (scripts/web.sh builds it)" % web)
    if not (shutil.which("chromium") or shutil.which("chromium-browser")):
        skip("no chromium")
    try:
        import websocket  # noqa: F401
    except ImportError:
        skip("no python3-websocket")

    ctx = Context(args)
    for name in ("swfplayer.js", "swfplayer.wasm"):
        shutil.copy(os.path.join(player, name), ctx.www)
    pages = os.path.join(args.source, "web", "pages")
    for name in os.listdir(pages):
        shutil.copy(os.path.join(pages, name), ctx.www)
    subprocess.run([os.path.join(args.tools, "swfdemo"), os.path.join(ctx.www, "demo.swf")],
                   check=True, capture_output=True)
    subprocess.run([args.movies, ctx.www], check=True)
    server, ctx.url = serve(ctx.www)
    try:
        CASES[args.case](ctx)
    except Failure as e:
        print("FAIL: %s: %s (output in %s)" % (args.case, e, ctx.work))
        return 1
    finally:
        ctx.close()
        server.shutdown()
    print("PASS: " + args.case)
    return 0


if __name__ == "__main__":
    sys.exit(main())
