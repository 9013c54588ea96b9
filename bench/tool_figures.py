#!/usr/bin/env python3
"""What decoding and encoding cost a user: the built tool against libwebp's own tools.

Each case runs the velmar tool and the matching libwebp tool (dwebp or cwebp, same settings)
as whole processes, in pairs whose order alternates, and reports the medians of each side and
the median of the per-pair ratios (ours / theirs), for wall time, CPU time (user + system,
steadier than wall time on a busy machine, from wait4 in microseconds) and peak memory (the
child's maximum resident set, as time(1) reports it). Every pair also compares the two
outputs byte for byte.

Cases (the inputs are made in a temporary folder from bryce.webp, 11158 x 2156 lossy):
  - full decode to PPM: `velmar decode` (fancy upsampling, the default) against `dwebp -ppm`,
    and `velmar decode --nofancy` against `dwebp -nofancy -ppm`
  - full decode to PNG: `velmar decode` against `dwebp` (PNG files are compared by their
    pixels: each is turned into a PPM by `cwebp -lossless -exact -z 0` and `dwebp`)
  - 512 x 512 regions at the top left and at the bottom right: `--region --nofancy` against
    `-crop -nofancy` (the same bytes); `--region` with fancy upsampling against `-crop`, for
    time and memory only: there the pixels differ by design (dwebp's crop takes its edges for
    the picture's, the tool's region is the whole decode's rectangle)
  - thumbnail, the longer side 256: `velmar thumbnail --size 256` against `dwebp -resize 256 0`
    (the same bytes), and against `vipsthumbnail -s 256` where libvips-tools is installed (a
    different scaler: time and memory only)
  - lossy encode, quality 75, method 4 (the defaults of both), of the whole picture as a PNG:
    `velmar encode` against `cwebp`
  - lossless encode (quality 60, method 3, the WebP writer's own defaults) of a 2048 x 1024
    PNG cut from its middle: `velmar encode -lossless -q 60 -m 3` against `cwebp` with the
    same flags
  - a batch of 50 PNG pictures of 1024 x 512 cut from it, two at a time: `velmar encode
    ... -o DIR -j 2` against `xargs -P2 cwebp` (the same bytes, file by file)
  - an animation of 10 PNG frames of 480 x 320 panning across the picture: `velmar animate`
    against `img2webp` with the same options (its defaults: lossless; and -lossy -q 75)
  - a GIF of those frames (colours cut to 252, LZW-coded by this script): `velmar encode`
    against `gif2webp` (lossless, and -lossy); their files may differ (gif2webp writes the GIF's
    background colour), so each pair is compared by its frames as the tool decodes them and
    by its durations

  bench/tool_figures.py [--tool build/release/bin/velmar] [--corpus ../shared/webp-corpus]
                        [--runs 7] [--encode-runs 5]
                        [--cases decode,png,regions,thumbnail,lossy,lossless,batch,
                                 animate,gif]
"""
import argparse
import filecmp
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
BRYCE_W, BRYCE_H = 11158, 2156
CUT_W, CUT_H = 2048, 1024
ANIM_W, ANIM_H, ANIM_FRAMES = 480, 320, 10
MARK = "velmar-bench-figures "


def run_once(command):
    """Runs `command` under time(1); returns (wall seconds, CPU seconds, peak KiB). Fails
    loudly on a non-zero exit. The peak comes from time(1), a small process, because a child
    started straight from this interpreter would count the interpreter's own resident set in
    its maximum. The CPU time is what wait4 reports for time(1) and the command it waited
    for, in microseconds (time(1) prints hundredths of a second)."""
    start = time.perf_counter()
    with tempfile.TemporaryFile(mode="w+") as errors:
        child = subprocess.Popen(["/usr/bin/time", "-f", MARK + "%M"] + command,
                                 stdout=subprocess.DEVNULL, stderr=errors)
        _, status, usage = os.wait4(child.pid, 0)
        child.returncode = os.waitstatus_to_exitcode(status)
        seconds = time.perf_counter() - start
        errors.seek(0)
        stderr = errors.read()
    if child.returncode != 0:
        raise SystemExit("%s failed (%d): %s" % (" ".join(command), child.returncode, stderr))
    line = [line for line in stderr.splitlines() if line.startswith(MARK)][-1]
    return seconds, usage.ru_utime + usage.ru_stime, int(line[len(MARK):])


def same_bytes(a, b):
    return filecmp.cmp(a, b, shallow=False)


