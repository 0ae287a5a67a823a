#!/usr/bin/python3
"""A loopback emulator of the cloud storage service for tests.

It speaks the part of the service's JSON API that Stowline's client uses
(us0, us, ug, f, p, d, g, u) over HTTPS with a certificate made at start, and
serves the storage addresses (chunk uploads, ranged downloads) over plain
HTTP. Its cryptography is written here from the service's published scheme
with python3-cryptography and shares nothing with the client under test.

Control endpoints under <storage>/_emu/ (POST JSON, answer JSON) create
accounts, inject faults, read the request log and decrypt stored files (the
oracle).

On start it prints one JSON line: {"api", "storage", "ca_file"}. It stops on
SIGTERM or SIGINT, when its standard input closes, or after --lifetime seconds.
"""

import argparse
import base64
import hashlib
import json
import os
import secrets
import signal
import socket
import ssl
import struct
import subprocess
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from cryptography.hazmat.primitives.asymmetric import rsa
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

# --- the service's scheme -------------------------------------------------


def b64enc(data):
    return base64.urlsafe_b64encode(data).decode().rstrip("=")


def b64dec(text):
    text = text.rstrip("=")
    return base64.urlsafe_b64decode(text + "=" * (-len(text) % 4))


def aes_ecb(key, data, decrypt=False):
    c = Cipher(algorithms.AES(key), modes.ECB())
    op = c.decryptor() if decrypt else c.encryptor()
    return op.update(data) + op.finalize()


