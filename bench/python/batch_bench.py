"""swfbatch throughput: files per second per core on the corpus and on a synthetic archive
(copies of corpus movies with hostile variants mixed in), for local clusters of 1 worker up to
all cores; the scaling ratio; and the overhead against swfinfo plus swfrender --thumbnail run
over the same files in a shell loop.

    PYTHONPATH=build/python python3 bench/python/batch_bench.py --tools build/tools \\
        --corpus ../shared/corpus [--synthetic 10000] [--workers 1,2,4,8]
"""

import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time


def movies_under(folder):
    return sorted(os.path.join(r, f) for r, _, fs in os.walk(folder) for f in fs
                  if f.lower().endswith(".swf"))


def synthetic_archive(corpus, count, folder):
    """count files: corpus movies copied, one in ten cut short or with bytes flipped."""
    rng = random.Random(1)
    sources = movies_under(corpus)
    os.makedirs(folder, exist_ok=True)
    for i in range(count):
        data = bytearray(open(sources[i % len(sources)], "rb").read())
        if i % 10 == 5:
            data = data[:max(8, len(data) // 3)]
        elif i % 10 == 7 and len(data) > 40:
            for _ in range(8):
                data[rng.randrange(21, len(data))] ^= 0xFF
        # A byte at the end makes each copy a file of its own sha256.
        data += bytes([i & 0xFF, i >> 8 & 0xFF])
        with open(os.path.join(folder, "m%05d.swf" % i), "wb") as f:
            f.write(data)
    return folder


def run_batch(tools, source, workers, work):
    out = os.path.join(work, "r%d.sqlite" % workers)
    if os.path.exists(out):
        os.remove(out)
    start = time.monotonic()
    subprocess.run([os.path.join(tools, "swfbatch"), source, "--out", out, "--workers",
                    str(workers), "--thumbs", os.path.join(work, "t%d" % workers),
                    "--time-limit", "30"], check=True, capture_output=True)
    return time.monotonic() - start


def shell_loop(tools, files, work):
    start = time.monotonic()
    for i, f in enumerate(files):
        subprocess.run([os.path.join(tools, "swfinfo"), "--json", f], capture_output=True)
        subprocess.run([os.path.join(tools, "swfrender"), f, "--thumbnail", "-o",
                        os.path.join(work, "loop-%d.png" % i)], capture_output=True)
    return time.monotonic() - start


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--tools", required=True)
    p.add_argument("--corpus", required=True)
    p.add_argument("--synthetic", type=int, default=0)
    p.add_argument("--workers", default="1,2,4,%d" % (os.cpu_count() or 1))
    p.add_argument("--loop-sample", type=int, default=0,
                   help="time the shell loop over this many files only (default: all)")
    args = p.parse_args()
    work = tempfile.mkdtemp(prefix="batch-bench.")
    try:
        sets = [("corpus", args.corpus)]
        if args.synthetic:
            sets.append(("synthetic", synthetic_archive(args.corpus, args.synthetic,
                                                        os.path.join(work, "archive"))))
        for name, source in sets:
            count = len(movies_under(source))
            base = None
            one = None
            for n in sorted({int(x) for x in args.workers.split(",")} | {1}):
                seconds = run_batch(args.tools, source, n, work)
                rate = count / seconds
                base = base or rate
                one = one or seconds
                print("%-9s %6d files  %2d workers  %7.1f s  %6.1f files/s  %5.1f files/s per "
                      "core  scaling %.2f of %d" % (name, count, n, seconds, rate, rate / n,
                                                  rate / base, n), flush=True)
            files = movies_under(source)
            if args.loop_sample:
                files = files[:args.loop_sample]
            loop = shell_loop(args.tools, files, work) * count / len(files)
            print("%-9s swfbatch on 1 worker %.1f s, swfinfo + swfrender --thumbnail loop %.1f s%s: "
                  "swfbatch takes %.2fx the loop's time" % (
                      name, one, loop, " (from %d files)" % len(files) if args.loop_sample else "",
                      one / loop), flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
