"""swfbatch: every movie of an archive played once, one SQLite record each, on a Dask cluster.

    swfbatch SOURCE... --out RESULTS.sqlite [--thumbs DIR] [--scheduler tcp://HOST:8786]
             [--workers N] [--time-limit SECONDS] [--memory-limit MB]

A SOURCE is a folder (searched for *.swf and *.zip), a .swf file, a .zip file (its *.swf members,
named ARCHIVE.zip!MEMBER) or a list of paths, one a line. Each file is played in a process of its
own under the time and memory limits, started by a Dask worker, so that a file that hangs,
exhausts memory or crashes the engine costs one record. The driver alone writes the table
`movies`, as each file ends; a second run skips the paths recorded with the same sha256.
"""

import argparse
import hashlib
import json
import os
import resource
import select
import signal
import sqlite3
import struct
import subprocess
import sys
import tempfile
import time
import zipfile
import zlib

OUTCOMES = ("played", "refused", "timeout", "memory", "crashed")

SCHEMA = """CREATE TABLE IF NOT EXISTS movies (
    path TEXT PRIMARY KEY,
    size INTEGER,
    sha256 TEXT,
    version INTEGER,
    frame_rate INTEGER,
    frame_count INTEGER,
    width INTEGER,
    height INTEGER,
    features TEXT,
    messages TEXT,
    seconds REAL,
    thumbnail TEXT,
    outcome TEXT NOT NULL,
    reason TEXT
)"""

# A movie holding this marker makes the job abort as an engine crash would, when the
# environment sets SWFBATCH_TEST_HOOKS=1: the engine has no known crash to test with.
CRASH_MARKER = b"SWFBATCH-TEST-CRASH"


# ---- Sources ----

def _is_movie_name(name):
    return name.lower().endswith(".swf")


def enumerate_sources(sources):
    """Yields the movie paths the sources name, zip members as ARCHIVE.zip!MEMBER."""
    for source in sources:
        if os.path.isdir(source):
            for root, dirs, files in os.walk(source):
                dirs.sort()
                for name in sorted(files):
                    path = os.path.join(root, name)
                    if _is_movie_name(name):
                        yield path
                    elif name.lower().endswith(".zip"):
                        yield from _zip_members(path)
        elif source.lower().endswith(".zip"):
            yield from _zip_members(source)
        elif _is_movie_name(source):
            yield source
        else:
            with open(source, encoding="utf-8", errors="replace") as f:
                for line in f:
                    line = line.strip()
                    if line and not line.startswith("#"):
                        yield from enumerate_sources([line])


def _zip_members(path):
    try:
        with zipfile.ZipFile(path) as z:
            for info in z.infolist():
                if not info.is_dir() and _is_movie_name(info.filename):
                    yield path + "!" + info.filename
    except (OSError, zipfile.BadZipFile):
        # An unreadable archive gets a record of its own.
        yield path + "!"


def read_movie(path, limit=512 * 1024 * 1024):
    """The bytes of a file or zip member, at most limit of them."""
    if "!" in path and path.split("!", 1)[0].lower().endswith(".zip"):
        archive, member = path.split("!", 1)
        with zipfile.ZipFile(archive) as z:
            info = z.getinfo(member)
            if info.file_size > limit:
                raise OSError("%s: too large to be a movie (%d bytes)" % (path, info.file_size))
            return z.read(member)
    size = os.path.getsize(path)
    if size > limit:
        raise OSError("%s: too large to be a movie (%d bytes)" % (path, size))
    with open(path, "rb") as f:
        return f.read()


def write_png(path, rgba):
    """An RGB PNG of an (h, w, 4) array (alpha dropped), with zlib alone."""
    height, width = rgba.shape[0], rgba.shape[1]
    rows = b"".join(b"\x00" + rgba[y, :, :3].tobytes() for y in range(height))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(rows, 6)) + chunk(b"IEND", b""))
    tmp = path + ".partial"
    with open(tmp, "wb") as f:
        f.write(png)
    os.replace(tmp, path)


