"""Drives the real program on a virtual X server of its own (run under
tests/common/x-server) as a user does: keys through XTEST, the window
manager's close request as a client message, screen dumps with xwd. Prints
"key value" result lines.

  drive.py zoom WORK BINARY FILE PERCENT  open FILE, choose Zoom -> PERCENT
                                       (100 or 200) at once
  drive.py exit WORK BINARY HOW DIRTY  open the script editor (with an unsaved
                                       script when DIRTY is 1), then end the
                                       program by HOW: menu, quit or close

WORK is the test's own directory: the home, settings and Davave folders of
the run go below it.
"""
import os
import struct
import subprocess
import sys
import time

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'common'))
from x11_close import request_close  # noqa: E402
from png_write import write_rgb_png  # noqa: E402

# How long an awaited event may take before the run gives up on it.
PATIENCE = 60.0

# The X programs the tests were configured with, else those on the search
# path.
XDOTOOL = os.environ.get('ZZ_XDOTOOL', 'xdotool')
XWD = os.environ.get('ZZ_XWD', 'xwd')
XWININFO = os.environ.get('ZZ_XWININFO', 'xwininfo')


def run(*args):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          text=True).stdout.strip()


def key(*names):
    for n in names:
        run(XDOTOOL, 'key', '--delay', '30', n)


def window(title_regex, patience=PATIENCE):
    out = run('timeout', str(int(patience)), XDOTOOL, 'search', '--sync', '--onlyvisible',
              '--name', title_regex)
    return int(out.split()[0]) if out else None


def visible(title_regex):
    return bool(run(XDOTOOL, 'search', '--onlyvisible', '--name', title_regex))


def focus(w):
    run('timeout', '10', XDOTOOL, 'windowfocus', '--sync', str(w))


def dump(w, path):
    """The window's pixels as 0xRRGGBB integers (a 32-bit TrueColor dump)."""
    with open(path, 'wb') as out:
        subprocess.run([XWD, '-id', str(w), '-silent'], stdout=out, stderr=subprocess.DEVNULL)
    data = open(path, 'rb').read()
    f = struct.unpack('>25I', data[:100])
    width, height, byte_order, bits, line = f[4], f[5], f[7], f[11], f[12]
    if bits != 32 or byte_order != 0:
        raise SystemExit('unsupported dump')
    raw = np.frombuffer(data, np.uint8, line * height, f[0] + 12 * f[19]).reshape(height, line)
    bgr = raw[:, :width * 4].reshape(height, width, 4).astype(np.int32)
    return bgr[:, :, 2] * 65536 + bgr[:, :, 1] * 256 + bgr[:, :, 0]


def until(condition, what, patience=PATIENCE, quit=True):
    """Polls the condition until it holds and returns its value; after the
    patience without it, says so and ends the run (or, without quit,
    returns None)."""
    start = time.monotonic()
    while time.monotonic() - start < patience:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    if not quit:
        return None
    print('timeout', what)
    sys.exit(0)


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

def write_png(img, path):
    """The dump as an RGB PNG file, to be looked at."""
    h, w = img.shape
    rgb = np.stack([(img >> 16) & 255, (img >> 8) & 255, img & 255], axis=-1).astype(np.uint8)
    write_rgb_png(path, w, h, (rgb[y].tobytes() for y in range(h)))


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


def program_windows(p):
    """The program's mapped windows."""
    out = run(XDOTOOL, 'search', '--onlyvisible', '--pid', str(p.pid))
    return set(int(x) for x in out.split())


def popups(windows):
    """Of the windows those that bypass the window manager: menus."""
    return set(w for w in windows
               if 'Override Redirect State: yes' in run(XWININFO, '-id', str(w)))


def main_window(p):
    """The main window: the program's mapped window whose title begins
    with Zizuziv (the splash screen has no title)."""
    def found():
        for w in program_windows(p):
            if run(XDOTOOL, 'getwindowname', str(w)).startswith('Zizuziv'):
                return w
        return None
    return until(found, 'main window', quit=False)


def focused(w):
    """Asks for the input focus for w and tells whether w has it."""
    focus(w)
    return run(XDOTOOL, 'getwindowfocus') == str(w)


def open_menu(p, w, letter):
    """Opens a menu of the menu bar by its Alt key and returns its popup
    window. The key goes to the window that has the input focus, so w must
    have it first; once the popup is up, the program sends every key to it
    (Qt's popup mode), so the keys that follow cannot be lost."""
    for attempt in range(2):
        until(lambda: focused(w), 'focus')
        before = program_windows(p)
        key('alt+' + letter)
        popup = until(lambda: popups(program_windows(p) - before), 'menu ' + letter, quit=False)
        if popup:
            return popup.pop()
        # A window that took the focus away between the check and the key
        # took the key with it: the menu is not open, so the key can go
        # again.
    print('harness menu %s did not open' % letter)
    return None


def marker(img, colours, x0, x1, y0, y1):
    """The bounding box (left, right, top, bottom) of the pixels of the view
    in neither image colour."""
    view = img[y0:y1, x0:x1]
    ys, xs = np.where(~np.isin(view, colours))
    if len(xs) == 0:
        return None
    return x0 + xs.min(), x0 + xs.max() + 1, y0 + ys.min(), y0 + ys.max() + 1


