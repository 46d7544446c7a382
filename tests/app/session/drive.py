"""Drives the real program on a virtual X server (tests/common/x-server) as a
user does: keys through XTEST, the window manager's close request as a
client message, screen dumps with xwd. Prints "key value" result lines.

  drive.py zoom WORK BINARY FILE       open FILE, choose Zoom -> 200 % at once
  drive.py exit WORK BINARY HOW DIRTY  open the script editor (with an unsaved
                                       script when DIRTY is 1), then end the
                                       program by HOW: menu, quit or close

WORK is the test's own directory: the home, settings and Davave folders of
the run go below it.
"""
import ctypes
import os
import struct
import subprocess
import sys
import time

import numpy as np

# How long an awaited event may take before the run gives up on it.
PATIENCE = 60.0


def run(*args):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          text=True).stdout.strip()


def key(*names):
    for n in names:
        run('xdotool', 'key', '--delay', '30', n)


def window(title_regex, patience=PATIENCE):
    out = run('timeout', str(int(patience)), 'xdotool', 'search', '--sync', '--onlyvisible',
              '--name', title_regex)
    return int(out.split()[0]) if out else None


def visible(title_regex):
    return bool(run('xdotool', 'search', '--onlyvisible', '--name', title_regex))


def focus(w):
    run('xdotool', 'windowfocus', '--sync', str(w))


def dump(w, path):
    """The window's pixels as 0xRRGGBB integers (a 32-bit TrueColor dump)."""
    with open(path, 'wb') as out:
        subprocess.run(['xwd', '-id', str(w), '-silent'], stdout=out, stderr=subprocess.DEVNULL)
    data = open(path, 'rb').read()
    f = struct.unpack('>25I', data[:100])
    width, height, byte_order, bits, line = f[4], f[5], f[7], f[11], f[12]
    if bits != 32 or byte_order != 0:
        raise SystemExit('unsupported dump')
    raw = np.frombuffer(data, np.uint8, line * height, f[0] + 12 * f[19]).reshape(height, line)
    bgr = raw[:, :width * 4].reshape(height, width, 4).astype(np.int32)
    return bgr[:, :, 2] * 65536 + bgr[:, :, 1] * 256 + bgr[:, :, 0]


def until(condition, what, patience=PATIENCE):
    start = time.monotonic()
    while time.monotonic() - start < patience:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    print('timeout', what)
    sys.exit(0)


def request_close(w):
    """Sends the window manager's close request (WM_DELETE_WINDOW)."""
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

    d = X.XOpenDisplay(None)
    e = Event()
    e.xclient.type = 33  # ClientMessage
    e.xclient.window = w
    e.xclient.message_type = X.XInternAtom(d, b'WM_PROTOCOLS', 0)
    e.xclient.format = 32
    e.xclient.l[0] = X.XInternAtom(d, b'WM_DELETE_WINDOW', 0)
    X.XSendEvent(d, w, 0, 0, ctypes.byref(e))
    X.XFlush(d)
    X.XCloseDisplay(d)


def start(work, binary, *args):
    env = dict(os.environ, HOME=work + '/home', XDG_CONFIG_HOME=work + '/config',
               DAVAVE=work + '/davave', LANG='C.UTF-8')
    env.pop('LC_ALL', None)
    env['QT_QPA_PLATFORM'] = 'xcb'
    for d in ('home', 'config', 'davave'):
        os.makedirs(os.path.join(work, d), exist_ok=True)
    out = open(os.path.join(work, 'stderr'), 'w')
    return subprocess.Popen([binary, *args], env=env, stdout=out, stderr=out, cwd=work)


def ended_within(p, limit):
    """The time the program took to end after the last action, or None."""
    t0 = time.monotonic()
    try:
        p.wait(timeout=limit + 10)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()
        return None, None
    return time.monotonic() - t0, p.returncode


# ---- Zoom at load ------------------------------------------------------------------------

