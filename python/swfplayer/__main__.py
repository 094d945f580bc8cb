"""python3 -m swfplayer FILE...: what swfinfo --json prints, one object a line per file."""

import sys

from . import Movie, SwfError, _read, inflate, _swfplayer, _QUALITIES


def main(argv):
    if not argv or argv[0] in ("-h", "--help"):
        print("usage: python3 -m swfplayer FILE...\n\nPrints for each movie what swfinfo --json "
              "prints.", file=sys.stdout if argv else sys.stderr)
        return 0 if argv else 2
    status = 0
    for path in argv:
        try:
            data, name = _read(path)
            movie = _swfplayer.Movie(inflate(data), _QUALITIES["high"], None, 0xFFFFFF)
            sys.stdout.write(movie.summary_json(path))
        except (OSError, SwfError) as e:
            print("swfplayer: %s: %s" % (path, e.args[0] if e.args else e), file=sys.stderr)
            status = 1
    return status


sys.exit(main(sys.argv[1:]))