def same_pixels(a, b):
    """Whether two PNG files hold the same pixels, as libwebp's tools read them."""
    ppms = []
    for png in (a, b):
        webp, ppm = png + ".webp", png + ".ppm"
        subprocess.run(["cwebp", "-quiet", "-lossless", "-exact", "-z", "0", png, "-o", webp],
                       check=True, capture_output=True)
        subprocess.run(["dwebp", "-quiet", webp, "-ppm", "-o", ppm], check=True,
                       capture_output=True)
        ppms.append(ppm)
    return same_bytes(*ppms)


def same_folders(a, b):
    """Whether two folders hold the same files, byte for byte."""
    names = sorted(os.listdir(a))
    return names == sorted(os.listdir(b)) and all(
        same_bytes(os.path.join(a, n), os.path.join(b, n)) for n in names)


def not_compared(a, b):
    """For cases whose outputs differ by design: only time and memory are compared."""
    return True


def same_animation(tool):
    """Whether two animated WebP files show the same frames for the same durations, as `tool`
    decodes them (libwebp's animation decoder, through the WebP plugin)."""
    def compare(a, b):
        infos = []
        for path in (a, b):
            info = subprocess.run([tool, "info", "--json", path], check=True,
                                  capture_output=True, text=True).stdout
            infos.append(info[info.index('"frameCount"'):info.index('"chunks"')])
        if infos[0] != infos[1]:
            return False
        frames = int(infos[0].split(":")[1].split(",")[0])
        for frame in range(1, frames + 1):
            pams = []
            for path in (a, b):
                pam = "%s.%d.pam" % (path, frame)
                subprocess.run([tool, "decode", path, pam, "--frame", str(frame)], check=True,
                               capture_output=True)
                pams.append(pam)
            if not same_bytes(*pams):
                return False
        return True
    return compare


class Case:
    def __init__(self, work, ours, theirs, out_ours, out_theirs, runs, targets,
                 kinds=("wall", "cpu", "peak"), same=same_bytes, note=None, folders=False):
        self.work, self.ours, self.theirs = work, ours, theirs
        # The outputs are folders, emptied before each run.
        self.folders = folders
        self.out_ours, self.out_theirs = out_ours, out_theirs
        self.runs, self.targets, self.kinds, self.same = runs, targets, kinds, same
        # What the output column says when the outputs are not compared.
        self.note = note

    def measure(self):
        """Paired runs; returns a dict of medians and whether every pair wrote the same
        output."""
        pairs = []
        identical = True
        for i in range(self.runs):
            for path in (self.out_ours, self.out_theirs):
                if self.folders:
                    shutil.rmtree(path, ignore_errors=True)
                    os.makedirs(path)
                elif os.path.exists(path):
                    os.remove(path)
            if i % 2 == 0:
                ours = run_once(self.ours)
                theirs = run_once(self.theirs)
            else:
                theirs = run_once(self.theirs)
                ours = run_once(self.ours)
            identical = identical and self.same(self.out_ours, self.out_theirs)
            pairs.append((ours, theirs))
        med = statistics.median
        figures = {"identical": identical}
        for index, kind in enumerate(("wall", "cpu", "peak")):
            scale = 1.0 / 1024 if kind == "peak" else 1.0
            figures[kind] = (med(p[0][index] for p in pairs) * scale,
                             med(p[1][index] for p in pairs) * scale,
                             med(p[0][index] / max(p[1][index], 1e-3) for p in pairs))
        return figures


BATCH_PICTURES, BATCH_W, BATCH_H = 50, 1024, 512


