#!/usr/bin/env python3
"""SMTP simulator for the tests: a small ESMTP server on loopback.

    smtp_server.py --cert C --key K --port 0 --ready-file F --mail-dir DIR [options]

Every accepted message is stored in DIR as msg-NNNN.eml: first the envelope as
"X-Sim-..." lines (From, each recipient, TLS yes/no, the authenticated user), then the DATA
exactly as it came over the wire (dot-stuffing kept, the final "." line removed). Every
session also leaves DIR/session-NNNN.log with each line received ("C: ...") and sent
("S: ..."). Credentials are those given by --user/--password.

Options for refusals and oddities on demand:
    --no-starttls            do not offer STARTTLS
    --tls-on-connect         TLS from the start (as on port 465)
    --require-tls            refuse AUTH and MAIL before STARTTLS
    --auth-mechanisms LIST   mechanisms offered, e.g. "LOGIN" or "" (default "PLAIN LOGIN")
    --auth-equals            offer them in an "AUTH=..." line instead of "AUTH ..."
    --refuse-auth            answer every authentication with 535
    --refuse-rcpt [ADDR]     answer RCPT with 550 (for ADDR only when given)
    --refuse-data            answer the end of DATA with 554
    --no-ehlo                answer EHLO with 502 (HELO still works)
    --greeting-code N        the code of the greeting (default 220; 554 refuses at once)
    --split-replies          send every reply in small pieces with pauses between them
    --close-after CMD        close the connection without answer when CMD arrives
    --reset-after CMD        reset the connection (TCP RST) when CMD arrives
    --silent-after CMD       stop answering when CMD arrives ("GREETING": right after the
                             greeting), holding the connection open
    --silent-handshake       never answer the TLS handshake (on connect or after STARTTLS)

EHLO and HELO need a fully qualified domain name or an address literal ("[127.0.0.1]",
"[IPv6:::1]"), as strict servers demand; a bare host name gets 501.
"""
import argparse
import base64
import ipaddress
import os
import re
import socket
import socketserver
import ssl
import struct
import sys
import threading
import time


def parse_args():
    p = argparse.ArgumentParser(description="SMTP simulator")
    p.add_argument("--cert", required=True)
    p.add_argument("--key", required=True)
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--ready-file")
    p.add_argument("--mail-dir", required=True)
    p.add_argument("--user", default="tester")
    p.add_argument("--password", default="secret")
    p.add_argument("--no-starttls", action="store_true")
    p.add_argument("--tls-on-connect", action="store_true")
    p.add_argument("--require-tls", action="store_true")
    p.add_argument("--auth-mechanisms", default="PLAIN LOGIN")
    p.add_argument("--auth-equals", action="store_true")
    p.add_argument("--refuse-auth", action="store_true")
    p.add_argument("--refuse-rcpt", nargs="?", const="*", default=None)
    p.add_argument("--refuse-data", action="store_true")
    p.add_argument("--no-ehlo", action="store_true")
    p.add_argument("--greeting-code", type=int, default=220)
    p.add_argument("--split-replies", action="store_true")
    p.add_argument("--close-after", default=None)
    p.add_argument("--reset-after", default=None)
    p.add_argument("--silent-after", default=None)
    p.add_argument("--silent-handshake", action="store_true")
    return p.parse_args()


ARGS = None
# RFC 5321 paths: <local@domain> (a dot-atom or quoted local part), for RCPT also <postmaster>;
# MAIL may carry the null path <> of a bounce. SMTP parameters after the path are allowed.
MAILBOX = r'(?:[A-Za-z0-9!#$%&\'*+/=?^_`{|}~.-]+|"(?:[^"\\\r\n]|\\.)*")@(?:[A-Za-z0-9.-]+|\[[^\]\s]+\])'
FORWARD_PATH = re.compile(r'<(?:' + MAILBOX + r'|postmaster)>(?: .*)?', re.IGNORECASE)
REVERSE_PATH = re.compile(r'<(' + MAILBOX + r')?>(?: .*)?')


def reverse_path(argument):
    """The sender of "FROM:<path>", or None when it is not a valid path."""
    if ":" not in argument or argument.split(":", 1)[0].strip().upper() != "FROM":
        return None
    path = argument.split(":", 1)[1].strip()
    return path if REVERSE_PATH.fullmatch(path) else None
COUNTER_LOCK = threading.Lock()
COUNTERS = {"session": 0, "msg": 0}


def next_number(kind):
    with COUNTER_LOCK:
        COUNTERS[kind] += 1
        return COUNTERS[kind]


def write_atomic(path, data):
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


class CloseSession(Exception):
    pass


DOMAIN = re.compile(r"^(?=.{1,253}$)([A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?\.)+"
                    r"[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?\.?$")


