"""Play SWF movies headless from Python: facts, timelines, pictures, sound and thumbnails.

    from swfplayer import Movie
    movie = Movie("intro.swf")            # or Movie(data) with the file's bytes
    movie.info["frameCount"]
    picture = movie.render(0)             # NumPy array (height, width, 4), RGBA
    sound = movie.audio(24)               # NumPy int16 array (samples, 2) at 44100 Hz
    thumb = movie.thumbnail((320, 240))

The defaults are swfrender's: high quality, a white stage when the movie sets no colour, no loop.
Every refusal of the engine is a SwfError whose .code is the engine's reason.
"""

import json
import lzma
import os
import struct
import zlib

from . import _swfplayer
from ._swfplayer import QUALITY_HIGH, QUALITY_LOW, REASONS, SwfError

__all__ = ["Movie", "SwfError", "QUALITY_HIGH", "QUALITY_LOW", "REASONS", "inflate"]

# The largest file read, and the most an inflated movie may grow to.
MAX_FILE_BYTES = 512 * 1024 * 1024
MAX_INFLATED_BYTES = 128 * 1024 * 1024

_QUALITIES = {"low": QUALITY_LOW, "high": QUALITY_HIGH, QUALITY_LOW: QUALITY_LOW,
              QUALITY_HIGH: QUALITY_HIGH}


def inflate(data):
    """An uncompressed movie (FWS) from a CWS (zlib) or ZWS (LZMA) one, up to its declared
    length and at most MAX_INFLATED_BYTES; other bytes come back as they are."""
    if len(data) < 8 or data[:3] not in (b"CWS", b"ZWS"):
        return data
    declared = struct.unpack("<I", data[4:8])[0]
    if declared > MAX_INFLATED_BYTES:
        raise SwfError("the movie declares %d bytes inflated, more than %d" %
                       (declared, MAX_INFLATED_BYTES), REASONS["limit"])
    body_size = max(declared - 8, 0)
    try:
        if data[:3] == b"CWS":
            body = zlib.decompressobj().decompress(data[8:], body_size)
        else:
            # ZWS: 4 bytes of compressed length, then the 5 bytes of LZMA properties.
            if len(data) < 17:
                raise SwfError("a ZWS movie cut before its LZMA properties", REASONS["too_short"])
            props = data[12:17]
            lc_lp_pb = props[0]
            dict_size = struct.unpack("<I", props[1:5])[0]
            pb, rest = divmod(lc_lp_pb, 45)
            lp, lc = divmod(rest, 9)
            decoder = lzma.LZMADecompressor(lzma.FORMAT_RAW, filters=[{
                "id": lzma.FILTER_LZMA1, "dict_size": dict_size, "lc": lc, "lp": lp, "pb": pb}])
            body = decoder.decompress(data[17:], body_size)
    except (zlib.error, lzma.LZMAError, ValueError) as e:
        raise SwfError("the compressed movie cannot be inflated: %s" % e,
                       REASONS["not_a_movie"]) from None
    # What could be inflated plays, as a cut uncompressed movie would.
    return b"FWS" + data[3:4] + struct.pack("<I", 8 + len(body)) + body


def _read(source):
    if isinstance(source, (bytes, bytearray, memoryview)):
        return bytes(source), "<bytes>"
    path = os.fspath(source)
    if os.path.isdir(path):
        raise SwfError("%s: is a folder, not a movie file" % path, REASONS["argument"])
    size = os.path.getsize(path)
    if size > MAX_FILE_BYTES:
        raise SwfError("%s: too large to be a movie (%d bytes)" % (path, size), REASONS["limit"])
    with open(path, "rb") as f:
        return f.read(), path


class Movie:
    """A movie, from a path or the file's bytes. quality is "high" (default) or "low" (the exact
    picture); limits a dict of the engine's limit names (decodedBytes, drawsPerFrame, ...) over
    its defaults; background the stage colour 0xRRGGBB when the movie sets none."""

    def __init__(self, source, quality="high", limits=None, background=0xFFFFFF):
        if quality not in _QUALITIES:
            raise ValueError("quality is 'low' or 'high'")
        data, self.name = _read(source)
        self._movie = _swfplayer.Movie(inflate(data), _QUALITIES[quality], limits, background)
        self._info = None

    @property
    def info(self):
        """version, frameRate, frameCount, width, height (twips), frames (label and controls
        of each kind), as swfinfo --json; with actions (the action codes the frames hold),
        tags ({tag code: how many of them were read, sprites' included}), messages (what the
        engine said, such as what it could not play) and framePeriod."""
        if self._info is None:
            info = json.loads(self._movie.summary_json(self.name))
            del info["file"]
            info["actions"] = self._movie.action_codes()
            info["tags"] = self._movie.tag_counts()
            info["framePeriod"] = self._movie.frame_period()
            info["messages"] = self._movie.messages()
            self._info = info
        return self._info

    @property
    def trace(self):
        """The lines the movie's scripts traced so far, over every call."""
        return self._movie.trace()

    def timeline(self, ticks=None, events=None):
        """Tick by tick what swfinfo --timeline --json prints, as a list of dicts. events: an
        event script's text, or (tick, "move"|"down"|"up", x, y) tuples."""
        script = ""
        if events is not None:
            if isinstance(events, str):
                script = events
            else:
                script = "".join("%d %s %d %d\n" % (int(t), kind, int(x), int(y))
                                 for t, kind, x, y in events)
        text = self._movie.timeline_json(-1 if ticks is None else int(ticks), script,
                                         events is not None)
        return [json.loads(line) for line in text.splitlines()]

    def render(self, frame=0, size=None, scale=None):
        """Frame N (the picture after tick N + 1) as a NumPy array (height, width, 4) of RGBA,
        at the stage's size, size=(width, height) or the stage times scale."""
        if size is not None and scale is not None:
            raise ValueError("give size or scale, not both")
        width, height = self._size(size, scale)
        return self._movie.render(int(frame), width, height)

    def audio(self, frames):
        """The sound of frames 0 to frames - 1 as a NumPy int16 array (samples, 2) at 44100 Hz,
        as swfrender --audio writes it."""
        return self._movie.audio(int(frames))

    def thumbnail(self, size=(320, 240)):
        """The picture swfrender --thumbnail writes: the first frame of the first 10 seconds of
        ticks that is not a single colour, else the last, fitted into size with its aspect."""
        return self._movie.thumbnail(int(size[0]), int(size[1]))

    def _size(self, size, scale):
        if size is not None:
            return int(size[0]), int(size[1])
        width, height = self._movie.stage()
        if scale is not None:
            if not scale > 0:
                raise ValueError("scale is above 0")
            # As swfrender: the declared stage scaled, then bounded.
            info = self.info
            width = max(1, int(max(info["width"] // 20, 1) * scale))
            height = max(1, int(max(info["height"] // 20, 1) * scale))
        return width, height