def thumbnail_name(path, sha):
    base = os.path.splitext(os.path.basename(path.replace("!", "_")))[0] or "movie"
    return "%s-%s.png" % (base[:80], sha[:12])


# ---- The job: one file, in a process of its own ----

def run_job(request):
    """Plays one movie and answers its record (without path, timing and outcome of crashes)."""
    import swfplayer
    path = request["path"]
    record = {"path": path}
    try:
        data = read_movie(path)
    except (OSError, KeyError, zipfile.BadZipFile) as e:
        record.update(outcome="refused", reason="cannot read: %s" % e)
        return record
    record["size"] = len(data)
    record["sha256"] = hashlib.sha256(data).hexdigest()
    if os.environ.get("SWFBATCH_TEST_HOOKS") == "1" and CRASH_MARKER in data:
        os.abort()
    try:
        movie = swfplayer.Movie(data)
        info = movie.info
        record.update(version=info["version"], frame_rate=info["frameRate"],
                      frame_count=info["frameCount"], width=info["width"], height=info["height"])
        kinds = {}
        for frame in info["frames"]:
            for k, v in frame.items():
                if k != "label" and v:
                    kinds[k] = kinds.get(k, 0) + v
        record["features"] = json.dumps({"controls": kinds, "actions": info["actions"]},
                                        sort_keys=True)
        if request.get("thumbs"):
            picture = movie.thumbnail((320, 240))
            name = os.path.join(request["thumbs"], thumbnail_name(path, record["sha256"]))
            write_png(name, picture)
            record["thumbnail"] = name
        record["messages"] = json.dumps(movie.info["messages"] + movie._movie.messages()[
            len(movie.info["messages"]):])
        record["outcome"] = "played"
    except swfplayer.SwfError as e:
        record.update(outcome="refused", reason=str(e.args[0]) if e.args else "refused")
    except MemoryError:
        record.update(outcome="memory", reason="out of memory")
    except (ValueError, RuntimeError, OSError) as e:
        # The module's own refusals (a size it cannot draw, a thumbnail it cannot write).
        record.update(outcome="refused", reason="%s: %s" % (type(e).__name__, e))
    return record


def _serve_main():
    """The job process: one request a line on standard input, one record a line on standard
    output. After running out of memory it ends, since the engine may be left half-way."""
    for line in sys.stdin:
        record = run_job(json.loads(line))
        sys.stdout.write(json.dumps(record) + "\n")
        sys.stdout.flush()
        if record.get("outcome") == "memory":
            return


def _limit_memory(megabytes):
    def apply():
        os.setsid()
        if megabytes:
            size = int(megabytes) * 1024 * 1024
            resource.setrlimit(resource.RLIMIT_AS, (size, size))
    return apply


class _JobProcess:
    """The process a Dask worker plays its files in, kept from file to file (the interpreter,
    NumPy and the engine load once) and started again after a file killed or ended it."""

    def __init__(self, memory_limit):
        self.memory_limit = memory_limit
        env = dict(os.environ)
        env["PYTHONPATH"] = os.path.dirname(os.path.dirname(os.path.abspath(__file__))) + (
            os.pathsep + env["PYTHONPATH"] if env.get("PYTHONPATH") else "")
        # One thread for NumPy's arithmetic: less address space under the limit.
        env.setdefault("OPENBLAS_NUM_THREADS", "1")
        self.errors = tempfile.TemporaryFile()
        self.child = subprocess.Popen([sys.executable, "-m", "swfplayer.batch", "--serve"],
                                      stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                      stderr=self.errors, env=env,
                                      preexec_fn=_limit_memory(memory_limit))

    def alive(self):
        return self.child.poll() is None

    def kill(self):
        try:
            os.killpg(self.child.pid, signal.SIGKILL)
        except OSError:
            pass
        self.child.wait()

    def error_tail(self):
        self.errors.seek(0)
        text = self.errors.read().decode("utf-8", "replace").strip()
        return text.splitlines()[-1] if text else "", text

    def ask(self, request, time_limit):
        """The record, or (None, why) when the process did not answer: "timeout" or "died"."""
        try:
            self.child.stdin.write((json.dumps(request) + "\n").encode())
            self.child.stdin.flush()
        except OSError:
            return None, "died"
        deadline = time.monotonic() + time_limit
        line = b""
        out = self.child.stdout.fileno()
        while not line.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0:
                return None, "timeout"
            ready, _, _ = select.select([out], [], [], left)
            if not ready:
                continue
            chunk = os.read(out, 1 << 16)
            if not chunk:
                return None, "died"
            line += chunk
        return json.loads(line), None


