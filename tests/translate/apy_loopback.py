#!/usr/bin/python3
"""Runs Debian's apertium-apy for the tests on 127.0.0.1 only.

apertium-apy binds every interface and has no option for an address; the
tests must listen on the loopback alone, so its bind is given one.
Usage: apy_loopback.py PORT
"""
import sys

import tornado.httpserver

_bind = tornado.httpserver.HTTPServer.bind


def _loopback_bind(self, port, address=None, *args, **kwargs):
    return _bind(self, port, "127.0.0.1", *args, **kwargs)


tornado.httpserver.HTTPServer.bind = _loopback_bind

# Its argument parser takes sys.argv when the module is imported.
sys.argv = ["apertium-apy", "-p", sys.argv[1], "-j", "1", "/usr/share/apertium/modes"]

from apertium_apy.apy import main  # noqa: E402

main()
