"""An S3 server for the tests, on 127.0.0.1: moto's server, set up by the arguments and able
to count what it sends and to fail a request on purpose.

Run with the Python that has moto installed (the one beside moto_server). Set-up, before
the first request:
  --bucket NAME             an empty bucket (repeatable)
  --fill BUCKET PREFIX N    N objects PREFIX00000.webp ... of one byte each (repeatable)
  --object BUCKET KEY SIZE  an object of SIZE bytes, byte i being i % 251 (repeatable)
  --text BUCKET KEY TEXT    an object holding TEXT (repeatable)
  --public BUCKET KEY       makes an existing object readable by anyone (repeatable)
  --user                    an IAM user allowed everything on S3, with an access key;
                            prints "USER <key id> <secret>"
  --role                    temporary keys of a role allowed everything on S3; prints
                            "ROLE <key id> <secret> <session token>"
  --auth                    checks signatures and permissions from then on: a request
                            signed with keys moto does not know is refused. (Without it,
                            any signed request passes and an unsigned one reaches only
                            public objects.) Moto checks the signature of a path that it has
                            decoded and encoded again, so it refuses right signatures of keys
                            that hold "%", "+" or non-ASCII characters: see --verify.
  --verify                  checks each signed request itself, before moto sees it, as
                            Amazon S3 does: botocore's Signature Version 4 over the request
                            as it arrived (the path as sent, the signed headers), with the
                            secret of the --user or --role keys, and the body against its
                            x-amz-content-sha256. A request that fails is answered 403
                            SignatureDoesNotMatch, saying why.

Runtime, outside the S3 API (what the tests learn here does not go through the client):
  GET /_fixture/sent        the count of body bytes sent in answers to S3 requests so far;
                            ?reset=1 sets it back to 0 first
  GET /_fixture/requests    "METHOD PATH?QUERY" of every S3 request so far, one a line (the
                            path decoded), with " (signed)" after those that were
  GET /_fixture/keys?bucket=B     the keys of bucket B, percent-encoded, one a line
  GET /_fixture/uploads?bucket=B  the keys of B's multipart uploads in progress, likewise
  GET /_fixture/fail?method=M&query=Q&n=N&mode=MODE
                            the Nth request from now with method M whose query holds the
                            parameter Q fails: MODE "drop" closes the connection without an
                            answer, "500" answers 500 InternalError, "200" answers 200 with
                            that error document (as S3 may for CompleteMultipartUpload)

Prints "PORT <n>" once it listens, then serves until terminated.
"""
import argparse
import hashlib
import io
import json
import logging
import socket
import sys
import threading
import urllib.parse

from moto.core import DEFAULT_ACCOUNT_ID
from moto.core.authorization import ActionAuthenticatorMixin
from moto.moto_server.werkzeug_app import DomainDispatcherApplication, create_backend_app
from moto import settings
from werkzeug.serving import make_server

REGION = "us-east-1"
ALLOW_S3 = json.dumps({"Version": "2012-10-17",
                       "Statement": [{"Effect": "Allow", "Action": "s3:*", "Resource": "*"}]})


