"""The SMTP server of the mail tests: aiosmtpd on 127.0.0.1, on a free port it
prints as its first line, with a handler that stores every message it accepts as
N.eml (the data as received) and N.json (the envelope). It serves until its
standard input closes, so it never outlives the test that started it.

Addresses steer it, so one server plays every part:
  a recipient beginning "refuse"   is refused with 550;
  a sender beginning "refusemsg"   has its message refused with 554;
  a sender beginning "drop"        has the connection closed instead of an answer;
  a recipient beginning "stall"    makes the server stop reading soon after.
With --tls CERT KEY it offers STARTTLS, requires it, and takes AUTH PLAIN and
LOGIN (only LOGIN with --login-only) for the user and password given with --user
and --password.
"""
import argparse
import asyncio
import json
import os
import ssl
import sys
import threading

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class StoringHandler:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.startswith("refuse"):
            return "550 5.1.1 No such user here"
        if address.startswith("stall"):
            asyncio.get_running_loop().call_later(0.3, server.transport.pause_reading)
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if envelope.mail_from.startswith("refusemsg"):
            return "554 5.6.0 Message refused"
        if envelope.mail_from.startswith("drop"):
            server.transport.close()
            return "250 never heard"
        self.count += 1
        base = os.path.join(self.folder, str(self.count))
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content)
        info = {"mail_from": envelope.mail_from, "rcpt_tos": envelope.rcpt_tos,
                "authenticated": bool(session.authenticated),
                "encrypted": session.ssl is not None}
        with open(base + ".tmp", "w") as f:
            json.dump(info, f)
        os.replace(base + ".tmp", base + ".json")  # the test waits for this name
        return "250 Message accepted for delivery"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    parser.add_argument("--user", default="")
    parser.add_argument("--password", default="")
    parser.add_argument("--login-only", action="store_true", help="offer AUTH LOGIN but not PLAIN")
    args = parser.parse_args()

    context = None
    if args.tls:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.tls[0], args.tls[1])

    def authenticate(server, session, envelope, mechanism, data):
        ok = (isinstance(data, LoginPassword) and data.login.decode() == args.user
              and data.password.decode() == args.password)
        return AuthResult(success=ok, handled=False)

    handler = StoringHandler(args.folder)

    def factory():
        if context:
            return SMTP(handler, hostname="mail.test", tls_context=context, require_starttls=True,
                        authenticator=authenticate,
                        auth_exclude_mechanism=["PLAIN"] if args.login_only else None)
        return SMTP(handler, hostname="mail.test")

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    server = loop.run_until_complete(loop.create_server(factory, host="127.0.0.1", port=0))
    print(server.sockets[0].getsockname()[1], flush=True)

    def watch_stdin():
        sys.stdin.read()
        loop.call_soon_threadsafe(loop.stop)

    threading.Thread(target=watch_stdin, daemon=True).start()
    loop.run_forever()


if __name__ == "__main__":
    main()
