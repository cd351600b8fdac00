#!/usr/bin/env python3
"""Another X client: grabs one key combination on the root window, prints "grabbed" (or
"refused") and holds the grab until it is ended. Plain Xlib through ctypes."""
import ctypes
import signal
import sys

ERRORS = []

def main() -> int:
    keysym_name, mask = sys.argv[1], int(sys.argv[2])
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XStringToKeysym.restype = ctypes.c_ulong
    x.XStringToKeysym.argtypes = [ctypes.c_char_p]
    x.XKeysymToKeycode.restype = ctypes.c_ubyte
    x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong,
                           ctypes.c_int, ctypes.c_int, ctypes.c_int]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    handler_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
    handler = handler_type(lambda _d, _e: ERRORS.append(1) or 0)
    x.XSetErrorHandler(handler)

    display = x.XOpenDisplay(None)
    if not display:
        print("no display", flush=True)
        return 1
    code = x.XKeysymToKeycode(display, x.XStringToKeysym(keysym_name.encode()))
    x.XGrabKey(display, code, mask, x.XDefaultRootWindow(display), 1, 1, 1)
    x.XSync(display, 0)
    print("refused" if ERRORS else "grabbed", flush=True)
    signal.pause()
    return 0

if __name__ == "__main__":
    sys.exit(main())