def make_batch(folder, bryce):
    """The batch case's 50 PNG pictures, 1024 x 512 each, cut by dwebp from bryce.webp."""
    pictures = os.path.join(folder, "batch")
    os.makedirs(pictures)
    columns = (BRYCE_W // BATCH_W)
    for i in range(BATCH_PICTURES):
        x = (i % columns) * BATCH_W
        y = (i // columns) % (BRYCE_H // BATCH_H) * BATCH_H
        subprocess.run(["dwebp", "-nofancy", "-crop", str(x), str(y), str(BATCH_W), str(BATCH_H),
                        bryce, "-o", os.path.join(pictures, "p%02d.png" % i)],
                       check=True, capture_output=True)
    return pictures


def make_inputs(folder, corpus):
    """The PNG inputs of the encode cases, made by dwebp from bryce.webp."""
    bryce = os.path.join(corpus, "bryce.webp")
    whole = os.path.join(folder, "bryce.png")
    cut = os.path.join(folder, "cut.png")
    x = (BRYCE_W - CUT_W) // 4 * 2
    y = (BRYCE_H - CUT_H) // 4 * 2
    for command in (["dwebp", "-nofancy", bryce, "-o", whole],
                    ["dwebp", "-nofancy", "-crop", str(x), str(y), str(CUT_W), str(CUT_H), bryce,
                     "-o", cut]):
        subprocess.run(command, check=True, capture_output=True)
    return bryce, whole, cut


def read_ppm(path):
    """The width, height and RGB samples of a binary PPM file."""
    with open(path, "rb") as f:
        data = f.read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        start = at
        while not data[at:at + 1].isspace():
            at += 1
        fields.append(data[start:at])
    return int(fields[1]), int(fields[2]), data[at + 1:]


def lzw(indices):
    """GIF LZW data of 8-bit colour indices, as giflib's encoder codes them: a clear code first,
    codes one bit wider once the next code needs it, a clear code when the table is full."""
    clear, end = 256, 257
    out, buffer, bits = bytearray(), 0, 0
    state = {"size": 9, "next": 258}

    def put(code):
        nonlocal buffer, bits
        buffer |= code << bits
        bits += state["size"]
        while bits >= 8:
            out.append(buffer & 0xFF)
            buffer >>= 8
            bits -= 8
        if state["next"] >= 1 << state["size"] and state["size"] < 12:
            state["size"] += 1

    put(clear)
    table = {}
    current = indices[0]
    for pixel in indices[1:]:
        key = current << 8 | pixel
        if key in table:
            current = table[key]
            continue
        put(current)
        current = pixel
        if state["next"] >= 4095:
            put(clear)
            table, state["size"], state["next"] = {}, 9, 258
        else:
            table[key] = state["next"]
            state["next"] += 1
    put(current)
    put(end)
    if bits:
        out.append(buffer & 0xFF)
    return bytes(out)


def write_gif(path, frames, width, height):
    """An animated GIF of RGB frames: colours cut to 252 (6 levels of red and blue, 7 of
    green), 80 ms a frame, looping forever."""
    palette = bytearray()
    for r in range(6):
        for g in range(7):
            for b in range(6):
                palette += bytes((r * 51, g * 255 // 6, b * 51))
    palette += bytes(3 * 4)
    level6 = bytes((v * 5 + 127) // 255 for v in range(256))
    level7 = bytes((v * 6 + 127) // 255 for v in range(256))
    gif = bytearray(b"GIF89a") + width.to_bytes(2, "little") + height.to_bytes(2, "little")
    gif += bytes((0xF7, 0, 0)) + palette
    gif += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"
    for rgb in frames:
        reds, greens, blues = (rgb[c::3].translate(t)
                               for c, t in ((0, level6), (1, level7), (2, level6)))
        indices = bytes((r * 7 + g) * 6 + b for r, g, b in zip(reds, greens, blues))
        gif += bytes((0x21, 0xF9, 4, 0x04, 8, 0, 0, 0))
        gif += b"\x2C" + bytes(4) + width.to_bytes(2, "little") + height.to_bytes(2, "little")
        gif += bytes((0, 8))
        data = lzw(indices)
        for at in range(0, len(data), 255):
            block = data[at:at + 255]
            gif += bytes((len(block),)) + block
        gif += b"\x00"
    gif += b"\x3B"
    with open(path, "wb") as f:
        f.write(gif)


def make_animation_inputs(folder, bryce):
    """PNG frames panning across bryce.webp (dwebp crops) and a GIF of them."""
    pngs, rgbs = [], []
    for i in range(ANIM_FRAMES):
        png = os.path.join(folder, "frame%02d.png" % i)
        ppm = os.path.join(folder, "frame%02d.ppm" % i)
        crop = [str(4000 + i * 24), "1200", str(ANIM_W), str(ANIM_H)]
        for out, extra in ((png, []), (ppm, ["-ppm"])):
            subprocess.run(["dwebp", "-nofancy", "-crop"] + crop + [bryce] + extra + ["-o", out],
                           check=True, capture_output=True)
        pngs.append(png)
        rgbs.append(read_ppm(ppm)[2])
    gif = os.path.join(folder, "anim.gif")
    write_gif(gif, rgbs, ANIM_W, ANIM_H)
    return pngs, gif


def cases(tool, folder, bryce, whole, cut, runs, encode_runs, chosen):
    ppm_ours, ppm_theirs = os.path.join(folder, "ours.ppm"), os.path.join(folder, "theirs.ppm")
    webp_ours, webp_theirs = os.path.join(folder, "ours.webp"), os.path.join(folder, "theirs.webp")
    png_ours, png_theirs = os.path.join(folder, "ours.png"), os.path.join(folder, "theirs.png")

    def region(label, x, y, target):
        return Case("512x512 region at %s, -nofancy" % label,
                    [tool, "decode", bryce, ppm_ours, "--region", "%d,%d,512,512" % (x, y),
                     "--nofancy"],
                    ["dwebp", "-nofancy", "-crop", str(x), str(y), "512", "512", bryce, "-ppm",
                     "-o", ppm_theirs], ppm_ours, ppm_theirs, runs, {"wall": target},
                    kinds=("wall", "cpu"))

    def fancy_region(label, x, y, target):
        return Case("512x512 region at %s, fancy" % label,
                    [tool, "decode", bryce, ppm_ours, "--region", "%d,%d,512,512" % (x, y)],
                    ["dwebp", "-crop", str(x), str(y), "512", "512", bryce, "-ppm",
                     "-o", ppm_theirs], ppm_ours, ppm_theirs, runs,
                    {"wall": target, "cpu": target}, same=not_compared,
                    note="differ by design (crop edges)")

    thumbnails = [Case("thumbnail, longer side 256",
                       [tool, "thumbnail", bryce, ppm_ours, "--size", "256"],
                       ["dwebp", "-resize", "256", "0", bryce, "-ppm", "-o", ppm_theirs],
                       ppm_ours, ppm_theirs, runs, {"wall": 1.05, "cpu": 1.05, "peak": 1.05})]
    if shutil.which("vipsthumbnail"):
        vips_out = os.path.join(folder, "vips.ppm")
        thumbnails.append(Case("thumbnail 256 against vipsthumbnail",
                               [tool, "thumbnail", bryce, ppm_ours, "--size", "256"],
                               ["vipsthumbnail", bryce, "-s", "256", "-o", vips_out],
                               ppm_ours, vips_out, runs, {"wall": 1.0, "cpu": 1.0, "peak": 1.0},
                               same=not_compared, note="another scaler"))

    table = {
        "decode": [Case("full decode of bryce.webp to PPM, fancy",
                        [tool, "decode", bryce, ppm_ours],
                        ["dwebp", bryce, "-ppm", "-o", ppm_theirs],
                        ppm_ours, ppm_theirs, runs, {"cpu": 1.05, "peak": 1.05}),
                   Case("full decode of bryce.webp to PPM, -nofancy",
                        [tool, "decode", bryce, ppm_ours, "--nofancy"],
                        ["dwebp", "-nofancy", bryce, "-ppm", "-o", ppm_theirs],
                        ppm_ours, ppm_theirs, runs, {"wall": 1.05, "peak": 1.10})],
        "png": [Case("full decode of bryce.webp to PNG",
                     [tool, "decode", bryce, png_ours],
                     ["dwebp", bryce, "-o", png_theirs],
                     png_ours, png_theirs, runs, {}, same=same_pixels)],
        "regions": [region("0,0", 0, 0, 1.10),
                    region("the bottom right", BRYCE_W - 512, BRYCE_H - 512, 1.05),
                    fancy_region("0,0", 0, 0, 1.10),
                    fancy_region("the bottom right", BRYCE_W - 512, BRYCE_H - 512, 1.05)],
        "thumbnail": thumbnails,
        "lossy": [Case("lossy encode q75 m4 of the 24 MP PNG",
                       [tool, "encode", whole, webp_ours],
                       ["cwebp", "-quiet", whole, "-o", webp_theirs],
                       webp_ours, webp_theirs, encode_runs, {"wall": 1.03, "peak": 1.15})],
        "lossless": [Case("lossless encode of a 2048x1024 PNG",
                          [tool, "encode", cut, webp_ours, "-lossless", "-q", "60", "-m", "3"],
                          ["cwebp", "-quiet", "-lossless", "-q", "60", "-m", "3", cut, "-o",
                           webp_theirs],
                          webp_ours, webp_theirs, encode_runs, {"peak": 1.10})],
    }
    if "batch" in chosen:
        pictures = make_batch(folder, bryce)
        inputs = sorted(os.path.join(pictures, name) for name in os.listdir(pictures))
        out_ours, out_theirs = os.path.join(folder, "batch-ours"), os.path.join(folder, "batch-theirs")
        table["batch"] = [Case("batch of 50 PNGs, 2 at a time (-j 2 / xargs -P2 cwebp)",
                               [tool, "encode"] + inputs + ["-o", out_ours, "-j", "2", "--quiet",
                                                            "--strip"],
                               ["sh", "-c", "printf '%s\\n' \"$@\" | xargs -P2 -I{} sh -c "
                                "'cwebp -quiet \"$1\" -o \"$0/$(basename \"$1\" .png).webp\"' "
                                + out_theirs + " {}", "sh"] + inputs,
                               out_ours, out_theirs, encode_runs, {"wall": 0.95},
                               same=same_folders, folders=True)]
    if "animate" in chosen or "gif" in chosen:
        frames, gif = make_animation_inputs(folder, bryce)
        animate = lambda options: [tool, "animate", "--quiet"] + options + frames
        img2webp = lambda options: ["img2webp"] + options + frames
        table["animate"] = [
            Case("animate %d frames of %dx%d, lossless (img2webp's defaults)"
                 % (ANIM_FRAMES, ANIM_W, ANIM_H),
                 animate([]) + ["-o", webp_ours], img2webp([]) + ["-o", webp_theirs],
                 webp_ours, webp_theirs, encode_runs, {}, kinds=("cpu", "peak")),
            Case("animate %d frames of %dx%d, -lossy -q 75" % (ANIM_FRAMES, ANIM_W, ANIM_H),
                 animate(["-lossy", "-q", "75"]) + ["-o", webp_ours],
                 img2webp(["-lossy", "-q", "75"]) + ["-o", webp_theirs],
                 webp_ours, webp_theirs, encode_runs, {}, kinds=("cpu", "peak"))]
        table["gif"] = [
            Case("encode a GIF of %d frames of %dx%d%s" % (ANIM_FRAMES, ANIM_W, ANIM_H, label),
                 [tool, "encode", "--quiet", gif, webp_ours] + options,
                 ["gif2webp", "-quiet"] + options + [gif, "-o", webp_theirs],
                 webp_ours, webp_theirs, encode_runs, {}, kinds=("cpu", "peak"),
                 same=same_animation(tool))
            for label, options in ((", lossless", []), (", -lossy", ["-lossy"]))]
    return [case for name in chosen for case in table[name]]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--tool", default=os.path.join(SOURCE, "build", "release", "bin", "velmar"))
    parser.add_argument("--corpus", default=os.path.join(SOURCE, "..", "shared", "webp-corpus"))
    parser.add_argument("--runs", type=int, default=7, help="pairs per decode case")
    parser.add_argument("--encode-runs", type=int, default=5, help="pairs per encode case")
    parser.add_argument("--cases",
                        default="decode,png,regions,thumbnail,lossy,lossless,batch,animate,gif")
    args = parser.parse_args()
    for program in ("dwebp", "cwebp", "img2webp", "gif2webp"):
        if shutil.which(program) is None:
            raise SystemExit(program + " not found (Debian package webp)")
    if not os.path.exists(args.tool):
        raise SystemExit("no tool at " + args.tool + "; build the release preset first")
    version = subprocess.run(["dwebp", "-version"], capture_output=True, text=True).stdout.strip()
    print("tool: %s; libwebp tools %s; %d cores" % (args.tool, version, os.cpu_count()))
    print("pairs: %d per decode case, %d per encode case; medians; ratio = ours / libwebp's tool"
          % (args.runs, args.encode_runs))

    with tempfile.TemporaryDirectory() as folder:
        bryce, whole, cut = make_inputs(folder, args.corpus)
        rows = []
        for case in cases(args.tool, folder, bryce, whole, cut, args.runs, args.encode_runs,
                          args.cases.split(",")):
            figures = case.measure()
            if case.note:
                same = case.note
            else:
                kind_of_same = {same_pixels: "same pixels", same_bytes: "same bytes",
                                same_folders: "same bytes"}
                same = kind_of_same.get(case.same, "same frames and durations") \
                    if figures["identical"] else "OUTPUTS DIFFER"
            for kind in case.kinds:
                ours, theirs, ratio = figures[kind]
                shown = "%.1f MiB" if kind == "peak" else "%.3f s"
                target = case.targets.get(kind)
                rows.append(("%s, %s" % (case.work, KIND_NAMES[kind]), shown % ours,
                             shown % theirs, "%.2fx" % ratio,
                             "<= %.2fx" % target if target else "", same))
    widths = [max(len(row[i]) for row in rows + [HEADER]) for i in range(len(HEADER))]
    for row in [HEADER, tuple("-" * w for w in widths)] + rows:
        print(" | ".join(cell.ljust(widths[i]) for i, cell in enumerate(row)))


HEADER = ("work", "velmar", "libwebp tool", "ratio", "target", "output")
KIND_NAMES = {"wall": "wall", "cpu": "CPU (user + system)", "peak": "peak memory"}

if __name__ == "__main__":
    main()