class Fixture:
    """Counts and fails S3 requests on their way to moto."""

    def __init__(self, app, keys, verify):
        self.app = app
        self.keys = keys  # key id: (secret, session token)
        self.verify = verify
        self.failure = None  # (method, query parameter, n, mode)
        self.matching = 0
        self.sent = 0
        self.requests = []
        self.lock = threading.Lock()

    def __call__(self, environ, start_response):
        path = environ.get("PATH_INFO", "")
        query = environ.get("QUERY_STRING", "")
        if path.startswith("/_fixture/"):
            return self.control(path, query, start_response)
        method = environ["REQUEST_METHOD"]
        with self.lock:
            signed = " (signed)" if "HTTP_AUTHORIZATION" in environ else ""
            self.requests.append(f"{method} {path}?{query}{signed}")
            fail = self.should_fail(method, query)
        if fail:
            return self.fail(environ, start_response)
        if self.verify and "HTTP_AUTHORIZATION" in environ:
            length = int(environ.get("CONTENT_LENGTH") or 0)
            body = environ["wsgi.input"].read(length)
            environ["wsgi.input"] = io.BytesIO(body)
            problem = self.signature_problem(environ, body)
            if problem:
                return self.refuse(start_response, problem)
        return self.counted(self.app(environ, start_response))

    def signature_problem(self, environ, body):
        """Why the request's signature is wrong; None when it is right."""
        from botocore.auth import S3SigV4Auth
        from botocore.awsrequest import AWSRequest
        from botocore.credentials import Credentials

        authorization = environ["HTTP_AUTHORIZATION"]
        algorithm, _, rest = authorization.partition(" ")
        if algorithm != "AWS4-HMAC-SHA256":
            return f"algorithm {algorithm}"
        fields = dict(part.strip().split("=", 1) for part in rest.split(","))
        key_id, date, region, service, _ = fields["Credential"].split("/")
        if key_id not in self.keys:
            return "unknown key"
        secret, token = self.keys[key_id]

        def header(name):
            if name == "content-type":
                return environ.get("CONTENT_TYPE")
            if name == "content-length":
                return environ.get("CONTENT_LENGTH")
            return environ.get("HTTP_" + name.upper().replace("-", "_"))

        signed = fields["SignedHeaders"].split(";")
        headers = {name: header(name) for name in signed}
        if None in headers.values():
            return "a signed header is missing"
        if token and headers.get("x-amz-security-token") != token:
            return "wrong or unsigned session token"
        if headers.get("x-amz-content-sha256") != hashlib.sha256(body).hexdigest():
            return "x-amz-content-sha256 is not the SHA-256 of the body"
        raw = environ.get("RAW_URI") or environ.get("REQUEST_URI")
        request = AWSRequest(method=environ["REQUEST_METHOD"],
                             url=f"http://{environ['HTTP_HOST']}{raw}", headers=headers, data=body)
        request.context["timestamp"] = headers["x-amz-date"]
        signer = S3SigV4Auth(Credentials(key_id, secret, token or None), service, region)
        canonical = signer.canonical_request(request)
        expected = signer.signature(signer.string_to_sign(request, canonical), request)
        if expected != fields["Signature"]:
            return "the signature of the request as sent is another"
        return None

    def refuse(self, start_response, problem):
        body = ('<?xml version="1.0" encoding="UTF-8"?><Error><Code>SignatureDoesNotMatch</Code>'
                f"<Message>Checked by the test server: {problem}</Message></Error>").encode()
        start_response("403 Forbidden",
                       [("Content-Type", "application/xml"), ("Content-Length", str(len(body)))])
        return [body]

    def should_fail(self, method, query):
        if self.failure is None:
            return False
        fail_method, parameter, n, _ = self.failure
        if method != fail_method or parameter not in urllib.parse.parse_qs(query, True):
            return False
        self.matching += 1
        return self.matching == n

    def fail(self, environ, start_response):
        # The body is read first, as a server that fails after receiving it would.
        length = int(environ.get("CONTENT_LENGTH") or 0)
        environ["wsgi.input"].read(length)
        if self.failure[3] == "drop" and "werkzeug.socket" in environ:
            environ["werkzeug.socket"].shutdown(socket.SHUT_RDWR)
            raise ConnectionAbortedError("connection dropped on purpose")
        body = (b'<?xml version="1.0" encoding="UTF-8"?><Error><Code>InternalError</Code>'
                b"<Message>We encountered an internal error. Please try again.</Message></Error>")
        status = "200 OK" if self.failure[3] == "200" else "500 Internal Server Error"
        start_response(status,
                       [("Content-Type", "application/xml"), ("Content-Length", str(len(body)))])
        return [body]

    def counted(self, chunks):
        try:
            for chunk in chunks:
                with self.lock:
                    self.sent += len(chunk)
                yield chunk
        finally:
            if hasattr(chunks, "close"):
                chunks.close()

    def control(self, path, query, start_response):
        from moto.s3.models import s3_backends

        params = {name: values[0] for name, values in urllib.parse.parse_qs(query).items()}
        s3 = s3_backends[DEFAULT_ACCOUNT_ID]["aws"]
        with self.lock:
            if path == "/_fixture/sent":
                if params.get("reset"):
                    self.sent = 0
                text = str(self.sent)
            elif path == "/_fixture/requests":
                text = "".join(line + "\n" for line in self.requests)
            elif path == "/_fixture/keys":
                keys = s3.get_bucket(params["bucket"]).keys.keys()
                text = "".join(urllib.parse.quote(key) + "\n" for key in sorted(keys))
            elif path == "/_fixture/uploads":
                uploads = s3.list_multipart_uploads(params["bucket"]).values()
                text = "".join(urllib.parse.quote(upload.key_name) + "\n" for upload in uploads)
            elif path == "/_fixture/fail":
                self.failure = (params["method"], params["query"], int(params["n"]),
                                params["mode"])
                self.matching = 0
                text = "ok"
            else:
                start_response("404 Not Found", [("Content-Length", "0")])
                return [b""]
        body = text.encode()
        start_response("200 OK", [("Content-Type", "text/plain"),
                                  ("Content-Length", str(len(body)))])
        return [body]


