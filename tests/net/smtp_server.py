#!/usr/bin/env python3
"""A real SMTP server (aiosmtpd) on 127.0.0.1 for the sender's tests.

Usage: smtp_server.py RECORD_FILE MODE. Prints its port on the first line.
Each accepted mail is appended to RECORD_FILE as one JSON line with the HELO
name, the envelope and the raw message. MODE: "accept" takes every mail,
"refuse-rcpt" refuses every recipient, "drop" closes the connection when
MAIL FROM arrives.
"""
import asyncio
import json
import sys

from aiosmtpd.smtp import SMTP


class Handler:
    def __init__(self, record, mode):
        self.record = record
        self.mode = mode

    async def handle_MAIL(self, server, session, envelope, address, options):
        if self.mode == "drop":
            server.transport.close()
            return "421 closing"
        envelope.mail_from = address
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, options):
        if self.mode == "refuse-rcpt":
            return "550 5.1.1 mailbox unavailable"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        with open(self.record, "a", encoding="utf-8") as f:
            f.write(json.dumps({
                "helo": session.host_name,
                "from": envelope.mail_from,
                "rcpt": envelope.rcpt_tos,
                "content": envelope.original_content.decode("utf-8", "replace"),
            }) + "\n")
        return "250 accepted"


async def main():
    handler = Handler(sys.argv[1], sys.argv[2])
    loop = asyncio.get_running_loop()
    server = await loop.create_server(lambda: SMTP(handler, decode_data=False), "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    await server.serve_forever()


asyncio.run(main())
