#!/usr/bin/python3
"""A loopback FTP server for the FTP target's tests.

Serves one user with a password and a home folder on 127.0.0.1. With port 0
a free port is chosen. Once listening it prints "READY <port>" on standard
output and flushes, so the test knows where to connect. It stops on SIGTERM,
or by itself after --lifetime seconds, so that a crashed test leaves no
server behind.
"""
import argparse
import os
import signal
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--home", required=True)
    parser.add_argument("--lifetime", type=float, default=600.0)
    parser.add_argument("--no-mlsd", action="store_true",
                        help="answer MLSD as an unknown command (LIST only)")
    parser.add_argument("--no-active", action="store_true",
                        help="refuse PORT and EPRT (passive transfers only)")
    parser.add_argument("--no-passive", action="store_true",
                        help="refuse PASV and EPSV (active transfers only)")
    parser.add_argument("--no-rest", action="store_true",
                        help="answer REST as an unknown command")
    parser.add_argument("--die-after-bytes", type=int, default=0,
                        help="end the whole server abruptly once an upload has "
                             "received this many bytes, as a crash would")
    parser.add_argument("--slow-listing", type=float, default=0.0,
                        help="answer listings of folders whose path holds "
                             "'slow' only after this many seconds")
    parser.add_argument("--command-log", default="",
                        help="append every command received (passwords masked) "
                             "to this file, one a line")
    args = parser.parse_args()

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.home, perm="elradfmwMT")

    class Handler(FTPHandler):
        def pre_process_command(self, line, cmd, arg):
            if args.command_log:
                with open(args.command_log, "a") as log:
                    log.write(("PASS ******" if cmd == "PASS" else line) + "\n")
            return FTPHandler.pre_process_command(self, line, cmd, arg)

    if args.slow_listing > 0:
        def later(answer):
            def listing(self, path):
                if "slow" not in path:
                    return answer(self, path)
                # The server goes on serving others meanwhile.
                self.ioloop.call_later(args.slow_listing, answer, self, path)
            return listing

        Handler.ftp_MLSD = later(FTPHandler.ftp_MLSD)
        Handler.ftp_LIST = later(FTPHandler.ftp_LIST)

    Handler.authorizer = authorizer
    if args.die_after_bytes > 0:
        class DyingDTPHandler(DTPHandler):
            def handle_read(self):
                DTPHandler.handle_read(self)
                if self.tot_bytes_received >= args.die_after_bytes:
                    os._exit(3)

            handle_read_event = handle_read

        Handler.dtp_handler = DyingDTPHandler
    Handler.permit_privileged_ports = False
    Handler.auth_failed_timeout = 0.05  # tests try wrong passwords on purpose
    refused = set()
    if args.no_mlsd:
        refused |= {"MLSD"}
    if args.no_active:
        refused |= {"PORT", "EPRT"}
    if args.no_passive:
        refused |= {"PASV", "EPSV"}
    if args.no_rest:
        refused |= {"REST"}
    Handler.proto_cmds = {k: v for k, v in FTPHandler.proto_cmds.items() if k not in refused}

    import logging
    logging.basicConfig(level=logging.CRITICAL)

    server = FTPServer(("127.0.0.1", args.port), Handler)
    port = server.socket.getsockname()[1]

    def stop(*_):
        os._exit(0)

    signal.signal(signal.SIGTERM, stop)
    timer = threading.Timer(args.lifetime, stop)
    timer.daemon = True
    timer.start()

    sys.stdout.write("READY %d\n" % port)
    sys.stdout.flush()
    server.serve_forever(handle_exit=False)


if __name__ == "__main__":
    main()