def text_to_key_bytes(text):
    """Each UTF-16 unit shifted into its byte of a big-endian word; units
    above 255 spill into the byte before."""
    units = struct.unpack(">%dH" % (len(text.encode("utf-16-be")) // 2), text.encode("utf-16-be"))
    words = [0] * ((len(units) + 3) // 4)
    for i, u in enumerate(units):
        words[i // 4] |= (u << (8 * (3 - i % 4))) & 0xFFFFFFFF
    return b"".join(struct.pack(">I", w) for w in words)


def password_key(password):
    data = text_to_key_bytes(password)
    data += b"\0" * (-len(data) % 16)
    encryptors = [Cipher(algorithms.AES(data[i:i + 16]), modes.ECB()).encryptor()
                  for i in range(0, len(data), 16)]
    pkey = bytes.fromhex("93c467e37db0c7a4d1be3f810152cb56")
    for _ in range(65536):
        for e in encryptors:
            pkey = e.update(pkey)
    return pkey


def email_hash(email, pkey):
    data = text_to_key_bytes(email)
    h = bytearray(16)
    for i in range(0, len(data), 4):
        for j in range(4):
            h[(i % 16) + j] ^= data[i + j]
    e = Cipher(algorithms.AES(pkey), modes.ECB()).encryptor()
    block = bytes(h)
    for _ in range(16384):
        block = e.update(block)
    return b64enc(block[0:4] + block[8:12])


def mpi(value):
    bits = value.bit_length()
    return struct.pack(">H", bits) + value.to_bytes((bits + 7) // 8, "big")


def chunk_bounds(size):
    """(start, length) of every chunk of a file of `size` bytes."""
    bounds, start, step = [], 0, 128 * 1024
    while start < size:
        length = min(step, size - start)
        bounds.append((start, length))
        start += length
        if step < 1024 * 1024:
            step += 128 * 1024
    return bounds


def chunk_starts(size):
    return {s for s, _ in chunk_bounds(size)}


def ctr_crypt(key, nonce, position, data):
    counter = nonce + struct.pack(">Q", position // 16)
    d = Cipher(algorithms.AES(key), modes.CTR(counter)).encryptor()
    skip = position % 16
    out = d.update(b"\0" * skip + data)
    return out[skip:]


def chunk_mac(key, nonce, plain):
    iv = nonce + nonce
    padded = plain + b"\0" * (-len(plain) % 16)
    if not padded:
        return iv
    e = Cipher(algorithms.AES(key), modes.CBC(iv)).encryptor()
    return (e.update(padded) + e.finalize())[-16:]


def meta_mac(key, nonce, plain):
    mac = bytes(16)
    e = Cipher(algorithms.AES(key), modes.ECB()).encryptor()
    for start, length in chunk_bounds(len(plain)):
        c = chunk_mac(key, nonce, plain[start:start + length])
        mac = e.update(bytes(a ^ b for a, b in zip(mac, c)))
    w = struct.unpack(">4I", mac)
    return struct.pack(">2I", w[0] ^ w[1], w[2] ^ w[3])


def decrypt_attributes(attr_b64, key):
    raw = b64dec(attr_b64)
    d = Cipher(algorithms.AES(key), modes.CBC(bytes(16))).decryptor()
    text = d.update(raw) + d.finalize()
    if not text.startswith(b"MEGA{"):
        return None
    return json.loads(text[4:].rstrip(b"\0").decode("utf-8"))


# --- state ----------------------------------------------------------------

LOCK = threading.RLock()
ACCOUNTS = {}      # lower-case e-mail -> account dict
SESSIONS = {}      # sid -> e-mail
UPLOADS = {}       # upload token -> dict(email, size, data, received)
COMPLETED = {}     # base64url of the completion token -> dict(email, data)
DOWNLOADS = {}     # download token -> (email, handle)
LOG = []           # one entry per API request, retries included
FAULTS = {"fail": [], "drop_chunks": 0, "fail_chunks": [], "delay": [], "raw": [],
          "tokens": [], "http_chunks": []}
DOWNLOAD_LOG = []  # the ranges asked of download addresses
STORAGE_BASE = [""]


def new_handle(n=8):
    return b64enc(secrets.token_bytes(n * 3 // 4))[:n]


def create_account(email, password):
    email = email.lower()
    pkey = password_key(password)
    master = secrets.token_bytes(16)
    key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    nums = key.private_numbers()
    p, q, d = nums.p, nums.q, nums.d
    n = p * q
    u = pow(p, -1, q)
    privk = mpi(p) + mpi(q) + mpi(d) + mpi(u)
    privk += secrets.token_bytes(-len(privk) % 16)
    uh = new_handle(11)
    account = {
        "email": email, "uh": uh, "hash": email_hash(email, pkey), "master": master,
        "k": b64enc(aes_ecb(pkey, master)), "privk": b64enc(aes_ecb(master, privk)),
        "n": n, "e": 65537, "pubk": b64enc(mpi(n) + mpi(65537)), "nodes": [], "files": {},
    }
    ts = int(time.time())
    for t in (2, 3, 4):  # drive root, inbox, rubbish bin
        account["nodes"].append({"h": new_handle(), "p": "", "u": uh, "t": t, "a": "", "k": "",
                                 "ts": ts})
    with LOCK:
        ACCOUNTS[email] = account
    return account


def new_session(account):
    n = account["n"]
    size = (n.bit_length() + 7) // 8
    while True:
        sid = secrets.token_bytes(43)
        if sid[0] != 0:
            break
    # The session id fills the first bytes of a number just below the modulus.
    m = int.from_bytes(sid + secrets.token_bytes(size - 1 - 43), "big")
    c = pow(m, account["e"], n)
    text = b64enc(sid)
    with LOCK:
        SESSIONS[text] = account["email"]
    return text, b64enc(mpi(c))


def find_node(account, handle):
    for node in account["nodes"]:
        if node["h"] == handle:
            return node
    return None


def node_json(node):
    out = {k: node[k] for k in ("h", "p", "u", "t", "a", "k", "ts")}
    if node["t"] == 0:
        out["s"] = node["s"]
    return out


# --- API commands ----------------------------------------------------------


def cmd_us0(cmd, account):
    return {"v": 1} if ACCOUNTS.get(str(cmd.get("user", "")).lower()) else -9


def cmd_us(cmd, account):
    acc = ACCOUNTS.get(str(cmd.get("user", "")))
    if acc is None or cmd.get("uh") != acc["hash"]:
        return -9
    sid, csid = new_session(acc)
    return {"k": acc["k"], "privk": acc["privk"], "csid": csid, "u": acc["uh"]}


def cmd_ug(cmd, account):
    return {"u": account["uh"], "s": 0, "email": account["email"], "name": "Test Account",
            "k": account["k"], "c": 1, "pubk": account["pubk"], "ts": b64enc(b"ts" * 8)}


def cmd_f(cmd, account):
    return {"f": [node_json(n) for n in account["nodes"]], "ok": [], "s": [],
            "u": [{"u": account["uh"], "c": 2, "m": account["email"]}], "sn": new_handle()}


def cmd_p(cmd, account):
    parent = find_node(account, cmd.get("t"))
    if parent is None or parent["t"] == 0:
        return -9
    created = []
    for item in cmd.get("n") or []:
        if not isinstance(item, dict):
            return -2
        t = item.get("t")
        node = {"h": new_handle(), "p": parent["h"], "u": account["uh"], "t": t,
                "a": str(item.get("a", "")), "k": account["uh"] + ":" + str(item.get("k", "")),
                "ts": int(time.time())}
        if t == 0:
            token = item.get("h", "")
            done = COMPLETED.pop(token, None) if token else None
            if done is None and token == "":
                # A file of 0 bytes is completed without any chunk.
                empty = [k for k, up in UPLOADS.items()
                         if up["email"] == account["email"] and up["size"] == 0]
                if empty:
                    UPLOADS.pop(empty[0])
                    done = {"email": account["email"], "data": b""}
            if done is None or done["email"] != account["email"]:
                return -9
            node["s"] = len(done["data"])
            account["files"][node["h"]] = done["data"]
        elif t != 1:
            return -2
        account["nodes"].append(node)
        created.append(node_json(node))
    return {"f": created}


def cmd_d(cmd, account):
    node = find_node(account, cmd.get("n"))
    if node is None or node["t"] != 0 and node["t"] != 1:
        return -9
    doomed = {node["h"]}
    changed = True
    while changed:
        changed = False
        for n in account["nodes"]:
            if n["p"] in doomed and n["h"] not in doomed:
                doomed.add(n["h"])
                changed = True
    account["nodes"] = [n for n in account["nodes"] if n["h"] not in doomed]
    for h in doomed:
        account["files"].pop(h, None)
    return 0


def cmd_g(cmd, account):
    node = find_node(account, cmd.get("n"))
    if node is None or node["t"] != 0:
        return -9
    token = new_handle(20)
    DOWNLOADS[token] = (account["email"], node["h"])
    return {"s": node["s"], "at": node["a"], "msd": 1, "tl": 0,
            "g": STORAGE_BASE[0] + "/dl/" + token}


def cmd_u(cmd, account):
    if "t" in cmd:  # cancel
        url = str(cmd["t"])
        token = url.rsplit("/", 1)[-1]
        if UPLOADS.pop(token, None) is None:
            return -9
        return 0
    size = cmd.get("s")
    if not isinstance(size, int) or size < 0:
        return -2
    token = new_handle(24)
    UPLOADS[token] = {"email": account["email"], "size": size, "data": bytearray(size),
                      "received": set()}
    return {"p": STORAGE_BASE[0] + "/ul/" + token}


COMMANDS = {"us0": cmd_us0, "us": cmd_us, "ug": cmd_ug, "f": cmd_f, "p": cmd_p, "d": cmd_d,
            "g": cmd_g, "u": cmd_u}
NO_SESSION = {"us0", "us"}


def answer_api(query, body, headers=None):
    """The answer body of one API request."""
    params = urllib.parse.parse_qs(query)
    sid = params.get("sid", [""])[0]
    try:
        commands = json.loads(body.decode("utf-8"))
    except (ValueError, UnicodeDecodeError):
        return "-2"
    if not isinstance(commands, list):
        return "-2"
    with LOCK:
        LOG.append({"id": params.get("id", [""])[0], "ak": params.get("ak", [""])[0],
                    "sid": sid != "", "a": [c.get("a") if isinstance(c, dict) else None
                                            for c in commands],
                    "headers": {k: (headers or {}).get(k, "") for k in
                                ("User-Agent", "Content-Type", "Origin", "Referer", "Accept")}})
        if FAULTS["raw"]:
            return FAULTS["raw"].pop(0)
        if FAULTS["fail"]:
            return str(FAULTS["fail"].pop(0))
        account = None
        # A session id that is sent must be valid, whatever the command.
        if sid and sid not in SESSIONS:
            return "-15"
        if any(not isinstance(c, dict) or c.get("a") not in NO_SESSION for c in commands):
            email = SESSIONS.get(sid)
            if email is None:
                return "-15"
            account = ACCOUNTS[email]
        results = []
        for c in commands:
            handler = COMMANDS.get(c.get("a")) if isinstance(c, dict) else None
            results.append(handler(c, account) if handler else -2)
    return json.dumps(results, separators=(",", ":"))


# --- oracle ----------------------------------------------------------------


def oracle(email, handle):
    with LOCK:
        account = ACCOUNTS[email.lower()]
        node = find_node(account, handle)
        if node is None or node["t"] != 0:
            return {"error": "no such file"}
        data = account["files"][handle]
        entry = node["k"].split("/")[0]
        key_b64 = entry.split(":", 1)[1]
    nk = aes_ecb(account["master"], b64dec(key_b64), decrypt=True)
    w = struct.unpack(">8I", nk)
    key = struct.pack(">4I", w[0] ^ w[4], w[1] ^ w[5], w[2] ^ w[6], w[3] ^ w[7])
    nonce = nk[16:24]
    plain = ctr_crypt(key, nonce, 0, bytes(data))
    attributes = decrypt_attributes(node["a"], key)
    return {"name": attributes.get("n") if attributes else None,
            "size": len(plain), "sha256": hashlib.sha256(plain).hexdigest(),
            "mac_ok": meta_mac(key, nonce, plain) == nk[24:32],
            "plaintext_b64": b64enc(plain)}


def make_folder(email, parent, name, ascii_only, handle=None):
    """A folder as another client of the service writes it."""
    account = ACCOUNTS[email.lower()]
    key = secrets.token_bytes(16)
    text = b"MEGA" + json.dumps({"n": name}, ensure_ascii=ascii_only,
                                separators=(",", ":")).encode("utf-8")
    text += b"\0" * (-len(text) % 16)
    e = Cipher(algorithms.AES(key), modes.CBC(bytes(16))).encryptor()
    node = {"h": handle or new_handle(), "p": parent, "u": account["uh"], "t": 1,
            "a": b64enc(e.update(text) + e.finalize()),
            "k": account["uh"] + ":" + b64enc(aes_ecb(account["master"], key)),
            "ts": int(time.time())}
    account["nodes"].append(node)
    return node["h"]


def folder_names(email):
    """handle -> (parent, name) of every folder, names decrypted."""
    with LOCK:
        account = ACCOUNTS[email.lower()]
        nodes = list(account["nodes"])
    out = []
    for n in nodes:
        name = None
        if n["k"]:
            nk = aes_ecb(account["master"], b64dec(n["k"].split(":", 1)[1]), decrypt=True)
            if len(nk) == 32:
                w = struct.unpack(">8I", nk)
                nk = struct.pack(">4I", w[0] ^ w[4], w[1] ^ w[5], w[2] ^ w[6], w[3] ^ w[7])
            try:
                attributes = decrypt_attributes(n["a"], nk)
                name = attributes.get("n") if attributes else None
            except ValueError:
                name = None
        out.append({"h": n["h"], "p": n["p"], "t": n["t"], "name": name})
    return out


# --- HTTP ------------------------------------------------------------------


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, status, body, content_type="text/plain"):
        if isinstance(body, str):
            body = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""


class ApiHandler(Handler):
    def do_POST(self):
        path, _, query = self.path.partition("?")
        if path != "/cs":
            self.send(404, "")
            return
        body = self.body()
        with LOCK:
            delay = FAULTS["delay"].pop(0) if FAULTS["delay"] else 0
        if delay:
            time.sleep(delay / 1000.0)
        self.send(200, answer_api(query, body, self.headers), "application/json")


class StorageHandler(Handler):
    def do_GET(self):
        if self.path.startswith("/dl/"):
            self.download()
        else:
            self.send(404, "")

    def do_POST(self):
        if self.path.startswith("/ul/"):
            self.upload()
        elif self.path.startswith("/dl/"):
            self.body()
            self.download()
        elif self.path.startswith("/_emu/"):
            self.control()
        else:
            self.send(404, "")

    def upload(self):
        parts = self.path.split("/")
        length = int(self.headers.get("Content-Length") or 0)
        with LOCK:
            drop = FAULTS["drop_chunks"] > 0
            if drop:
                FAULTS["drop_chunks"] -= 1
            refusal = FAULTS["fail_chunks"].pop(0) if not drop and FAULTS["fail_chunks"] else None
            http = (FAULTS["http_chunks"].pop(0)
                    if not drop and refusal is None and FAULTS["http_chunks"] else None)
        if http is not None:
            # An overloaded server: the chunk arrives and an HTTP error comes back.
            self.rfile.read(length)
            self.send(http, "Internal Server Error")
            return
        if refusal is not None:
            # The whole chunk arrives and is refused with the service's code.
            self.rfile.read(length)
            self.send(200, str(refusal))
            return
        if drop:
            # Read part of the chunk, then break the connection.
            self.rfile.read(min(length, 4096) // 2)
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            return
        data = self.rfile.read(length)
        if len(parts) != 4 or not parts[3].isdigit():
            self.send(400, "-2")
            return
        token, offset = parts[2], int(parts[3])
        with LOCK:
            up = UPLOADS.get(token)
            if up is None:
                self.send(404, "-9")
                return
            bounds = dict(chunk_bounds(up["size"]))
            if offset not in bounds or bounds[offset] != len(data):
                self.send(400, "-7")
                return
            up["data"][offset:offset + len(data)] = data
            up["received"].add(offset)
            answer = b""
            if up["received"] == set(bounds):
                # The service answers raw token bytes; the completion command
                # carries them base64url-encoded, so only that form is known.
                answer = FAULTS["tokens"].pop(0) if FAULTS["tokens"] else secrets.token_bytes(36)
                COMPLETED[b64enc(answer)] = {"email": up["email"], "data": bytes(up["data"])}
                del UPLOADS[token]
        self.send(200, answer, "application/octet-stream")

    def download(self):
        parts = self.path.split("/")
        with LOCK:
            target = DOWNLOADS.get(parts[2]) if len(parts) >= 3 else None
            data = None
            if target is not None:
                account = ACCOUNTS[target[0]]
                data = account["files"].get(target[1])
        if data is None:
            self.send(404, "-9")
            return
        with LOCK:
            DOWNLOAD_LOG.append(parts[3] if len(parts) == 4 else "")
        if len(parts) == 4 and "-" in parts[3]:
            start, end = (int(x) for x in parts[3].split("-", 1))
            if start > end or end >= len(data):
                self.send(416, "")
                return
            self.send(200, data[start:end + 1], "application/octet-stream")
        else:
            self.send(200, data, "application/octet-stream")

    def control(self):
        what = self.path[len("/_emu/"):]
        try:
            args = json.loads(self.body() or b"{}")
        except ValueError:
            self.send(400, "{}")
            return
        result = {}
        with LOCK:
            if what == "account":
                acc = create_account(args["email"], args["password"])
                result = {"user_handle": acc["uh"], "root": acc["nodes"][0]["h"]}
            elif what == "fail":
                FAULTS["fail"] += [args.get("code", -3)] * args.get("count", 1)
            elif what == "raw":
                FAULTS["raw"] += [args["body"] * args.get("repeat", 1)] * args.get("count", 1)
            elif what == "delay":
                FAULTS["delay"] += [args.get("ms", 1000)] * args.get("count", 1)
            elif what == "drop_chunks":
                FAULTS["drop_chunks"] = args.get("count", 1)
            elif what == "tokens":
                FAULTS["tokens"] += [bytes.fromhex(h) for h in args.get("hex", [])]
            elif what == "fail_chunks":
                FAULTS["fail_chunks"] += [args.get("code", -4)] * args.get("count", 1)
            elif what == "http_chunks":
                FAULTS["http_chunks"] = [args.get("status", 500)] * args.get("count", 1)
            elif what == "download_log":
                result = {"ranges": list(DOWNLOAD_LOG)}
            elif what == "expire":
                email = args["email"].lower()
                for sid in [s for s, e in SESSIONS.items() if e == email]:
                    del SESSIONS[sid]
            elif what == "log":
                result = {"requests": list(LOG)}
            elif what == "clear_log":
                LOG.clear()
                DOWNLOAD_LOG.clear()
            elif what == "oracle":
                result = oracle(args["email"], args["handle"])
            elif what == "folders":
                result = {"nodes": folder_names(args["email"])}
            elif what == "add_raw_node":
                # A node as another client might have made it, stored as given.
                acc = ACCOUNTS[args["email"].lower()]
                acc["nodes"].append(dict(args["node"]))
            elif what == "make_folder":
                result = {"h": make_folder(args["email"], args["parent"], args["name"],
                                           bool(args.get("ascii")), args.get("handle"))}
            elif what == "uploads":
                result = {"pending": len(UPLOADS)}
            else:
                self.send(404, "{}")
                return
        self.send(200, json.dumps(result), "application/json")


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        # Clients that time out or drop connections are part of the tests.
        if not isinstance(sys.exc_info()[1], (OSError, ssl.SSLError)):
            super().handle_error(request, client_address)


class TlsServer(Server):
    context = None

    def finish_request(self, request, client_address):
        # The handshake runs in the connection's own thread, so a silent
        # client never holds up the others.
        request.settimeout(60)
        tls = self.context.wrap_socket(request, server_side=True)
        super().finish_request(tls, client_address)


def make_certificate(folder):
    key, cert = os.path.join(folder, "key.pem"), os.path.join(folder, "cert.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out", cert,
                    "-days", "2", "-subj", "/CN=localhost",
                    "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return key, cert


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--workdir", required=True)
    parser.add_argument("--lifetime", type=float, default=900)
    parser.add_argument("--watch-stdin", action="store_true")
    args = parser.parse_args()

    os.makedirs(args.workdir, exist_ok=True)
    key, cert = make_certificate(args.workdir)
    api = TlsServer(("127.0.0.1", 0), ApiHandler)
    api.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    api.context.load_cert_chain(cert, key)
    storage = Server(("127.0.0.1", 0), StorageHandler)
    STORAGE_BASE[0] = "http://127.0.0.1:%d" % storage.server_address[1]

    stop = threading.Event()
    for server in (api, storage):
        threading.Thread(target=server.serve_forever, daemon=True).start()
    signal.signal(signal.SIGTERM, lambda *a: stop.set())
    signal.signal(signal.SIGINT, lambda *a: stop.set())
    if args.watch_stdin:
        def watch():
            while sys.stdin.buffer.read(4096):
                pass
            stop.set()
        threading.Thread(target=watch, daemon=True).start()

    print(json.dumps({"api": "https://127.0.0.1:%d/" % api.server_address[1],
                      "storage": STORAGE_BASE[0], "ca_file": cert}), flush=True)
    stop.wait(args.lifetime)
    api.shutdown()
    storage.shutdown()


if __name__ == "__main__":
    main()
