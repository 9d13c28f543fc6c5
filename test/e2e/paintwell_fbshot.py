#!/usr/bin/env python3
"""paintwell fills page 0 of the rooted framebuffer file; fbshot turns the
shown page of a framebuffer file into a PNG picture."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
import panel_e2e as e2e  # noqa: E402

BUILD = os.environ.get("PANEL_BUILD_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build", "native"))


def program(name):
    path = e2e.program(name, BUILD)
    if not os.path.exists(path):
        sys.exit("program %s not found in %s" % (name, BUILD))
    return path


PAINTWELL = program("paintwell")
FBSHOT = program("fbshot")
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


def make_root(product=0):
    root = tempfile.mkdtemp(prefix="panel-paintwell-")
    os.makedirs(os.path.join(root, "dev"))
    os.makedirs(os.path.join(root, "sys", "uid", "otp"))
    with open(os.path.join(root, "sys", "uid", "otp", "id.bin"), "wb") as f:
        f.write(struct.pack("<4I", 1234, product, 0, 0))
    return root


def run(root, args, prog=None):
    env = dict(os.environ, PANEL_ROOT=root)
    env.pop("PRODUCT_ID", None)
    p = subprocess.run([prog or PAINTWELL] + args, env=env, capture_output=True, text=True, timeout=60)
    return p.returncode, p.stdout


def pixels(data, start, count):
    return struct.unpack_from("<%dH" % count, data, start)


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        length, kind = struct.unpack_from(">I4s", data, pos)
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack_from(">IIBB", body)
            assert (depth, colour) == (8, 2), "expected 8-bit RGB"
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride, rows, prev = width * 3, [], bytearray(width * 3)
    for y in range(height):
        ftype = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 3] if i >= 3 else 0
            b = prev[i]
            c = prev[i - 3] if i >= 3 else 0
            if ftype == 1:
                line[i] = (line[i] + a) & 0xFF
            elif ftype == 2:
                line[i] = (line[i] + b) & 0xFF
            elif ftype == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif ftype == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 0xFF
        rows.append(bytes(line))
        prev = line
    return width, height, rows


def paintwell_cases():
    keyed = 320 * 240
    # (arguments, colour filled into page 0)
    for args, colour in [(["F800"], 0xF800), (["0x001F"], 0x001F), (["xyz"], 0x0000), (["1FFFF"], 0xFFFF),
                         (["f81f", "ignored"], 0xF81F), (["7Eg0"], 0x7E), (["0X07e0"], 0x07E0)]:
        root = make_root()
        fb = os.path.join(root, "dev", "fb0")
        with open(fb, "wb") as f:
            f.write(b"\x11\x22" * (keyed * 3))
        code, out = run(root, args)
        check(code == 0 and out == "", "paintwell %s: exit %d, output %r" % (args, code, out))
        with open(fb, "rb") as f:
            data = f.read()
        check(set(pixels(data, 0, keyed)) == {colour}, "paintwell %s fills page 0 with %04X" % (args, colour))
        check(set(pixels(data, keyed * 2, keyed * 2)) == {0x2211}, "paintwell %s leaves pages 1 and 2" % args)
        shutil.rmtree(root)

    root = make_root()
    code, out = run(root, [])
    check((code, out) == (0, "Usage: paintwell RGB_16_HEX\n"), "no argument: usage, exit 0 (%d %r)" % (code, out))
    check(not os.path.exists(os.path.join(root, "dev", "fb0")), "no argument leaves the display alone")

    shutil.rmtree(os.path.join(root, "dev"))
    code, out = run(root, ["F800"])
    check(code == 255 and out.startswith("LCD: Failed to open framebuffer device /dev/fb0 (") and out.endswith(")\n"),
          "no device: open message, exit -1 (%d %r)" % (code, out))
    shutil.rmtree(root)

    # A fresh root: the file is made in the touch panel's size.
    root = make_root(256)
    code, _ = run(root, ["001F"])
    fb = os.path.join(root, "dev", "fb0")
    check(code == 0 and os.path.getsize(fb) == 800 * 480 * 2 * 3, "touch panel framebuffer file size")
    with open(fb, "rb") as f:
        data = f.read()
    check(set(pixels(data, 0, 800 * 480)) == {0x001F}, "touch panel page 0 filled")
    check(set(pixels(data, 800 * 480 * 2, 800 * 480)) == {0}, "touch panel page 1 untouched")
    shutil.rmtree(root)


def fbshot_cases():
    root = make_root()
    fb = os.path.join(root, "dev", "fb0")
    code, _ = run(root, ["F800"])
    check(code == 0, "paintwell before fbshot")
    # Page 1: a green and blue half; page 2 white.
    with open(fb, "r+b") as f:
        f.seek(320 * 240 * 2)
        row = struct.pack("<320H", *([0x07E0] * 160 + [0x001F] * 160))
        f.write(row * 240)
        f.write(struct.pack("<H", 0xFFFF) * (320 * 240))
    out = os.path.join(root, "shot.png")

    for pan, option, expect in [(None, [], "red"), ("0\n", [], "red"), ("240\n", [], "halves"),
                                ("240\n", ["--page", "2"], "white"), ("480", [], "white")]:
        pan_path = fb + ".pan"
        if pan is None:
            if os.path.exists(pan_path):
                os.remove(pan_path)
        else:
            with open(pan_path, "w") as f:
                f.write(pan)
        code, _ = run(root, [fb, out] + option, FBSHOT)
        check(code == 0, "fbshot pan %r %s: exit %d" % (pan, option, code))
        if code != 0:
            continue
        width, height, rows = read_png(out)
        check((width, height) == (320, 240), "fbshot picture size %dx%d" % (width, height))
        left, right = rows[10][0:3], rows[10][3 * 319:3 * 320]
        wanted = {"red": (b"\xff\x00\x00", b"\xff\x00\x00"), "white": (b"\xff\xff\xff", b"\xff\xff\xff"),
                  "halves": (b"\x00\xff\x00", b"\x00\x00\xff")}[expect]
        check((left, right) == wanted, "fbshot pan %r %s shows %s, got %r %r" % (pan, option, expect, left, right))

    code, _ = run(root, [os.path.join(root, "missing"), out], FBSHOT)
    check(code == 1, "fbshot of a missing file fails with 1 (%d)" % code)
    code, _ = run(root, [fb], FBSHOT)
    check(code == 2, "fbshot without output file prints its usage (%d)" % code)
    code, _ = run(root, [fb, out, "--page", "3"], FBSHOT)
    check(code == 2, "fbshot --page 3 is refused (%d)" % code)
    with open(fb + ".pan", "w") as f:
        f.write("junk")
    code, _ = run(root, [fb, out], FBSHOT)
    check(code == 1, "fbshot with an unreadable pan file fails (%d)" % code)
    shutil.rmtree(root)


paintwell_cases()
fbshot_cases()
if failures:
    sys.exit("%d failure(s)" % len(failures))
print("ok")