_job_process = None


def process_file(path, thumbs, time_limit, memory_limit):
    """Runs on a Dask worker: plays one file in the worker's job process and classifies how it
    ended."""
    global _job_process
    start = time.monotonic()
    # The file's identity first, so that every record carries it, whatever the job does.
    facts = {"path": path}
    try:
        data = read_movie(path)
        facts.update(size=len(data), sha256=hashlib.sha256(data).hexdigest())
        del data
    except (OSError, KeyError, zipfile.BadZipFile) as e:
        facts.update(outcome="refused", reason="cannot read: %s" % e,
                     seconds=time.monotonic() - start)
        return facts
    # A process that ended after its last file (out of memory) is only seen to have ended when
    # asked, so a file whose process died is tried once more in a fresh one: only a file that
    # ends that one too is recorded as having crashed it.
    for attempt in (1, 2):
        if _job_process is None or not _job_process.alive() or \
                _job_process.memory_limit != memory_limit:
            if _job_process is not None:
                _job_process.kill()
            _job_process = _JobProcess(memory_limit)
        job = _job_process
        record, why = job.ask({"path": path, "thumbs": thumbs}, time_limit)
        seconds = time.monotonic() - start
        if record is not None:
            record["seconds"] = seconds
            if record.get("outcome") == "memory":
                job.kill()
                _job_process = None
            return record
        if why != "died" or attempt == 2:
            break
        job.kill()
        _job_process = None
    if why == "timeout":
        job.kill()
        _job_process = None
        return dict(facts, outcome="timeout", seconds=seconds,
                    reason="still playing after %g s" % time_limit)
    job.child.wait()
    last, text = job.error_tail()
    _job_process = None
    memory = any(s in text for s in ("MemoryError", "bad_alloc", "out of memory",
                                     "Cannot allocate memory"))
    code = job.child.returncode
    how = "signal %d" % -code if code < 0 else "exit status %d" % code
    return dict(facts, outcome="memory" if memory else "crashed", seconds=seconds,
                reason=("the job ended by %s" % how) + (": " + last[:300] if last else ""))


# ---- The driver ----

def open_results(path):
    db = sqlite3.connect(path)
    db.execute("PRAGMA journal_mode=WAL")
    # Each record is its own commit; in WAL mode NORMAL keeps every committed record when the
    # run is stopped or crashes (only a power cut may lose the last few) at a thirtieth of the
    # cost of FULL.
    db.execute("PRAGMA synchronous=NORMAL")
    db.execute(SCHEMA)
    db.commit()
    return db


def save(db, record):
    columns = ("path", "size", "sha256", "version", "frame_rate", "frame_count", "width", "height",
               "features", "messages", "seconds", "thumbnail", "outcome", "reason")
    db.execute("INSERT OR REPLACE INTO movies (%s) VALUES (%s)" %
               (", ".join(columns), ", ".join("?" * len(columns))),
               [record.get(c) for c in columns])
    db.commit()


def already_done(db, path):
    """True when the path's record holds the sha256 of what the path holds now."""
    row = db.execute("SELECT sha256, size FROM movies WHERE path = ?", (path,)).fetchone()
    if not row or not row[0]:
        return False
    try:
        data = read_movie(path)
    except (OSError, KeyError, zipfile.BadZipFile):
        return False
    return len(data) == row[1] and hashlib.sha256(data).hexdigest() == row[0]


