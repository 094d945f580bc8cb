"""A few SWF tags written field by field, for the Python tests' own movies."""

import struct
import zlib


class Bits:
    def __init__(self):
        self.bits = []

    def u(self, value, n):
        self.bits.extend((value >> (n - 1 - i)) & 1 for i in range(n))
        return self

    def s(self, value, n):
        return self.u(value & ((1 << n) - 1), n)

    def bytes(self):
        bits = self.bits + [0] * (-len(self.bits) % 8)
        return bytes(int("".join(map(str, bits[i:i + 8])), 2) for i in range(0, len(bits), 8))


def signed_bits(*values):
    return max(max(abs(v) for v in values).bit_length() + 1, 2)


def rect(x0, x1, y0, y1):
    n = signed_bits(x0, x1, y0, y1)
    return Bits().u(n, 5).s(x0, n).s(x1, n).s(y0, n).s(y1, n).bytes()


def matrix(tx=0, ty=0, scale=None):
    b = Bits()
    if scale is None:
        b.u(0, 1)
    else:
        n = signed_bits(scale)
        b.u(1, 1).u(n, 5).s(scale, n).s(scale, n)
    b.u(0, 1)  # no rotation
    n = signed_bits(tx, ty) if (tx or ty) else 0
    b.u(n, 5)
    if n:
        b.s(tx, n).s(ty, n)
    return b.bytes()


def tag(code, body=b""):
    if len(body) < 63:
        return struct.pack("<H", code << 6 | len(body)) + body
    return struct.pack("<HI", code << 6 | 0x3F, len(body)) + body


def movie(tags, width=550, height=400, rate=12, frames=1, version=4):
    body = rect(0, width * 20, 0, height * 20) + struct.pack("<HH", rate << 8, frames)
    body += b"".join(tags)
    return b"FWS" + bytes([version]) + struct.pack("<I", 8 + len(body)) + body


def background(r, g, b):
    return tag(9, bytes([r, g, b]))


def show_frame():
    return tag(1)


def end():
    return tag(0)


def rect_shape(cid, x0, y0, x1, y1, fill):
    """DefineShape of one rectangle in twips; fill is (r, g, b) or ("bitmap", id, scale)."""
    if fill[0] == "bitmap":
        styles = b"\x01" + bytes([0x41]) + struct.pack("<H", fill[1]) + matrix(scale=fill[2])
    else:
        styles = b"\x01" + b"\x00" + bytes(fill)
    styles += b"\x00"  # no line styles
    b = Bits().u(1, 4).u(0, 4)  # one fill bit, no line bits
    n = signed_bits(x0, y0)
    b.u(0, 1).u(0, 1).u(0, 1).u(0, 1).u(1, 1).u(1, 1)  # style change: fill 1, move to
    b.u(n, 5).s(x0, n).s(y0, n).u(1, 1)
    x, y = x0, y0
    for tx, ty in ((x1, y0), (x1, y1), (x0, y1), (x0, y0)):
        dx, dy = tx - x, ty - y
        n = signed_bits(dx, dy)
        b.u(1, 1).u(1, 1).u(n - 2, 4)
        if dx and dy:
            b.u(1, 1).s(dx, n).s(dy, n)
        elif dx:
            b.u(0, 1).u(0, 1).s(dx, n)
        else:
            b.u(0, 1).u(1, 1).s(dy, n)
        x, y = tx, ty
    b.u(0, 6)  # end of shape
    return tag(2, struct.pack("<H", cid) + rect(min(x0, x1), max(x0, x1), min(y0, y1), max(y0, y1))
               + styles + b.bytes())


def place(depth, cid=None, tx=0, ty=0, move=False):
    flags = (0x01 if move else 0) | (0x02 if cid is not None else 0) | 0x04
    body = bytes([flags]) + struct.pack("<H", depth)
    if cid is not None:
        body += struct.pack("<H", cid)
    return tag(26, body + matrix(tx, ty))


def bitmap(cid, width, height):
    """DefineBitsLossless of 32-bit pixels, all one grey: large when decoded, small stored."""
    pixels = zlib.compress(b"\xff\x80\x80\x80" * width * height, 9) if width * height < 1 << 22 \
        else _compressed_grey(width * height)
    return tag(20, struct.pack("<HBHH", cid, 5, width, height) + pixels)


def _compressed_grey(count):
    z = zlib.compressobj(1)
    chunk = b"\xff\x80\x80\x80" * (1 << 20)
    out = []
    left = count
    while left > 0:
        n = min(left, 1 << 20)
        out.append(z.compress(chunk[:n * 4]))
        left -= n
    out.append(z.flush())
    return b"".join(out)


def zigzag_shape(cid, edges, colour):
    """DefineShape of one filled outline of many short edges across the stage: slow to draw."""
    b = Bits().u(1, 4).u(0, 4)
    b.u(0, 1).u(0, 1).u(0, 1).u(0, 1).u(1, 1).u(1, 1)
    n = signed_bits(200, 200)
    b.u(n, 5).s(200, n).s(200, n).u(1, 1)
    # Right in small steps up and down, then back along the bottom.
    for i in range(edges):
        dy = 3000 if i % 2 == 0 else -3000
        b.u(1, 1).u(1, 1).u(signed_bits(1, dy) - 2, 4).u(1, 1).s(1, signed_bits(1, dy)).s(dy, signed_bits(1, dy))
    n = signed_bits(edges)
    b.u(1, 1).u(1, 1).u(n - 2, 4).u(0, 1).u(0, 1).s(-edges, n)
    b.u(0, 6)
    styles = b"\x01\x00" + bytes(colour) + b"\x00"
    return tag(2, struct.pack("<H", cid) + rect(0, 200 + edges, 0, 3400) + styles + b.bytes())
