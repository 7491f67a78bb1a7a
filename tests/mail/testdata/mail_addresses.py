#!/usr/bin/env python3
"""Prints the To addresses of a stored message as Python's standard mail parser reads them:
one "display name|address" line each."""
import sys
from email import policy
from email.parser import BytesParser

with open(sys.argv[1], "rb") as f:
    message = BytesParser(policy=policy.default).parse(f)
for address in message["To"].addresses:
    print(f"{address.display_name}|{address.addr_spec}")
