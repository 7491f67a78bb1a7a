#!/usr/bin/env python3
"""Makes the throw-away certificate authority the tests and the demo use.

    python3 sim/testca.py OUTDIR

writes ca.pem/ca.key, server.pem/server.key (for localhost and 127.0.0.1, signed by the CA)
and wronghost.pem/wronghost.key (signed by the CA, but for another host name). Files that
exist already are kept, so the script may run again; a lock file serialises parallel runs.
"""
import fcntl
import os
import subprocess
import sys


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.PIPE)


def make_leaf(out, name, san):
    key, csr, pem = (os.path.join(out, name + ext) for ext in (".key", ".csr", ".pem"))
    if os.path.exists(pem):
        return
    ext_file = os.path.join(out, name + ".ext")
    with open(ext_file, "w") as f:
        f.write("basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
                "extendedKeyUsage=serverAuth\nsubjectAltName=" + san + "\n")
    openssl("req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr,
            "-subj", "/CN=" + name)
    openssl("x509", "-req", "-in", csr, "-CA", os.path.join(out, "ca.pem"), "-CAkey",
            os.path.join(out, "ca.key"), "-CAcreateserial", "-days", "3650", "-sha256",
            "-extfile", ext_file, "-out", pem + ".tmp")
    os.replace(pem + ".tmp", pem)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "test-ca"
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, ".lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        ca = os.path.join(out, "ca.pem")
        if not os.path.exists(ca):
            openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "3650",
                    "-keyout", os.path.join(out, "ca.key"), "-out", ca + ".tmp",
                    "-subj", "/CN=Velmora test CA",
                    "-addext", "basicConstraints=critical,CA:TRUE",
                    "-addext", "keyUsage=critical,keyCertSign,cRLSign")
            os.replace(ca + ".tmp", ca)
        make_leaf(out, "server", "DNS:localhost,IP:127.0.0.1")
        make_leaf(out, "wronghost", "DNS:wrong.invalid")
    print(out)


if __name__ == "__main__":
    main()
