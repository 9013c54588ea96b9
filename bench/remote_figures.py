#!/usr/bin/env python3
"""What opening and reading an image costs, measured on the built tool as whole processes.

  1. `velmar info` of a 100 MiB WebP over HTTP whose EXIF chunk sits after the image (behind
     an unknown chunk of padding): bytes the server sent, peak memory, and whether the output
     equals that of the local copy; once with range requests, once from a server that ignores
     them.
  2. `velmar info` of a local 1 GB file (a small image followed by a large unknown chunk):
     wall time and peak memory.
  3. A 512 x 512 region at the top left of bryce.webp (24 megapixels, lossy) over HTTP:
     bytes sent and wall time, as ratios to decoding the whole image over HTTP.

The files are made in a temporary folder (the 1 GB one sparse, so it takes no disk space);
the HTTP server is the tests' own (tests/plugins/protocols/http/test_server.py), which counts
the body bytes it sends. Peak memory comes from time(1).

  bench/remote_figures.py [--tool build/release/bin/velmar] [--corpus ../shared/webp-corpus]
"""
import argparse
import os
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
SERVER = os.path.join(SOURCE, "tests", "plugins", "protocols", "http", "test_server.py")
MIB = 1 << 20


def chunk(fourcc, payload):
    return fourcc + struct.pack("<I", len(payload)) + payload + (b"\0" if len(payload) % 2 else b"")


def webp_with_exif_after(image_path, out_path, padding):
    """The simple lossy file `image_path` in an extended container: VP8X, its image chunk,
    `padding` bytes of an unknown chunk, then an EXIF chunk. The padding is written as a hole
    (a sparse file) when it is large."""
    data = open(image_path, "rb").read()
    if data[12:16] != b"VP8 ":
        raise SystemExit(image_path + " is not a simple lossy WebP file")
    frame = data[20:]
    width = struct.unpack("<H", frame[6:8])[0] & 0x3FFF
    height = struct.unpack("<H", frame[8:10])[0] & 0x3FFF
    vp8x = chunk(b"VP8X", bytes([0x08, 0, 0, 0]) + struct.pack("<I", width - 1)[:3]
                 + struct.pack("<I", height - 1)[:3])
    image = data[12:12 + 8 + struct.unpack("<I", data[16:20])[0]]
    image += b"\0" * (len(image) % 2)
    exif = chunk(b"EXIF", b"Exif\0\0figures")
    riff_size = 4 + len(vp8x) + len(image) + 8 + padding + len(exif)
    with open(out_path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", riff_size) + b"WEBP" + vp8x + image)
        f.write(b"PADD" + struct.pack("<I", padding))
        f.seek(padding, os.SEEK_CUR)
        f.write(exif)
    return os.path.getsize(out_path)


class Server:
    def __init__(self, root):
        self.process = subprocess.Popen(
            [sys.executable, SERVER, "--root", root, "--uploads", root],
            stdout=subprocess.PIPE, text=True)
        self.port = int(self.process.stdout.readline().split()[1])

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.port, path)

    def sent(self, reset=False):
        query = "?reset=1" if reset else ""
        return int(urllib.request.urlopen(self.url("/counter" + query)).read())

    def stop(self):
        self.process.terminate()
        self.process.wait()


def run(tool, args):
    """Runs the tool once; returns (output, seconds, peak KiB)."""
    start = time.perf_counter()
    result = subprocess.run(["/usr/bin/time", "-f", "peak %M", tool] + args,
                            capture_output=True, text=True)
    seconds = time.perf_counter() - start
    if result.returncode != 0:
        raise SystemExit("velmar %s failed: %s" % (" ".join(args), result.stderr))
    peak = int(result.stderr.strip().splitlines()[-1].split()[1])
    return result.stdout, seconds, peak


def median_run(tool, args, repeat):
    runs = [run(tool, args) for _ in range(repeat)]
    return runs[0][0], statistics.median(r[1] for r in runs), max(r[2] for r in runs)


def without_origin(text):
    return "".join(line + "\n" for line in text.splitlines() if not line.startswith("origin"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    release = os.path.join(SOURCE, "build", "release", "bin", "velmar")
    parser.add_argument("--tool", default=release if os.path.exists(release)
                        else os.path.join(SOURCE, "build", "dev", "bin", "velmar"))
    parser.add_argument("--corpus", default=os.path.join(SOURCE, "..", "shared", "webp-corpus"))
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()
    print("tool:", args.tool)

    with tempfile.TemporaryDirectory() as folder:
        server = Server(folder)
        try:
            # 1. info of a 100 MiB remote file.
            size = webp_with_exif_after(os.path.join(args.corpus, "test.webp"),
                                        os.path.join(folder, "far.webp"), 100 * MIB)
            local, _, _ = run(args.tool, ["info", os.path.join(folder, "far.webp")])
            print("\n1. info of a %.1f MiB remote WebP, EXIF after the image" % (size / MIB))
            for label, query in (("ranges", ""), ("server ignores ranges", "?ranges=0")):
                server.sent(reset=True)
                out, seconds, peak = median_run(args.tool,
                                                ["info", server.url("/files/far.webp" + query)], 1)
                print("   %-22s transferred %8.2f MiB, peak %6.1f MiB, %6.3f s, output %s"
                      % (label, server.sent() / MIB, peak / 1024, seconds,
                         "same as local" if without_origin(out) == without_origin(local)
                         else "DIFFERS"))

            # 2. info of a local 1 GB file.
            size = webp_with_exif_after(os.path.join(args.corpus, "test.webp"),
                                        os.path.join(folder, "huge.webp"), 1000 * 1000 * 1000)
            _, seconds, peak = median_run(args.tool, ["info", os.path.join(folder, "huge.webp")],
                                          args.repeat)
            _, small_seconds, small_peak = median_run(
                args.tool, ["info", os.path.join(args.corpus, "test.webp")], args.repeat)
            print("\n2. info of a local %.2f GB file: %.1f ms, peak %.1f MiB "
                  "(the 4.9 KB image alone: %.1f ms, %.1f MiB)"
                  % (size / 1e9, seconds * 1000, peak / 1024, small_seconds * 1000,
                     small_peak / 1024))

            # 3. A 512 x 512 region of remote bryce.webp against the whole image.
            bryce = os.path.abspath(os.path.join(args.corpus, "bryce.webp"))
            os.symlink(bryce, os.path.join(folder, "bryce.webp"))
            size = os.path.getsize(bryce)
            uri = server.url("/files/bryce.webp")
            figures = {}
            for label, extra in (("region", ["--region", "0,0,512,512"]), ("whole", [])):
                server.sent(reset=True)
                _, seconds, peak = median_run(
                    args.tool, ["decode", uri, os.path.join(folder, label + ".ppm")] + extra,
                    args.repeat)
                figures[label] = (server.sent() / args.repeat, seconds, peak)
            region, whole = figures["region"], figures["whole"]
            print("\n3. bryce.webp (%.2f MiB) over HTTP, 512 x 512 at the top left vs the whole image"
                  % (size / MIB))
            print("   region: transferred %.2f MiB (%.0f %% of the file), %.3f s, peak %.1f MiB"
                  % (region[0] / MIB, 100 * region[0] / size, region[1], region[2] / 1024))
            print("   whole:  transferred %.2f MiB, %.3f s, peak %.1f MiB"
                  % (whole[0] / MIB, whole[1], whole[2] / 1024))
            print("   ratios: transfer %.2f, time %.2f" % (region[0] / whole[0], region[1] / whole[1]))
        finally:
            server.stop()


if __name__ == "__main__":
    main()
