#!/usr/bin/python3
"""A scripted session with the remote-configuration server: connects to 127.0.0.1:PORT, sends each
further argument as one packet (the bytes of the text as it stands, so that CR LF and several
commands in one packet go out exactly), then writes every byte the server sent until it closed
the connection (or reset it) to stdout. Exit status 2 when the server did not close within 10 seconds."""

import socket
import sys


def main():
    port = int(sys.argv[1])
    with socket.create_connection(("127.0.0.1", port), timeout=10) as connection:
        for packet in sys.argv[2:]:
            connection.sendall(packet.encode("latin-1"))
        received = b""
        try:
            while True:
                data = connection.recv(65536)
                if not data:
                    break
                received += data
        except ConnectionResetError:
            pass  # a server that closes on unread input resets the connection
        except socket.timeout:
            sys.stdout.buffer.write(received)
            return 2
    sys.stdout.buffer.write(received)
    return 0


if __name__ == "__main__":
    sys.exit(main())