def halves(img, r):
    """Whether the rectangle's middle row and middle column each change
    colour at most once, and one of them does."""
    x0, x1, y0, y1 = r
    row, col = img[(y0 + y1) // 2, x0:x1], img[y0:y1, (x0 + x1) // 2]
    nx, ny = np.count_nonzero(row[1:] != row[:-1]), np.count_nonzero(col[1:] != col[:-1])
    return nx <= 1 and ny <= 1 and nx + ny >= 1


def chequer(img, r):
    """Whether the rectangle's corners show one colour top left and bottom
    right and another in the two other corners."""
    x0, x1, y0, y1 = r
    tl, tr, bl, br = img[y0 + 2, x0 + 2], img[y0 + 2, x1 - 3], img[y1 - 3, x0 + 2], img[y1 - 3, x1 - 3]
    return tl == br and tr == bl and tl != tr


def zoom(work, binary, path, percent):
    p = start(work, binary, path)
    try:
        zoom_in(work, p, path, percent)
    finally:
        if p.poll() is None:
            p.kill()
            p.wait()


def zoom_in(work, p, path, percent):
    w = main_window(p)
    if not w:
        print('nowindow')
        return
    # The title names the file once its buffer is the current one; until
    # then the view shows the empty start buffer.
    name = os.path.basename(path) + ']'
    until(lambda: name in run(XDOTOOL, 'getwindowname', str(w)), 'file loaded')

    # The image is on screen once two colours fill a rectangle of the view
    # split by at most one colour change along its middle row and column
    # (the quadrants of the image, 0 and 2 in a chequer of 2 x 2 fields; the
    # empty start buffer, a square inside the view's background, has two),
    # and two dumps in a row show the same.
    fit = {}

    def shown():
        img = dump(w, work + '/fit.xwd')
        values, counts = np.unique(img[:, 170:], return_counts=True)
        top = values[np.argsort(counts)[::-1][:6]]
        for a in top:
            for b in top:
                if a < b:
                    r = two_colour_runs(img, [a, b])
                    if r and r[1] - r[0] > 60 and r[3] - r[2] > 60 and halves(img, r):
                        settled = fit.get('img') is not None and np.array_equal(fit['img'], img)
                        fit.update(img=img, colours=[a, b])
                        return settled
        fit.clear()
        return False
    until(shown, 'image on screen')
    colours = fit['colours']

    # Zoom -> 100 % or 200 %: the first entry is highlighted when the menu
    # opens, 100 % is eight entries below it (the separator is skipped).
    popup = open_menu(p, w, 'z')
    if not popup:
        return
    key(*['Down'] * {'100': 8, '200': 9}[percent])
    key('Return')
    until(lambda: popup not in program_windows(p), 'menu closed')

    # The zoom took effect once the view shows the four quadrants and
    # differs from the fit, and has settled once two dumps in a row show
    # the same view.
    after = {}

    def zoomed():
        img = dump(w, work + '/zoom.xwd')
        r = two_colour_runs(img, colours)
        if not (r and chequer(img, r)):
            after.clear()
            return False
        x0, x1, y0, y1 = r
        view = img[y0:y1, x0:x1]
        if np.array_equal(view, fit['img'][y0:y1, x0:x1]):
            return False
        settled = 'view' in after and after['r'] == r and np.array_equal(after['view'], view)
        after.update(img=img, r=r, view=view)
        return settled
    # A busy machine takes long to paint a large image zoomed in.
    until(zoomed, 'zoomed picture', 3 * PATIENCE)
    img, (x0, x1, y0, y1) = after['img'], after['r']
    write_png(img, work + '/zoom.png')
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    row = img[int(cy), x0:x1]
    col = img[y0:y1, int(cx)]
    flips_x = np.where(row[1:] != row[:-1])[0]
    flips_y = np.where(col[1:] != col[:-1])[0]
    print('view', x0, x1, y0, y1)
    if len(flips_x) == 1 and len(flips_y) == 1:
        # The screen position of the image centre: the first column right
        # of the colour change, the first row below it.
        ex, ey = x0 + flips_x[0] + 1, y0 + flips_y[0] + 1
        print('offset %.1f %.1f' % (ex - cx, ey - cy))
        m = marker(img, colours, x0, x1, y0, y1)
        if m:
            # Its size is the zoom; its place tells the quadrants' scale.
            print('marker %d %d %d %d' % (m[1] - m[0], m[3] - m[2], m[0] - ex, ey - m[3]))
    else:
        print('flips', len(flips_x), len(flips_y))
    until(lambda: focused(w), 'focus')
    key('ctrl+q')
    try:
        p.wait(timeout=PATIENCE)
    except subprocess.TimeoutExpired:
        print('noexit')


# ---- Ending the program ------------------------------------------------------------------

def end(work, binary, how, dirty):
    p = start(work, binary)
    w = window('^Zizuziv')
    if not w:
        print('nowindow')
        return
    run(XDOTOOL, 'windowsize', '--sync', str(w), '900', '600')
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
        run(XDOTOOL, 'type', '--delay', '20', 'x = 1')

    def close_main():
        focus(w)
        if how == 'menu':
            # File -> Exit, the last entry.
            key('alt+f', 'Up', 'Return')
        elif how == 'quit':
            run(XDOTOOL, 'type', '--delay', '20', 'quit')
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
        run(XDOTOOL, 'type', '--delay', '20',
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
    took, status = ended_within(p, PATIENCE)
    print('status', status)
    print('took %.3f' % took if took is not None else 'took none')


if __name__ == '__main__':
    if sys.argv[1] == 'zoom':
        zoom(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5])
    else:
        end(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5] == '1')
