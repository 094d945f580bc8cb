"""The swfplayer module against the tools, on movies written here and on the real-file corpus."""

import json
import os
import subprocess
import sys
import tempfile
import threading
import unittest
import wave

import numpy as np

sys.path.insert(0, os.path.dirname(__file__))
import swfbytes as w  # noqa: E402
from pngread import read_png  # noqa: E402

import swfplayer  # noqa: E402

TOOLS = os.environ.get("SWF_TOOLS_DIR", "")
CORPUS = os.environ.get("SWF_CORPUS", "")


def tool(name, *args):
    return subprocess.run([os.path.join(TOOLS, name)] + list(args), capture_output=True)


def square_movie(frames=3, sound=False):
    """41 x 31 pixels on blue, a red square stepping right; with sound, a square wave from the
    second frame."""
    tags = [w.background(0, 64, 128), w.rect_shape(1, 0, 0, 200, 200, (220, 30, 30))]
    if sound:
        samples = b"".join((8000 if (i // 50) % 2 else -8000).to_bytes(2, "little", signed=True)
                           for i in range(4410))
        tags.append(w.tag(14, (2).to_bytes(2, "little") + bytes([0x0E]) +
                          (4410).to_bytes(4, "little") + samples))
    for f in range(frames):
        if sound and f == 1:
            tags.append(w.tag(15, (2).to_bytes(2, "little") + b"\x00"))
        tags.append(w.place(1, 1 if f == 0 else None, 40 + 40 * f, 200, move=f > 0))
        tags.append(w.show_frame())
    tags.append(w.end())
    return w.movie(tags, width=41, height=31, frames=frames)


def swfrender_supports(option):
    return option in tool("swfrender", "--help").stdout.decode()


class ModuleTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="swfplayer-test.")
        cls.square = os.path.join(cls.dir, "square.swf")
        with open(cls.square, "wb") as f:
            f.write(square_movie(4, sound=True))

    def test_render_equals_swfrender(self):
        # The same options on both sides: the exact picture when swfrender can be asked for it.
        qualities = ["low"] + (["high"] if swfrender_supports("--quality") else [])
        for quality in qualities:
            movie = swfplayer.Movie(self.square, quality=quality)
            for frame in (0, 3):
                for size, extra in ((None, []), ((82, 62), ["--size", "82x62"])):
                    out = os.path.join(self.dir, "f.png")
                    args = [self.square, "--frame", str(frame), "-o", out] + extra
                    if len(qualities) > 1:
                        args += ["--quality", quality]
                    r = tool("swfrender", *args)
                    self.assertEqual(r.returncode, 0, r.stderr)
                    expected = read_png(out)
                    got = movie.render(frame, size=size)
                    self.assertEqual(got.dtype, np.uint8)
                    self.assertEqual(got.shape, expected.shape[:2] + (4,))
                    self.assertTrue((got[:, :, :3] == expected[:, :, :3]).all(),
                                    "%s frame %d size %s" % (quality, frame, size))
                    self.assertTrue((got[:, :, 3] == 255).all())
        # An earlier frame after a later one: the movie is played again from the start.
        movie = swfplayer.Movie(self.square, quality="low")
        late, early = movie.render(3), movie.render(0)
        self.assertFalse((late == early).all())
        self.assertTrue((early == swfplayer.Movie(self.square, quality="low").render(0)).all())
        self.assertEqual(movie.render(0, scale=2).shape, (62, 82, 4))

    def test_info_and_command_line_match_swfinfo(self):
        r = tool("swfinfo", "--json", self.square)
        self.assertEqual(r.returncode, 0)
        m = subprocess.run([sys.executable, "-m", "swfplayer", self.square], capture_output=True)
        self.assertEqual(m.returncode, 0, m.stderr)
        self.assertEqual(m.stdout, r.stdout)
        info = swfplayer.Movie(self.square).info
        expected = json.loads(r.stdout)
        for key in ("version", "frameRate", "frameCount", "width", "height", "frames"):
            self.assertEqual(info[key], expected[key], key)
        self.assertEqual(info["framePeriod"], 83)
        self.assertIsInstance(info["messages"], list)

    def test_info_lists_the_tags_read(self):
        # The square movie's own tags, then a sprite holding a ShowFrame and its End.
        self.assertEqual(swfplayer.Movie(self.square).info["tags"],
                         {9: 1, 2: 1, 14: 1, 15: 1, 26: 4, 1: 4, 0: 1})
        sprite = w.tag(39, (5).to_bytes(2, "little") + (1).to_bytes(2, "little") +
                       w.show_frame() + w.end())
        data = w.movie([w.rect_shape(1, 0, 0, 200, 200, (0, 0, 0)), sprite, w.place(1, 5),
                        w.show_frame(), w.end()])
        self.assertEqual(swfplayer.Movie(data).info["tags"], {2: 1, 39: 1, 26: 1, 1: 2, 0: 2})

    def test_timeline_matches_swfinfo(self):
        script = "2 move 10 10\n3 down 10 10\n3 up 10 10\n"
        events = os.path.join(self.dir, "events.txt")
        with open(events, "w") as f:
            f.write(script)
        movie = swfplayer.Movie(self.square)
        for args, kwargs in (([], {}), (["--ticks", "6"], {"ticks": 6}),
                             (["--events", events], {"events": script}),
                             (["--events", events], {"events": [(2, "move", 10, 10),
                                                                (3, "down", 10, 10),
                                                                (3, "up", 10, 10)]})):
            r = tool("swfinfo", "--timeline", "--json", *args, self.square)
            self.assertEqual(r.returncode, 0, r.stderr)
            expected = [json.loads(line) for line in r.stdout.decode().splitlines()]
            self.assertEqual(movie.timeline(**kwargs), expected, args)

    def test_audio_equals_swfrender_wav(self):
        wav = os.path.join(self.dir, "sound.wav")
        r = tool("swfrender", self.square, "--audio", wav, "--frames", "0-3")
        self.assertEqual(r.returncode, 0, r.stderr)
        with wave.open(wav) as f:
            expected = np.frombuffer(f.readframes(f.getnframes()), dtype="<i2").reshape(-1, 2)
        got = swfplayer.Movie(self.square).audio(4)
        self.assertEqual(got.dtype, np.int16)
        self.assertEqual(got.shape, expected.shape)
        self.assertTrue((got == expected).all())
        self.assertGreater(int(np.abs(got).max()), 4000)  # the square wave is there

    def test_thumbnail_equals_swfrender(self):
        late = os.path.join(self.dir, "late.swf")
        tags = [w.background(255, 255, 255), w.rect_shape(1, 0, 0, 300, 300, (10, 120, 10))]
        tags += [w.show_frame()] * 4 + [w.place(1, 1, 200, 100), w.show_frame(), w.end()]
        with open(late, "wb") as f:
            f.write(w.movie(tags, width=41, height=31, frames=5))
        out = os.path.join(self.dir, "thumb.png")
        r = tool("swfrender", late, "--thumbnail", "-o", out, "--size", "80x80")
        self.assertEqual(r.returncode, 0, r.stderr)
        expected = read_png(out)
        got = swfplayer.Movie(late).thumbnail((80, 80))
        self.assertEqual(got.shape, (60, 80, 4))
        self.assertTrue((got[:, :, :3] == expected).all())
        self.assertGreater(len(np.unique(got.reshape(-1, 4), axis=0)), 1)  # not the stage alone

    def test_bad_input_raises_with_the_engine_reason(self):
        cases = [
            (b"", swfplayer.REASONS["argument"]),
            (b"FW", swfplayer.REASONS["too_short"]),
            (b"GIF89a" + bytes(40), swfplayer.REASONS["not_a_movie"]),
            (b"CWS\x06\x00\x01\x00\x00not zlib at all", swfplayer.REASONS["not_a_movie"]),
            (b"CWS\x06\xff\xff\xff\xff" + bytes(10), swfplayer.REASONS["limit"]),
        ]
        for data, code in cases:
            with self.assertRaises(swfplayer.SwfError, msg=repr(data[:12])) as caught:
                swfplayer.Movie(data)
            self.assertEqual(caught.exception.args[1], code, caught.exception.args)
            self.assertTrue(caught.exception.args[0])
        with self.assertRaises(FileNotFoundError):
            swfplayer.Movie(os.path.join(self.dir, "missing.swf"))
        with self.assertRaises(swfplayer.SwfError):
            swfplayer.Movie(self.dir)
        movie = swfplayer.Movie(self.square)
        for call in (lambda: movie.render(-1), lambda: movie.render(0, size=(0, 10)),
                     lambda: movie.render(0, size=(10, 10), scale=2), lambda: movie.audio(-1),
                     lambda: movie.thumbnail((0, 0)), lambda: swfplayer.Movie(self.square, quality="best"),
                     lambda: swfplayer.Movie(self.square, limits={"noSuchLimit": 1}),
                     lambda: movie.timeline(events="3 jump 1 1\n")):
            with self.assertRaises((ValueError, KeyError)):
                call()

    def test_compressed_movie_plays_as_the_uncompressed(self):
        import zlib
        data = square_movie(2)
        cws = b"CWS" + data[3:8] + zlib.compress(data[8:])
        a = swfplayer.Movie(data, quality="low").render(1)
        b = swfplayer.Movie(cws, quality="low").render(1)
        self.assertTrue((a == b).all())

    def test_threads_share_the_module(self):
        movie = swfplayer.Movie(self.square, quality="low")
        expected = movie.render(2)
        results, errors = [], []

        def work():
            try:
                own = swfplayer.Movie(self.square, quality="low")
                for _ in range(5):
                    results.append((own.render(2) == expected).all() and
                                   (movie.render(2) == expected).all())
            except Exception as e:  # pragma: no cover
                errors.append(e)

        threads = [threading.Thread(target=work) for _ in range(4)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(errors, [])
        self.assertEqual(len(results), 20)
        self.assertTrue(all(results))

    def test_no_leak_over_a_thousand_loads(self):
        data = square_movie(2)

        def resident_kb():
            with open("/proc/self/statm") as f:
                return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") // 1024

        def load(n):
            for _ in range(n):
                m = swfplayer.Movie(data)
                m.render(1)
                m.thumbnail((40, 30))
                try:
                    swfplayer.Movie(data[:20])
                except swfplayer.SwfError:
                    pass

        load(100)
        before = resident_kb()
        load(1000)
        grown = resident_kb() - before
        self.assertLess(grown, 4096, "resident memory grew by %d KB over 1,000 loads" % grown)

    def test_every_entry_point_on_the_corpus(self):
        if not CORPUS or not os.path.isdir(CORPUS):
            self.skipTest("no corpus at %r" % CORPUS)
        names = []
        for root, _, files in os.walk(CORPUS):
            names += [os.path.join(root, f) for f in files if f.lower().endswith(".swf")]
        if not names:
            self.skipTest("the corpus holds no movie")
        played = refused = 0
        for path in sorted(names):
            try:
                movie = swfplayer.Movie(path)
            except swfplayer.SwfError as e:
                self.assertIn(e.args[1], swfplayer.REASONS.values(), path)
                refused += 1
                continue
            info = movie.info
            self.assertIn("frames", info)
            movie.render(0, size=(64, 48))
            movie.audio(2)
            movie.thumbnail((64, 48))
            movie.timeline(ticks=3)
            played += 1
        print("corpus: %d played, %d refused" % (played, refused), file=sys.stderr)
        self.assertGreater(played, 0)


if __name__ == "__main__":
    unittest.main()
