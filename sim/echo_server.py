#!/usr/bin/env python3
"""The smallest simulator: answers every POST with the body it received. Used to test the
shared simulator machinery and the HTTPS transport's fault handling."""
import simbase


class EchoHandler(simbase.SimHandler):
    def handle_post(self, path, body, fault):
        return 200, self.headers.get("Content-Type", "text/plain"), body


if __name__ == "__main__":
    simbase.serve(simbase.parse_args(__doc__), EchoHandler)
