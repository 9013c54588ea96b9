"""An HTTP(S) server for the tests, on 127.0.0.1, that can also misbehave on purpose.

  GET  /files/NAME          the file NAME of --root; a "Range: bytes=A-B" (or "A-") is
                            answered 206 with that part. ETag (from the file's inode, size
                            and time) and Last-Modified come from the file. A Range with an
                            If-Range that is not the answer's strong ETag or Last-Modified
                            is ignored (200 with the whole file). Query flags, combined
                            freely:
                              ranges=0      ignore Range: always 200 with the whole file
                              chunked=1     send the body in chunked encoding, no length
                              etag=changing a different ETag on every answer
                              modified=changing  a different Last-Modified on every answer
                              rate=N        trickle the body at N bytes a second
                              validators=V  which validators the answers carry: none,
                                            etag (a strong ETag only), weak (a weak ETag
                                            only), modified (Last-Modified only); both
                                            when absent
                              ifrange=0     ignore If-Range
                              ifrange=412   answer 412 to a Range whose If-Range is not
                                            current, instead of 200
                              after=N       the first N answers to this very request line
                                            (path and query) are as usual; from the next
                                            one on, a flag below applies (N is 1 when
                                            absent)
                              swap=NAME2    ... the file NAME2 is served in place of NAME
                              redirect=U    ... 302 to U
  GET  /private/NAME        as /files/NAME for the user "user" with password "s3cret"
                            (basic authentication), 401 for anyone else
  GET  /status/CODE         an empty answer with that status (no Location for a 3xx)
  GET  /redirect/NAME       302 to /files/NAME
  GET  /redirects/N/NAME    a chain of N redirects ending at /files/NAME
  GET  /redirect-to?url=U   302 to U (another scheme or server)
  GET  /loop                302 to itself
  GET  /silent              accepts, then says nothing for a while
  GET  /short               announces 1000 bytes, sends 10, closes
  GET  /endless?status=S    status S (default 200) and a chunked body that never ends
  GET  /counter             the count of body bytes sent so far by /files and /endless;
                            /counter?reset=1 sets it back to 0 first
  GET  /seen/HEADER         the header HEADER of every request received so far (but those
                            to /seen and /counter), one line each, "-" where it was absent
  PUT  /upload/NAME         stores the body as NAME in --uploads, 201 with a short text
  PUT  /forbidden/NAME      403, nothing stored
  PUT  /put-status/CODE[/NAME]  that status with a Location and an HTML page, nothing
                            stored
  PUT  /put-unread/NAME     200 at once, without a 100 Continue and without reading the
                            body, then closes the connection
  PUT  /put-partial/NAME    reads 1000 bytes of the body, answers 200 and closes the
                            connection
  any  /echo                GET, HEAD, PUT, POST or DELETE: 200 with "METHOD BYTES SHA256"
                            of the request's body as the answer's body (none for HEAD) and
                            an X-Method header

Prints "PORT <n>" once it listens, then serves until terminated.
"""
import argparse
import base64
import email.utils
import hashlib
import http.server
import itertools
import os
import ssl
import sys
import threading
import time
import urllib.parse

