"""The window manager's close request (WM_DELETE_WINDOW) sent to a window as
a client message, as a window manager's close button sends it: the way the
scripts that drive the real program on a virtual X server close its windows.
"""
import ctypes


def request_close(w, display=None):
    """Asks window w on the display (by default $DISPLAY) to close."""
    X = ctypes.cdll.LoadLibrary('libX11.so.6')
    X.XOpenDisplay.restype = ctypes.c_void_p
    X.XOpenDisplay.argtypes = [ctypes.c_char_p]
    X.XInternAtom.restype = ctypes.c_ulong
    X.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    X.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                             ctypes.c_void_p]
    X.XFlush.argtypes = [ctypes.c_void_p]
    X.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [('type', ctypes.c_int), ('serial', ctypes.c_ulong),
                    ('send_event', ctypes.c_int), ('display', ctypes.c_void_p),
                    ('window', ctypes.c_ulong), ('message_type', ctypes.c_ulong),
                    ('format', ctypes.c_int), ('l', ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [('xclient', ClientMessage), ('pad', ctypes.c_long * 24)]

    d = X.XOpenDisplay(display.encode() if display else None)
    e = Event()
    e.xclient.type = 33  # ClientMessage
    e.xclient.window = w
    e.xclient.message_type = X.XInternAtom(d, b'WM_PROTOCOLS', 0)
    e.xclient.format = 32
    e.xclient.l[0] = X.XInternAtom(d, b'WM_DELETE_WINDOW', 0)
    X.XSendEvent(d, w, 0, 0, ctypes.byref(e))
    X.XFlush(d)
    X.XCloseDisplay(d)