def pattern(size):
    block = bytes(range(251))
    return (block * (size // 251 + 1))[:size]


def set_up(args):
    """Makes what the arguments ask for; returns the keys made: {key id: (secret, token)}."""
    from moto.s3.models import s3_backends, get_canned_acl

    keys = {}
    s3 = s3_backends[DEFAULT_ACCOUNT_ID]["aws"]
    for name in args.bucket:
        s3.create_bucket(name, REGION)
    for bucket, prefix, count in args.fill:
        for i in range(int(count)):
            s3.put_object(bucket, f"{prefix}{i:05d}.webp", b"x")
    for bucket, key, size in args.object:
        s3.put_object(bucket, key, pattern(int(size)))
    for bucket, key, text in args.text:
        s3.put_object(bucket, key, text.encode())
    for bucket, key in args.public:
        s3.put_object_acl(bucket, key, get_canned_acl("public-read"))
    if args.user:
        from moto.iam.models import iam_backends

        iam = iam_backends[DEFAULT_ACCOUNT_ID]["aws"]
        iam.create_user(REGION, "tester")
        iam.put_user_policy("tester", "s3", ALLOW_S3)
        key = iam.create_access_key("tester")
        keys[key.access_key_id] = (key.secret_access_key, "")
        print(f"USER {key.access_key_id} {key.secret_access_key}")
    if args.role:
        from moto.iam.models import iam_backends
        from moto.sts.models import sts_backends

        iam = iam_backends[DEFAULT_ACCOUNT_ID]["aws"]
        trust = json.dumps({"Version": "2012-10-17", "Statement": [
            {"Effect": "Allow", "Principal": {"AWS": "*"}, "Action": "sts:AssumeRole"}]})
        role = iam.create_role("tester-role", trust, "/", None, "", [], None)
        iam.put_role_policy("tester-role", "s3", ALLOW_S3)
        sts = sts_backends[DEFAULT_ACCOUNT_ID]["aws"]
        assumed = sts.assume_role(REGION, "session", role.arn, None, 3600, None)
        keys[assumed.access_key_id] = (assumed.secret_access_key, assumed.session_token)
        print(f"ROLE {assumed.access_key_id} {assumed.secret_access_key} {assumed.session_token}")
    if args.auth:
        settings.INITIAL_NO_AUTH_ACTION_COUNT = 0
        ActionAuthenticatorMixin.request_count = 0
    return keys


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bucket", action="append", default=[])
    parser.add_argument("--fill", nargs=3, action="append", default=[])
    parser.add_argument("--object", nargs=3, action="append", default=[])
    parser.add_argument("--text", nargs=3, action="append", default=[])
    parser.add_argument("--public", nargs=2, action="append", default=[])
    parser.add_argument("--user", action="store_true")
    parser.add_argument("--role", action="store_true")
    parser.add_argument("--auth", action="store_true")
    parser.add_argument("--verify", action="store_true")
    args = parser.parse_args()

    keys = set_up(args)
    logging.getLogger("werkzeug").setLevel(logging.ERROR)  # no line per request
    app = Fixture(DomainDispatcherApplication(create_backend_app), keys, args.verify)
    server = make_server("127.0.0.1", 0, app, threaded=True)
    print(f"PORT {server.server_port}", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