BLOCK = 65536


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def count(self, n):
        with self.server.lock:
            self.server.sent += n

    def send_body(self, data, chunked, rate):
        """Sends `data` (bytes or an endless iterator of blocks), counting what was sent."""
        blocks = data if not isinstance(data, bytes) else (
            data[i:i + (rate or BLOCK)] for i in range(0, len(data), rate or BLOCK))
        # A client may ask for the counter as soon as it has the last byte, before this
        # thread has counted it: /counter waits for bodies in flight.
        with self.server.sending:
            self.server.in_flight += 1
        try:
            self.send_blocks(blocks, chunked, rate)
        finally:
            with self.server.sending:
                self.server.in_flight -= 1
                self.server.sending.notify_all()

    def send_blocks(self, blocks, chunked, rate):
        try:
            for block in blocks:
                if chunked:
                    self.wfile.write(b"%x\r\n" % len(block) + block + b"\r\n")
                else:
                    self.wfile.write(block)
                self.wfile.flush()
                self.count(len(block))
                if rate:
                    time.sleep(1)
            if chunked:
                self.wfile.write(b"0\r\n\r\n")
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            self.close_connection = True

    def serve_file(self, name, flags):
        with self.server.lock:
            self.server.answers += 1
            answers = self.server.answers
            self.server.hits[self.path] = self.server.hits.get(self.path, 0) + 1
            later = self.server.hits[self.path] > int(flags.get("after", "1"))
        if later and "redirect" in flags:
            return self.answer(302, headers=[("Location", flags["redirect"])])
        if later and "swap" in flags:
            name = flags["swap"]
        path = os.path.join(self.server.root, os.path.basename(name))
        if not os.path.isfile(path):
            return self.answer(404)
        stat = os.stat(path)
        size = stat.st_size
        # The inode tells two files of the same size and time apart, as when one is swapped in.
        etag = '"%x-%x-%x"' % (stat.st_ino, stat.st_size, int(stat.st_mtime))
        modified = stat.st_mtime
        if flags.get("etag") == "changing":
            etag = '"v%d"' % answers
        if flags.get("modified") == "changing":
            modified += answers
        modified = email.utils.formatdate(modified, usegmt=True)
        validators = flags.get("validators", "both")
        if validators == "weak":
            etag = "W/" + etag
        elif validators not in ("both", "etag"):
            etag = None
        if validators not in ("both", "modified"):
            modified = None
        status, first, last = 200, 0, size - 1
        wanted = self.headers.get("Range", "")
        if_range = self.headers.get("If-Range")
        current = if_range is None or flags.get("ifrange") == "0" or if_range == modified or (
            if_range == etag and not etag.startswith("W/"))
        if wanted and not current and flags.get("ifrange") == "412":
            return self.answer(412)
        if flags.get("ranges") != "0" and current and wanted.startswith("bytes=") and (
                "," not in wanted):
            a, _, b = wanted[6:].partition("-")
            if a.isdigit() and (b.isdigit() or b == ""):
                first, last = int(a), min(int(b) if b else size - 1, size - 1)
                if first >= size:
                    return self.answer(416, headers=[("Content-Range", "bytes */%d" % size)])
                status = 206
        chunked = flags.get("chunked") == "1"
        self.send_response(status)
        if etag is not None:
            self.send_header("ETag", etag)
        if modified is not None:
            self.send_header("Last-Modified", modified)
        self.send_header("Accept-Ranges", "none" if flags.get("ranges") == "0" else "bytes")
        if status == 206:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (first, last, size))
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Content-Length", str(last - first + 1))
        self.end_headers()
        with open(path, "rb") as f:
            f.seek(first)
            data = f.read(last - first + 1)
        self.send_body(data, chunked, int(flags.get("rate", "0")))

    def record(self, kind):
        """Keeps the headers a test may ask about with /seen."""
        if kind not in ("seen", "counter"):
            with self.server.lock:
                self.server.seen.append(self.headers)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        flags = dict(urllib.parse.parse_qsl(url.query))
        parts = url.path.split("/", 2)
        kind = parts[1] if len(parts) > 1 else ""
        rest = parts[2] if len(parts) > 2 else ""
        if kind == "echo":
            return self.echo()
        self.record(kind)
        if kind == "files":
            return self.serve_file(rest, flags)
        if kind == "private":
            expected = "Basic " + base64.b64encode(b"user:s3cret").decode()
            if self.headers.get("Authorization") != expected:
                return self.answer(401, headers=[("WWW-Authenticate", 'Basic realm="test"')])
            return self.serve_file(rest, flags)
        if kind == "status":
            return self.answer(int(rest))
        if kind == "redirect":
            return self.answer(302, headers=[("Location", "/files/" + rest)])
        if kind == "redirects":
            left, _, name = rest.partition("/")
            target = "/files/" + name if int(left) <= 1 else "/redirects/%d/%s" % (
                int(left) - 1, name)
            return self.answer(302, headers=[("Location", target)])
        if kind == "redirect-to":
            return self.answer(302, headers=[("Location", flags["url"])])
        if kind == "loop":
            return self.answer(302, headers=[("Location", "/loop")])
        if kind == "silent":
            time.sleep(30)
            return
        if kind == "short":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"0123456789")
            self.wfile.flush()
            self.close_connection = True
            return
        if kind == "endless":
            self.send_response(int(flags.get("status", "200")))
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            self.send_body(itertools.repeat(b"\0" * BLOCK), True, 0)
            self.close_connection = True
            return
        if kind == "counter":
            with self.server.sending:
                # A trickling or endless body may stay in flight: wait a little, not for ever.
                self.server.sending.wait_for(lambda: self.server.in_flight == 0, timeout=2)
            with self.server.lock:
                if flags.get("reset") == "1":
                    self.server.sent = 0
                sent = self.server.sent
            return self.answer(200, str(sent).encode())
        if kind == "seen":
            with self.server.lock:
                values = [headers.get(rest, "-") for headers in self.server.seen]
            return self.answer(200, "".join(v + "\n" for v in values).encode())
        self.answer(404)

    def handle_expect_100(self):
        # A server that answers at once, with no interim answer, and never reads the body.
        if self.path.startswith("/put-unread/"):
            return True
        return super().handle_expect_100()

    def echo(self):
        """Answers /echo with what the request was."""
        self.record("echo")
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        text = f"{self.command} {len(body)} {hashlib.sha256(body).hexdigest()}".encode()
        self.send_response(200)
        self.send_header("X-Method", self.command)
        self.send_header("Content-Length", str(len(text)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(text)

    def do_HEAD(self):
        if self.path.split("?")[0] == "/echo":
            return self.echo()
        self.answer(404)

    def do_POST(self):
        if self.path.split("?")[0] == "/echo":
            return self.echo()
        self.answer(404)

    def do_DELETE(self):
        if self.path.split("?")[0] == "/echo":
            return self.echo()
        self.answer(404)

    def do_PUT(self):
        if self.path.split("?")[0] == "/echo":
            return self.echo()
        parts = self.path.split("/", 2)
        self.record(parts[1] if len(parts) > 1 else "")
        if len(parts) == 3 and parts[1] in ("put-unread", "put-partial"):
            if parts[1] == "put-partial":
                self.rfile.read(1000)
            self.close_connection = True
            return self.answer(200, b"Stored\n", [("Connection", "close")])
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        if len(parts) == 3 and parts[1] == "upload":
            with open(os.path.join(self.server.uploads, os.path.basename(parts[2])), "wb") as f:
                f.write(body)
            return self.answer(201, b"Stored " + parts[2].encode() + b"\n")
        if len(parts) == 3 and parts[1] == "forbidden":
            return self.answer(403)
        if len(parts) == 3 and parts[1] == "put-status":
            code = parts[2].split("/")[0]
            page = b"<html><body><h1>Status %s</h1>Nothing was stored.</body></html>\n" % (
                code.encode())
            return self.answer(int(code), page, [("Location", "/upload/moved.webp")])
        self.answer(404)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--uploads", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.root = args.root
    server.uploads = args.uploads
    server.lock = threading.Lock()
    server.sending = threading.Condition()
    server.in_flight = 0
    server.sent = 0
    server.answers = 0
    server.hits = {}
    server.seen = []
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print("PORT", server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
