"""swfbatch on a local cluster of two workers over the corpus, with a movie that hangs, one that
asks for too much memory and one that crashes the job mixed in."""

import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(__file__))
import swfbytes as w  # noqa: E402

TOOLS = os.environ.get("SWF_TOOLS_DIR", "")
CORPUS = os.environ.get("SWF_CORPUS", "")


def slow_movie():
    """A white outline of 100,000 edges on white, moved every frame: seconds per thumbnail."""
    tags = [w.background(255, 255, 255), w.zigzag_shape(1, 100000, (255, 255, 255))]
    for f in range(240):
        tags += [w.place(1, 1 if f == 0 else None, tx=(f % 2) * 400, move=f > 0), w.show_frame()]
    return w.movie(tags + [w.end()], frames=240)


def hungry_movie():
    """Six 8000 x 8000 bitmaps (64 MB each as the engine holds them, 250 KB each stored), each
    filling the stage: about 400 MB once the first frame is drawn."""
    tags = [w.background(0, 0, 0)]
    for i in range(6):
        tags += [w.bitmap(5 + i, 8000, 8000),
                 w.rect_shape(1 + i, 0, 0, 11000, 8000, ("bitmap", 5 + i, 20 << 16)),
                 w.place(1 + i, 1 + i)]
    return w.movie(tags + [w.show_frame(), w.end()])


def crashing_movie():
    """A movie the job aborts on under SWFBATCH_TEST_HOOKS=1 (the marker in a tag it skips)."""
    from swfplayer.batch import CRASH_MARKER
    return w.movie([w.background(1, 2, 3), w.tag(777 & 0x3FF, CRASH_MARKER), w.show_frame(),
                    w.end()])


class BatchTest(unittest.TestCase):
    def test_every_file_gets_a_record_and_a_second_run_skips_them(self):
        if not CORPUS or not os.path.isdir(CORPUS):
            self.skipTest("no corpus at %r" % CORPUS)
        work = tempfile.mkdtemp(prefix="swfbatch-test.")
        try:
            self.run_batch(work)
        finally:
            shutil.rmtree(work, ignore_errors=True)

    def run_batch(self, work):
        extra = os.path.join(work, "extra")
        os.makedirs(extra)
        for name, data in (("slow.swf", slow_movie()), ("hungry.swf", hungry_movie()),
                           ("crash.swf", crashing_movie())):
            with open(os.path.join(extra, name), "wb") as f:
                f.write(data)
        # A zip of two corpus movies, and a damaged one.
        corpus_movies = sorted(os.path.join(r, f) for r, _, fs in os.walk(CORPUS) for f in fs
                               if f.lower().endswith(".swf"))
        with zipfile.ZipFile(os.path.join(extra, "pack.zip"), "w") as z:
            for p in corpus_movies[:2]:
                z.write(p, "inner/" + os.path.basename(p))
            z.writestr("inner/cut.swf", open(corpus_movies[0], "rb").read()[:30])
        out = os.path.join(work, "results.sqlite")
        thumbs = os.path.join(work, "thumbs")
        env = dict(os.environ, SWFBATCH_TEST_HOOKS="1")
        command = [os.path.join(TOOLS, "swfbatch"), CORPUS, extra, "--out", out, "--thumbs", thumbs,
                   "--workers", "2", "--time-limit", "3", "--memory-limit", "300"]
        r = subprocess.run(command, capture_output=True, env=env, timeout=900)
        self.assertEqual(r.returncode, 0, r.stderr.decode()[-3000:])
        db = sqlite3.connect(out)
        rows = {path: (outcome, reason, thumb) for path, outcome, reason, thumb in
                db.execute("SELECT path, outcome, reason, thumbnail FROM movies")}
        expected = len(corpus_movies) + 3 + 3
        self.assertEqual(len(rows), expected)
        self.assertEqual(rows[os.path.join(extra, "slow.swf")][0], "timeout")
        self.assertEqual(rows[os.path.join(extra, "hungry.swf")][0], "memory")
        self.assertEqual(rows[os.path.join(extra, "crash.swf")][0], "crashed")
        self.assertEqual(rows[os.path.join(extra, "pack.zip") + "!inner/cut.swf"][0], "refused")
        played = [p for p, v in rows.items() if v[0] == "played"]
        self.assertGreater(len(played), len(corpus_movies) // 2)
        for p in played:
            self.assertTrue(os.path.isfile(rows[p][2]), p)
        for outcome, in db.execute("SELECT DISTINCT outcome FROM movies"):
            self.assertIn(outcome, ("played", "refused", "timeout", "memory", "crashed"))
        facts = db.execute("SELECT size, sha256, version, frame_count, seconds FROM movies "
                           "WHERE path = ?", (played[0],)).fetchone()
        self.assertTrue(all(v is not None for v in facts), facts)
        db.close()

        again = subprocess.run(command, capture_output=True, env=env, timeout=300)
        self.assertEqual(again.returncode, 0, again.stderr.decode()[-3000:])
        self.assertIn("%d files already recorded, skipped" % expected,
                      again.stderr.decode())


if __name__ == "__main__":
    unittest.main()


class SchedulerTest(unittest.TestCase):
    def test_runs_on_a_cluster_it_is_given(self):
        work = tempfile.mkdtemp(prefix="swfbatch-scheduler.")
        cluster = subprocess.Popen(
            [sys.executable, "-c",
             "import sys\n"
             "from distributed import LocalCluster\n"
             "c = LocalCluster(n_workers=1, threads_per_worker=1, dashboard_address=None)\n"
             "print(c.scheduler_address, flush=True)\n"
             "sys.stdin.read()\n"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        try:
            address = cluster.stdout.readline().decode().strip()
            self.assertTrue(address.startswith("tcp://"), address)
            for i in range(3):
                with open(os.path.join(work, "m%d.swf" % i), "wb") as f:
                    f.write(w.movie([w.background(i, 0, 0), w.show_frame(), w.end()]))
            out = os.path.join(work, "r.sqlite")
            r = subprocess.run([os.path.join(TOOLS, "swfbatch"), work, "--out", out,
                                "--scheduler", address], capture_output=True, timeout=300)
            self.assertEqual(r.returncode, 0, r.stderr.decode()[-2000:])
            db = sqlite3.connect(out)
            outcomes = [o for o, in db.execute("SELECT outcome FROM movies ORDER BY path")]
            db.close()
            self.assertEqual(outcomes, ["played"] * 3)
        finally:
            cluster.stdin.close()
            cluster.wait(timeout=60)
            shutil.rmtree(work, ignore_errors=True)