def valid_helo_name(name):
    """A fully qualified domain name or an address literal (RFC 5321 4.1.3)."""
    if name.startswith("[") and name.endswith("]"):
        inner = name[1:-1]
        try:
            if inner.upper().startswith("IPV6:"):
                ipaddress.IPv6Address(inner[5:])
            else:
                ipaddress.IPv4Address(inner)
            return True
        except ValueError:
            return False
    return bool(DOMAIN.match(name))


class Session:
    def __init__(self, sock, context):
        self.sock = sock
        self.context = context
        self.tls = False
        self.buffer = b""
        self.log = []
        self.helo = None
        self.user = None
        self.mail_from = None
        self.rcpt = []
        self.number = next_number("session")

    # --- transport ---------------------------------------------------------------------
    def go_silent(self):
        """Answer nothing more; hold the connection until the client gives up."""
        self.log.append("S: (silent)")
        self.sock.settimeout(60)
        try:
            while self.sock.recv(65536):
                pass
        except OSError:
            pass
        raise CloseSession()

    def reset(self):
        self.log.append("S: (reset)")
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        raise CloseSession()

    def start_tls(self):
        if ARGS.silent_handshake:
            self.go_silent()
        self.sock = self.context.wrap_socket(self.sock, server_side=True)
        self.tls = True
        self.buffer = b""

    def send(self, text):
        self.log.append("S: " + text.rstrip("\r\n").replace("\r\n", "\nS: "))
        data = text.encode("utf-8")
        if ARGS.split_replies and len(data) > 4:
            # pieces that split lines in the middle, each its own read on the client side
            step = max(3, len(data) // 3)
            for i in range(0, len(data), step):
                self.sock.sendall(data[i:i + step])
                time.sleep(0.05)
        else:
            self.sock.sendall(data)

    def reply(self, code, *lines):
        lines = lines or ("OK",)
        text = "".join(f"{code}-{l}\r\n" for l in lines[:-1]) + f"{code} {lines[-1]}\r\n"
        self.send(text)

    def read_line(self):
        while b"\n" not in self.buffer:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise CloseSession()
            self.buffer += chunk
            if len(self.buffer) > 1 << 20:
                raise CloseSession()
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.rstrip(b"\r").decode("utf-8", "replace")

    def read_data(self):
        """The DATA lines up to the "." line, as sent (dot-stuffing kept)."""
        raw = b""
        while True:
            while b"\r\n" not in self.buffer:
                chunk = self.sock.recv(65536)
                if not chunk:
                    raise CloseSession()
                self.buffer += chunk
            line, self.buffer = self.buffer.split(b"\r\n", 1)
            if line == b".":
                return raw
            raw += line + b"\r\n"

    # --- dialogue ------------------------------------------------------------------------
    def capabilities(self):
        caps = [f"sim.test greets {self.helo}", "8BITMIME", "SIZE 10485760"]
        if not self.tls and not ARGS.no_starttls:
            caps.append("STARTTLS")
        if ARGS.auth_mechanisms.strip():
            sep = "=" if ARGS.auth_equals else " "
            caps.append("AUTH" + sep + ARGS.auth_mechanisms.strip())
        return caps

    def check_credentials(self, user, password):
        if ARGS.refuse_auth or user != ARGS.user or password != ARGS.password:
            self.reply(535, "5.7.8 Authentication credentials invalid")
            return
        self.user = user
        self.reply(235, "2.7.0 Authentication successful")

    def auth(self, argument):
        if ARGS.require_tls and not self.tls:
            self.reply(530, "5.7.0 Must issue a STARTTLS command first")
            return
        parts = argument.split()
        mech = parts[0].upper() if parts else ""
        offered = ARGS.auth_mechanisms.upper().split()
        if mech not in offered:
            self.reply(504, "5.5.4 Unrecognized authentication type")
            return
        try:
            if mech == "PLAIN":
                if len(parts) > 1:
                    blob = parts[1]
                else:
                    self.reply(334, "")
                    blob = self.log_line(self.read_line())
                fields = base64.b64decode(blob, validate=True).split(b"\0")
                if len(fields) != 3:
                    self.reply(501, "5.5.2 Malformed PLAIN response")
                    return
                self.check_credentials(fields[1].decode(), fields[2].decode())
            elif mech == "LOGIN":
                self.reply(334, base64.b64encode(b"Username:").decode())
                user = base64.b64decode(self.log_line(self.read_line()), validate=True).decode()
                self.reply(334, base64.b64encode(b"Password:").decode())
                password = base64.b64decode(self.log_line(self.read_line()), validate=True).decode()
                self.check_credentials(user, password)
            else:
                self.reply(504, "5.5.4 Unrecognized authentication type")
        except (ValueError, UnicodeDecodeError):
            self.reply(501, "5.5.2 Cannot decode response")

    def log_line(self, line):
        self.log.append("C: " + line)
        return line

    def store_message(self, data):
        number = next_number("msg")
        head = [f"X-Sim-Mail-From: {self.mail_from}"]
        head += [f"X-Sim-Rcpt-To: {r}" for r in self.rcpt]
        head.append("X-Sim-TLS: " + ("yes" if self.tls else "no"))
        head.append("X-Sim-Auth: " + (self.user or ""))
        head.append("X-Sim-Helo: " + (self.helo or ""))
        text = ("\r\n".join(head) + "\r\n").encode("utf-8") + data
        write_atomic(os.path.join(ARGS.mail_dir, f"msg-{number:04d}.eml"), text)

    def run(self):
        if ARGS.tls_on_connect:
            self.start_tls()
        if ARGS.greeting_code != 220:
            self.reply(ARGS.greeting_code, "sim.test Service not available")
            return
        self.reply(220, "sim.test ESMTP simulator ready")
        if ARGS.silent_after and ARGS.silent_after.upper() == "GREETING":
            self.go_silent()
        while True:
            line = self.log_line(self.read_line())
            verb, _, argument = line.partition(" ")
            verb = verb.upper()
            if ARGS.close_after and verb == ARGS.close_after.upper():
                return
            if ARGS.reset_after and verb == ARGS.reset_after.upper():
                self.reset()
            if ARGS.silent_after and verb == ARGS.silent_after.upper():
                self.go_silent()
            if verb in ("EHLO", "HELO") and not valid_helo_name(argument.strip()):
                self.reply(501, "5.5.2 Syntax: " + verb + " needs a domain or address literal")
                continue
            if verb == "EHLO":
                if ARGS.no_ehlo:
                    self.reply(502, "5.5.2 Command not recognized")
                    continue
                self.helo = argument
                self.reply(250, *self.capabilities())
            elif verb == "HELO":
                self.helo = argument
                self.reply(250, "sim.test")
            elif verb == "STARTTLS":
                if self.tls or ARGS.no_starttls:
                    self.reply(502, "5.5.1 STARTTLS not available")
                    continue
                self.reply(220, "2.0.0 Ready to start TLS")
                self.start_tls()
                self.helo = None
                self.user = None
            elif verb == "AUTH":
                self.auth(argument)
            elif verb == "MAIL":
                if ARGS.require_tls and not self.tls:
                    self.reply(530, "5.7.0 Must issue a STARTTLS command first")
                    continue
                path = reverse_path(argument)
                if path is None:
                    self.reply(501, "5.1.7 Bad sender address syntax")
                    continue
                self.mail_from = path
                self.rcpt = []
                self.reply(250, "2.1.0 Sender OK")
            elif verb == "RCPT":
                address = argument.split(":", 1)[1].strip() if ":" in argument else ""
                if self.mail_from is None:
                    self.reply(503, "5.5.1 Need MAIL before RCPT")
                elif not FORWARD_PATH.fullmatch(address):
                    self.reply(501, "5.1.3 Bad recipient address syntax")
                elif ARGS.refuse_rcpt in ("*", address, address.strip("<>")):
                    self.reply(550, f"5.1.1 {address} Recipient refused")
                else:
                    self.rcpt.append(address)
                    self.reply(250, "2.1.5 Recipient OK")
            elif verb == "DATA":
                if not self.rcpt:
                    self.reply(503, "5.5.1 Need RCPT before DATA")
                    continue
                self.reply(354, "End data with <CR><LF>.<CR><LF>")
                data = self.read_data()
                if ARGS.refuse_data:
                    self.reply(554, "5.6.0 Message refused")
                elif any(len(l) > 998 for l in data.split(b"\r\n")):
                    # RFC 5322 2.1.1: no line of a message exceeds 998 characters.
                    self.reply(554, "5.6.0 Message has a line longer than 998 characters")
                else:
                    self.store_message(data)
                    self.reply(250, "2.0.0 Message accepted")
                self.mail_from = None
                self.rcpt = []
            elif verb == "RSET":
                self.mail_from = None
                self.rcpt = []
                self.reply(250, "2.0.0 OK")
            elif verb == "NOOP":
                self.reply(250, "2.0.0 OK")
            elif verb == "QUIT":
                self.reply(221, "2.0.0 Bye")
                return
            else:
                self.reply(500, "5.5.2 Command unrecognized")

    def save_log(self):
        path = os.path.join(ARGS.mail_dir, f"session-{self.number:04d}.log")
        write_atomic(path, ("\n".join(self.log) + "\n").encode("utf-8"))


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        self.request.settimeout(30)
        session = Session(self.request, self.server.tls_context)
        try:
            session.run()
        except (CloseSession, ConnectionError, ssl.SSLError, socket.timeout, OSError):
            pass
        finally:
            session.save_log()
            try:
                session.sock.close()
            except OSError:
                pass


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    global ARGS
    ARGS = parse_args()
    os.makedirs(ARGS.mail_dir, exist_ok=True)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(ARGS.cert, ARGS.key)
    server = Server(("127.0.0.1", ARGS.port), Handler)
    server.tls_context = context
    port = server.server_address[1]
    if ARGS.ready_file:
        write_atomic(ARGS.ready_file, str(port).encode())
    print(f"SMTP simulator listening on 127.0.0.1:{port}", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
