#!/usr/bin/env python3
"""Window endpoints that never answer, as any user may make them.

    never_answering_endpoints.py FOLDER CLASS COUNT

Binds COUNT sockets named CLASS.0.<n> in FOLDER (names that sort before those of real windows),
listens on each and never accepts or reads; prints "ready" once all of them listen and holds
them until it is ended. The files stay behind when it ends, as after a crash. It takes as many
descriptors as its hard limit allows, which must be above COUNT.
"""
import os
import resource
import signal
import socket
import sys

folder, cls, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
_, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
os.chdir(folder)  # short names: the folder's path may be longer than a socket address takes
held = []
for n in range(count):
    endpoint = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
    name = f"{cls}.0.{n}"
    endpoint.bind(name)
    os.chmod(name, 0o666)
    endpoint.listen(16)
    held.append(endpoint)
print("ready", flush=True)
while True:
    signal.pause()
