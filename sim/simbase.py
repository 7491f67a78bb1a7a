"""What every HTTPS simulator shares: arguments, TLS, the ready file, recorded requests and
faults chosen by the tests.

Control endpoints (JSON over the same HTTPS port):
    POST /_control/fault     {"kind": K, "count": 1, "seconds": 0, "skip": 0}   queue a fault
                             for the next requests (after "skip" requests that pass); K is one of
                               drop        close the connection after half of the answer
                               delay       sleep "seconds" before answering normally
                               http500     answer HTTP 500 with a short text
                               big         answer 100 MB of XML-looking filler
                               badutf8     answer a body with invalid UTF-8
                               wrongtype   answer with Content-Type: image/png
                               simulator-specific kinds are handled by the simulator itself
    GET  /_control/received  the requests received so far (method, path, headers, body)
    GET  /_control/connections  {"open", "peak"}: client connections open now and the most
                             open at once since the last reset
    POST /_control/reset     forget received requests and queued faults; the simulator may
                             also restore its data
    POST /_control/<other>   passed to the simulator's control() method
"""
import argparse
import json
import os
import ssl
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def parse_args(description, extra=None):
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--cert", required=True, help="server certificate (PEM)")
    parser.add_argument("--key", required=True, help="server private key (PEM)")
    parser.add_argument("--port", type=int, default=0, help="0 picks a free port")
    parser.add_argument("--ready-file", help="written with the port once listening")
    parser.add_argument("--data", help="the simulator's data file")
    if extra:
        extra(parser)
    return parser.parse_args()


class SimState:
    def __init__(self):
        self.lock = threading.RLock()
        self.received = []
        self.faults = []
        self.open_connections = 0
        self.peak_connections = 0

    def record(self, entry):
        with self.lock:
            self.received.append(entry)

    def take_fault(self):
        with self.lock:
            if not self.faults:
                return None
            fault = self.faults[0]
            if fault.get("skip", 0) > 0:  # let this many requests pass untouched first
                fault["skip"] -= 1
                return None
            fault["count"] = fault.get("count", 1) - 1
            if fault["count"] <= 0:
                self.faults.pop(0)
            return dict(fault)


class SimHandler(BaseHTTPRequestHandler):
    """Subclasses implement handle_post(path, body, fault) -> (status, content_type, body_bytes),
    or None when they answered themselves, and
    may override control(name, payload) -> dict and reset()."""

    protocol_version = "HTTP/1.1"
    sim_state = None  # set by serve()

    def log_message(self, fmt, *args):  # keep test output quiet
        pass

    def setup(self):
        super().setup()
        with self.sim_state.lock:
            self.sim_state.open_connections += 1
            self.sim_state.peak_connections = max(self.sim_state.peak_connections,
                                                  self.sim_state.open_connections)

    def finish(self):
        try:
            super().finish()
        finally:
            with self.sim_state.lock:
                self.sim_state.open_connections -= 1

    def do_GET(self):
        if self.path == "/_control/received":
            with self.sim_state.lock:
                self.send_json(200, self.sim_state.received)
            return
        if self.path == "/_control/connections":
            with self.sim_state.lock:  # this control connection is not counted
                self.send_json(200, {"open": self.sim_state.open_connections - 1,
                                     "peak": self.sim_state.peak_connections})
            return
        self.send_answer(404, "text/plain", b"not found")

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        if self.path.startswith("/_control/"):
            self.handle_control(self.path[len("/_control/"):], body)
            return
        self.sim_state.record({
            "method": "POST", "path": self.path,
            "headers": {k: v for k, v in self.headers.items()},
            "body": body.decode("utf-8", "replace"),
        })
        fault = self.sim_state.take_fault()
        if fault and self.apply_fault(fault):
            return
        result = self.handle_post(self.path, body, fault)
        if result is None:  # the simulator answered (or dropped the connection) itself
            return
        status, content_type, answer = result
        self.send_answer(status, content_type, answer)

    def handle_control(self, name, body):
        payload = json.loads(body.decode("utf-8") or "{}") if body else {}
        if name == "fault":
            with self.sim_state.lock:
                self.sim_state.faults.append(payload)
            self.send_json(200, {"ok": True})
        elif name == "reset":
            with self.sim_state.lock:
                self.sim_state.received.clear()
                self.sim_state.faults.clear()
                self.sim_state.peak_connections = self.sim_state.open_connections - 1
            self.reset()
            self.send_json(200, {"ok": True})
        else:
            result = self.control(name, payload)
            if result is None:
                self.send_json(404, {"error": "unknown control " + name})
            else:
                self.send_json(200, result)

    def apply_fault(self, fault):
        """Generic transport faults; returns True when the fault produced the answer."""
        kind = fault.get("kind")
        if kind == "delay":
            time.sleep(float(fault.get("seconds", 5)))
            return False
        if kind == "http500":
            self.send_answer(500, "text/plain", b"Internal Server Error")
            return True
        if kind == "drop":
            self.send_response(200)
            self.send_header("Content-Type", "text/xml")
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"<?xml version=\"1.0\"?><methodResponse><params>")
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(2) if hasattr(self.connection, "shutdown") else None
            return True
        if kind == "big":
            size = int(fault.get("bytes", 100 * 1024 * 1024))
            self.send_response(200)
            self.send_header("Content-Type", "text/xml")
            self.send_header("Content-Length", str(size))
            self.end_headers()
            chunk = b"<a>" + b"x" * 65530 + b"</a>"[:3]
            sent = 0
            try:
                while sent < size:
                    part = chunk[: min(len(chunk), size - sent)]
                    self.wfile.write(part)
                    sent += len(part)
            except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
                pass
            self.close_connection = True
            return True
        if kind == "badutf8":
            self.send_answer(200, "text/xml; charset=utf-8",
                             b"<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\xff\xfe\xc3</a>")
            return True
        if kind == "wrongtype":
            self.send_answer(200, "image/png", b"\x89PNG\r\n\x1a\n not xml")
            return True
        return False

    def handle_post(self, path, body, fault):
        raise NotImplementedError

    def control(self, name, payload):
        return None

    def reset(self):
        pass

    def send_json(self, status, value):
        self.send_answer(status, "application/json", json.dumps(value).encode("utf-8"))

    def send_answer(self, status, content_type, body):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try:
            self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            pass


def serve(args, handler_class):
    """Listens on 127.0.0.1 with TLS and serves until killed."""
    handler_class.sim_state = handler_class.sim_state or SimState()
    server = ThreadingHTTPServer(("127.0.0.1", args.port), handler_class)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    port = server.server_address[1]
    if args.ready_file:
        tmp = args.ready_file + ".tmp"
        with open(tmp, "w") as f:
            f.write(str(port))
        os.replace(tmp, args.ready_file)
    print(f"listening on https://127.0.0.1:{port}", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
