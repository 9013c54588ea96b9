"""An HTTP(S) server for the tests, on 127.0.0.1, that can also misbehave on purpose.

  GET  /files/NAME          the file NAME of --root; a "Range: bytes=A-B" (or "A-") is
                            answered 206 with that part. ETag and Last-Modified come from
                            the file. Query flags, combined freely:
                              ranges=0      ignore Range: always 200 with the whole file
                              chunked=1     send the body in chunked encoding, no length
                              etag=changing a different ETag on every answer
                              modified=changing  a different Last-Modified on every answer
                              rate=N        trickle the body at N bytes a second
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
  PUT  /upload/NAME         stores the body as NAME in --uploads, 201 with a short text
  PUT  /forbidden/NAME      403, nothing stored
  PUT  /put-status/CODE[/NAME]  that status with a Location and an HTML page, nothing
                            stored

Prints "PORT <n>" once it listens, then serves until terminated.
"""
import argparse
import base64
import email.utils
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
        path = os.path.join(self.server.root, os.path.basename(name))
        if not os.path.isfile(path):
            return self.answer(404)
        stat = os.stat(path)
        size = stat.st_size
        etag = '"%x-%x"' % (stat.st_size, int(stat.st_mtime))
        modified = stat.st_mtime
        with self.server.lock:
            self.server.answers += 1
            answers = self.server.answers
        if flags.get("etag") == "changing":
            etag = '"v%d"' % answers
        if flags.get("modified") == "changing":
            modified += answers
        status, first, last = 200, 0, size - 1
        wanted = self.headers.get("Range", "")
        if flags.get("ranges") != "0" and wanted.startswith("bytes=") and "," not in wanted:
            a, _, b = wanted[6:].partition("-")
            if a.isdigit() and (b.isdigit() or b == ""):
                first, last = int(a), min(int(b) if b else size - 1, size - 1)
                if first >= size:
                    return self.answer(416, headers=[("Content-Range", "bytes */%d" % size)])
                status = 206
        chunked = flags.get("chunked") == "1"
        self.send_response(status)
        self.send_header("ETag", etag)
        self.send_header("Last-Modified", email.utils.formatdate(modified, usegmt=True))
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

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        flags = dict(urllib.parse.parse_qsl(url.query))
        parts = url.path.split("/", 2)
        kind = parts[1] if len(parts) > 1 else ""
        rest = parts[2] if len(parts) > 2 else ""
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
        self.answer(404)

    def do_PUT(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        parts = self.path.split("/", 2)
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
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print("PORT", server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
