#!/usr/bin/env python3
"""Prints how Python's standard mail parser reads a stored message: its content type, the
length of its longest line, the defects found in it and in its To header, each To mailbox
("display name|address") and the body."""
import sys
from email import policy
from email.parser import BytesParser

with open(sys.argv[1], "rb") as f:
    raw = f.read()
message = BytesParser(policy=policy.default).parsebytes(raw)
to = message["To"]
print("type:", message.get_content_type())
print("longest line:", max(len(line) for line in raw.split(b"\r\n")))
print("defects:", len(message.defects) + len(to.defects))
for address in to.addresses:
    print(f"to: {address.display_name}|{address.addr_spec}")
print("body:", message.get_content().rstrip())