class Progress:
    """A bar on a terminal: files done, files per second, failures."""

    def __init__(self, total, stream=sys.stderr):
        self.total, self.done, self.failed = total, 0, 0
        self.start = time.monotonic()
        self.stream = stream
        self.active = stream.isatty()

    def update(self, record):
        self.done += 1
        if record.get("outcome") != "played":
            self.failed += 1
        if self.active:
            rate = self.done / max(time.monotonic() - self.start, 1e-6)
            width = 30
            filled = width * self.done // max(self.total, 1)
            self.stream.write("\r[%s%s] %d/%d files, %.1f files/s, %d failed " % (
                "#" * filled, "-" * (width - filled), self.done, self.total, rate, self.failed))
            self.stream.flush()

    def finish(self):
        if self.active:
            self.stream.write("\n")
        elapsed = time.monotonic() - self.start
        self.stream.write("swfbatch: %d files in %.1f s (%.1f files/s), %d not played\n" % (
            self.done, elapsed, self.done / max(elapsed, 1e-6), self.failed))


def parse_args(argv):
    p = argparse.ArgumentParser(prog="swfbatch", description=__doc__.split("\n\n")[0])
    p.add_argument("sources", nargs="+", metavar="SOURCE")
    p.add_argument("--out", required=True, metavar="RESULTS.sqlite")
    p.add_argument("--thumbs", metavar="DIR", help="write a thumbnail per movie here")
    p.add_argument("--scheduler", metavar="ADDRESS", help="an existing Dask scheduler")
    p.add_argument("--workers", type=int, default=os.cpu_count() or 1,
                   help="worker processes of the local cluster (default: one per core)")
    p.add_argument("--time-limit", type=float, default=60.0, metavar="SECONDS",
                   help="per file (default 60)")
    p.add_argument("--memory-limit", type=int, default=2048, metavar="MB",
                   help="address space per file (default 2048)")
    args = p.parse_args(argv)
    if args.workers < 1:
        p.error("--workers wants at least 1")
    if args.time_limit <= 0:
        p.error("--time-limit wants seconds above 0")
    return args


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)
    from distributed import Client, LocalCluster, as_completed
    from concurrent.futures import CancelledError as FutureCancelledError
    try:
        from distributed.scheduler import KilledWorker
    except ImportError:  # pragma: no cover
        KilledWorker = Exception

    if args.thumbs:
        os.makedirs(args.thumbs, exist_ok=True)
        args.thumbs = os.path.abspath(args.thumbs)
    db = open_results(args.out)
    paths, seen = [], set()
    skipped = 0
    for path in enumerate_sources(args.sources):
        if path in seen:
            continue
        seen.add(path)
        if already_done(db, path):
            skipped += 1
        else:
            paths.append(path)
    if skipped:
        sys.stderr.write("swfbatch: %d files already recorded, skipped\n" % skipped)

    cluster = None
    if args.scheduler:
        client = Client(args.scheduler)
    else:
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                               dashboard_address=None, memory_limit=0, silence_logs=40)
        client = Client(cluster)
    progress = Progress(len(paths))
    status = 0
    try:
        # A bounded number of files in flight, so that a huge archive is not all queued at once.
        pending = iter(paths)
        in_flight = {}
        window = max(4 * sum(client.nthreads().values()), 8)
        queue = as_completed()

        def submit_next():
            for path in pending:
                f = client.submit(process_file, path, args.thumbs, args.time_limit,
                                  args.memory_limit, pure=False, retries=0)
                in_flight[f.key] = path
                queue.add(f)
                return True
            return False

        for _ in range(window):
            if not submit_next():
                break
        for future in queue:
            path = in_flight.pop(future.key)
            try:
                record = future.result()
            except (KilledWorker, FutureCancelledError, OSError) as e:
                # The worker died with the file: Dask has replaced it.
                record = {"path": path, "outcome": "crashed",
                          "reason": "the worker died: %s" % type(e).__name__}
            save(db, record)
            progress.update(record)
            submit_next()
    except KeyboardInterrupt:
        status = 130
    finally:
        progress.finish()
        client.close()
        if cluster is not None:
            cluster.close()
        db.close()
    return status


if __name__ == "__main__":
    if sys.argv[1:] == ["--serve"]:
        _serve_main()
    else:
        sys.exit(main())