def two_colour_runs(img, colours):
    """The largest rectangle of the two image colours right of the tools."""
    full = np.isin(img, colours)
    m = full.copy()
    m[:, :170] = False
    best = (0, 0, 0, 0)
    for y in range(0, m.shape[0], 4):
        row = np.concatenate(([0], m[y].astype(np.int8), [0]))
        d = np.diff(row)
        starts, ends = np.where(d == 1)[0], np.where(d == -1)[0]
        for s, e in zip(starts, ends):
            if e - s > best[1] - best[0]:
                best = (s, e, y, 0)
    x0, x1, y, _ = best
    if x1 - x0 < 50:
        return None
    # The view may begin left of where the search began.
    while x0 > 0 and full[y, x0 - 1]:
        x0 -= 1
    col = m[:, (x0 + x1) // 2].astype(np.int8)
    y0 = y
    while y0 > 0 and col[y0 - 1]:
        y0 -= 1
    y1 = y
    while y1 < len(col) and col[y1]:
        y1 += 1
    return x0, x1, y0, y1


def zoom(work, binary, path):
    p = start(work, binary, path)
    w = window('^Zizuziv')
    if not w:
        print('nowindow')
        return
    focus(w)
    # The quadrants of the image, 0 and 1 in a chequer of 2 x 2 fields,
    # are on screen once two colours fill a square of the fitted image.
    def shown():
        img = dump(w, work + '/fit.xwd')
        values, counts = np.unique(img[:, 170:], return_counts=True)
        top = values[np.argsort(counts)[::-1][:6]]
        for a in top:
            for b in top:
                if a < b:
                    r = two_colour_runs(img, [a, b])
                    if r and r[1] - r[0] > 60 and r[3] - r[2] > 60 and \
                            abs((r[1] - r[0]) - (r[3] - r[2])) <= 2:
                        return (a, b, r[1] - r[0])
        return None
    a, b, fitted = until(shown, 'image on screen')
    colours = (a, b)
    after = {}

    def zoomed():
        img = dump(w, work + '/zoom.xwd')
        r = two_colour_runs(img, list(colours))
        # The zoomed picture is wider than the fitted one: until the zoom
        # has been painted the screen still shows the fit.
        if r and r[1] - r[0] > max(300, fitted + 100):
            after['img'], after['r'] = img, r
            return True
        return False
    key('alt+z')
    key(*['Down'] * 9)
    key('Return')
    # A busy machine takes long to paint a large image at 200 %.
    until(zoomed, 'zoomed picture', 3 * PATIENCE)
    img, (x0, x1, y0, y1) = after['img'], after['r']
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    row = img[int(cy), x0:x1]
    col = img[y0:y1, int(cx)]
    flips_x = np.where(row[1:] != row[:-1])[0]
    flips_y = np.where(col[1:] != col[:-1])[0]
    print('view', x0, x1, y0, y1)
    if len(flips_x) == 1 and len(flips_y) == 1:
        print('offset %.1f %.1f' % (x0 + flips_x[0] + 1 - cx, y0 + flips_y[0] + 1 - cy))
    else:
        print('flips', len(flips_x), len(flips_y))
    focus(w)
    key('ctrl+q')
    p.wait(timeout=30)


# ---- Ending the program ------------------------------------------------------------------

def end(work, binary, how, dirty):
    p = start(work, binary)
    w = window('^Zizuziv')
    if not w:
        print('nowindow')
        return
    run('xdotool', 'windowsize', '--sync', str(w), '900', '600')
    focus(w)
    # DAVAVE -> Script Editor... (the fourth entry).
    key('alt+d', 'Down', 'Down', 'Down', 'Return')
    e = window('^DAVAVE Script editor')
    if not e:
        print('noeditor')
        return
    if dirty:
        focus(e)
        key('ctrl+n')
        run('xdotool', 'type', '--delay', '20', 'x = 1')

    def close_main():
        focus(w)
        if how == 'menu':
            # File -> Exit, the last entry.
            key('alt+f', 'Up', 'Return')
        elif how == 'quit':
            run('xdotool', 'type', '--delay', '20', 'quit')
            key('Return')
        else:
            request_close(w)

    if dirty:
        # The first answer is Cancel: the program goes on, the interpreter
        # with it (it writes a file on request).
        close_main()
        box = window('^MDI$')
        if not box:
            print('noquestion')
            return
        focus(box)
        key('Escape')
        until(lambda: not visible('^MDI$'), 'question closed')
        print('alive', p.poll() is None and visible('^Zizuziv'))
        focus(w)
        run('xdotool', 'type', '--delay', '20',
            'writefits "%s/alive.fits", fits(2, 2)' % work)
        key('Return')
        until(lambda: os.path.exists(work + '/alive.fits'), 'interpreter alive')
        print('interpreter alive')
        close_main()
        box = until(lambda: window('^MDI$', 5), 'question again')
        focus(box)
        # Discard: the second button from the one that has the focus.
        key('Tab', 'space')
    else:
        close_main()
    took, status = ended_within(p, 2.0)
    print('status', status)
    print('took %.3f' % took if took is not None else 'took none')


if __name__ == '__main__':
    if sys.argv[1] == 'zoom':
        zoom(sys.argv[2], sys.argv[3], sys.argv[4])
    else:
        end(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5] == '1')
