#!/usr/bin/env python3
"""What working on an object store costs, measured on the built tool as whole processes
against an S3 server on 127.0.0.1 (the tests' moto server, which counts the bytes it sends).

  1. `velmar info` of a 100 MiB WebP object whose EXIF chunk sits after the image: bytes
     the server sent, wall time and peak memory, and whether the output equals that of the
     local copy.
  2. `velmar ls` of a bucket prefix holding 2,500 objects (three pages of ListObjectsV2):
     wall time, peak memory, and whether every key was listed once.
  3. `velmar encode 's3://bench/raw/*.png' -o s3://bench/webp/ -j 2` of 100 PNG pictures of
     256 x 256 cut from bryce.webp: wall time and peak memory, beside the same batch from and
     to local folders (`velmar encode ... -j 2`) and `xargs -P2 cwebp` on those files; every
     object written is compared with cwebp's file.

Run it with the Python that has moto and boto3 (the one beside moto_server).

  bench/s3_figures.py [--tool build/release/bin/velmar] [--corpus ../shared/webp-corpus]
                      [--repeat 3]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

import boto3

from remote_figures import MIB, webp_with_exif_after, without_origin

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
SERVER = os.path.join(SOURCE, "tests", "plugins", "protocols", "s3", "s3_test_server.py")
BATCH = 100
LISTED = 2500


class S3Server:
    def __init__(self):
        self.process = subprocess.Popen(
            [sys.executable, SERVER, "--bucket", "bench", "--fill", "bench", "many/", str(LISTED)],
            stdout=subprocess.PIPE, text=True)
        self.port = int(self.process.stdout.readline().split()[1])
        self.endpoint = "http://127.0.0.1:%d" % self.port
        # Any signed request passes without --auth: these keys only make the requests signed.
        self.env = dict(os.environ, AWS_ENDPOINT_URL=self.endpoint, AWS_REGION="us-east-1",
                        AWS_ACCESS_KEY_ID="bench", AWS_SECRET_ACCESS_KEY="bench-secret",
                        AWS_SHARED_CREDENTIALS_FILE="/nonexistent")
        self.env.pop("AWS_SESSION_TOKEN", None)
        self.client = boto3.client("s3", endpoint_url=self.endpoint, region_name="us-east-1",
                                   aws_access_key_id="bench", aws_secret_access_key="bench")

    def sent(self, reset=False):
        query = "?reset=1" if reset else ""
        return int(urllib.request.urlopen(self.endpoint + "/_fixture/sent" + query).read())

    def stop(self):
        self.process.terminate()
        self.process.wait()


def timed(command, env=None):
    """Runs a command once; returns (stdout, seconds, peak KiB)."""
    start = time.perf_counter()
    result = subprocess.run(["/usr/bin/time", "-f", "peak %M"] + command, capture_output=True,
                            text=True, env=env)
    seconds = time.perf_counter() - start
    if result.returncode != 0:
        raise SystemExit("%s failed: %s" % (" ".join(command), result.stderr))
    peak = int(result.stderr.strip().splitlines()[-1].split()[1])
    return result.stdout, seconds, peak


def median(runs):
    return runs[0][0], statistics.median(r[1] for r in runs), max(r[2] for r in runs)


def make_pictures(tool, corpus, folder):
    """BATCH PNG pictures of 256 x 256, each a different square of bryce.webp."""
    os.makedirs(folder)
    bryce = os.path.join(corpus, "bryce.webp")
    for i in range(BATCH):
        x, y = (i % 40) * 256, (i // 40) * 256
        subprocess.run([tool, "decode", bryce, os.path.join(folder, "p%03d.png" % i),
                        "--region", "%d,%d,256,256" % (x, y)], check=True, capture_output=True)
    return sorted(os.path.join(folder, name) for name in os.listdir(folder))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    release = os.path.join(SOURCE, "build", "release", "bin", "velmar")
    parser.add_argument("--tool", default=release if os.path.exists(release)
                        else os.path.join(SOURCE, "build", "dev", "bin", "velmar"))
    parser.add_argument("--corpus", default=os.path.join(SOURCE, "..", "shared", "webp-corpus"))
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    print("tool:", args.tool)

    with tempfile.TemporaryDirectory() as folder:
        server = S3Server()
        try:
            # 1. info of a 100 MiB object.
            far = os.path.join(folder, "far.webp")
            size = webp_with_exif_after(os.path.join(args.corpus, "test.webp"), far, 100 * MIB)
            server.client.upload_file(far, "bench", "far.webp")
            local = timed([args.tool, "info", far])[0]
            server.sent(reset=True)
            out, seconds, peak = timed([args.tool, "info", "s3://bench/far.webp"], server.env)
            print("\n1. info of a %.1f MiB object, EXIF after the image: transferred %.2f MiB, "
                  "peak %.1f MiB, %.3f s, output %s"
                  % (size / MIB, server.sent() / MIB, peak / 1024, seconds,
                     "same as local" if without_origin(out) == without_origin(local)
                     else "DIFFERS"))

            # 2. ls of 2,500 objects.
            runs = [timed([args.tool, "ls", "s3://bench/many/*.webp"], server.env)
                    for _ in range(args.repeat)]
            out, seconds, peak = median(runs)
            keys = out.split()
            expected = ["s3://bench/many/%05d.webp" % i for i in range(LISTED)]
            print("\n2. ls of %d objects: %.3f s, peak %.1f MiB, %s"
                  % (LISTED, seconds, peak / 1024,
                     "every key once" if keys == expected else "KEYS DIFFER (%d)" % len(keys)))

            # 3. 100 pictures from bucket to bucket, two at a time.
            pictures = make_pictures(args.tool, args.corpus, os.path.join(folder, "raw"))
            for path in pictures:
                server.client.upload_file(path, "bench", "raw/" + os.path.basename(path))
            theirs = os.path.join(folder, "theirs")
            ours = os.path.join(folder, "ours")
            figures = {}
            for name, command, env in (
                    ("bucket", [args.tool, "encode", "s3://bench/raw/*.png", "-o",
                                "s3://bench/webp/", "-j", "2", "--quiet", "--strip"], server.env),
                    ("local", [args.tool, "encode"] + pictures
                     + ["-o", ours, "-j", "2", "--quiet", "--strip"], None),
                    ("cwebp", ["sh", "-c", "printf '%s\\n' \"$@\" | xargs -P2 -I{} sh -c "
                               "'cwebp -quiet \"$1\" -o \"$0/$(basename \"$1\" .png).webp\"' "
                               + theirs + " {}", "sh"] + pictures, None)):
                runs = []
                for _ in range(args.repeat):
                    for out_folder in (ours, theirs):
                        subprocess.run(["rm", "-rf", out_folder], check=True)
                        os.makedirs(out_folder)
                    runs.append(timed(command, env))
                figures[name] = median(runs)[1:]
            same = all(
                server.client.get_object(Bucket="bench", Key="webp/" + name)["Body"].read()
                == open(os.path.join(theirs, name), "rb").read()
                for name in sorted(os.listdir(theirs)))
            count = server.client.list_objects_v2(Bucket="bench", Prefix="webp/")["KeyCount"]
            print("\n3. encode %d PNGs of 256 x 256, -j 2 (wall s, peak MiB):" % BATCH)
            for name, label in (("bucket", "bucket to bucket"), ("local", "local folders"),
                                ("cwebp", "xargs -P2 cwebp, local")):
                seconds, peak = figures[name]
                print("   %-24s %7.3f s  %6.1f MiB" % (label, seconds, peak / 1024))
            print("   bucket / cwebp wall: %.2fx; %d objects written, %s"
                  % (figures["bucket"][0] / figures["cwebp"][0], count,
                     "each cwebp's bytes" if same and count == BATCH else "OBJECTS DIFFER"))
        finally:
            server.stop()


if __name__ == "__main__":
    main()
