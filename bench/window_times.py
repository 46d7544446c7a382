#!/usr/bin/python3
"""The desktop program beside ds9 on one virtual X server, the two started in
turn (ours, ds9, ours, ds9, ...):

  first   the time from the start with a 512 x 512 x 512 R4 cube on the command
          line to the first screen grab (xwd) that shows a plane of it (see
          shows_ramp);
  exit    the time from the window manager's close request of the main window
          to the end of the process, in a long session: the script editor, the
          FITS header viewer and a plot window opened, then a loop running in
          the interpreter (ours only; ds9 has no such session).

Usage: window_times.py [first|exit|both] [pairs] [program] [directory]
  pairs: default 5; program: default build/bin/zizuziv next to this
  directory; directory: where the cube is written (default /tmp/zz_window_times)
"""
import os
import shutil
import statistics
import struct
import subprocess
import sys
import time

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'common'))
from x11_close import request_close  # noqa: E402
from png_write import write_rgb_png  # noqa: E402

XWD = os.environ.get('ZZ_XWD', 'xwd')
XDOTOOL = os.environ.get('ZZ_XDOTOOL', 'xdotool')
PATIENCE = 60.0


def run(*args, env=None):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                          env=env).stdout.strip()


def grab(env):
    r = subprocess.run([XWD, '-root', '-silent'], stdout=subprocess.PIPE,
                       stderr=subprocess.DEVNULL, env=env)
    d = r.stdout
    if r.returncode != 0 or len(d) < 100:
        return None
    f = struct.unpack('>25I', d[:100])
    width, height, line, colours = f[4], f[5], f[12], f[19]
    raw = np.frombuffer(d, np.uint8, line * height, f[0] + 12 * colours).reshape(height, line)
    return raw[:, :width * 4].reshape(height, width, 4)[:, :, :3].astype(np.int16)


def shows_ramp(img):
    """Whether the screen shows a plane of the cube: each plane is a ramp
    along x, so its picture is a block of at least 60 x 60 pixels whose
    columns are each of one colour from top to bottom, at least 20 colours
    side by side (a colour bar is lower, the window's frame has no such
    block)."""
    packed = img.astype(np.int64) @ np.array([65536, 256, 1])
    h = packed.shape[0]
    run = np.zeros(packed.shape, np.int32)
    for y in range(h - 2, -1, -1):
        run[y] = np.where(packed[y] == packed[y + 1], run[y + 1] + 1, 0)
    tall = run >= 60
    for y in range(0, h, 4):
        s = np.concatenate(([0], tall[y].astype(np.int8), [0]))
        d = np.diff(s)
        for a, b in zip(np.where(d == 1)[0], np.where(d == -1)[0]):
            if b - a >= 60 and len(np.unique(packed[y, a:b])) >= 20:
                return True
    return False


def write_cube(directory):
    path = os.path.join(directory, 'cube512.fits')
    if os.path.exists(path):
        return path
    from astropy.io import fits
    os.makedirs(directory, exist_ok=True)
    n = 512
    header = fits.Header()
    header['SIMPLE'] = True
    header['BITPIX'] = -32
    header['NAXIS'] = 3
    header['NAXIS1'] = n
    header['NAXIS2'] = n
    header['NAXIS3'] = n
    plane = np.tile(np.arange(n, dtype='>f4'), (n, 1))
    with open(path, 'wb') as out:
        out.write(header.tostring().encode('ascii'))
        for k in range(n):
            out.write((plane + k * 0.001).astype('>f4').tobytes())
        size = out.tell()
        out.write(b'\0' * ((2880 - (size - len(header.tostring())) % 2880) % 2880))
    return path


class Display:
    def __init__(self):
        for n in range(90, 190):
            if not os.path.exists(f'/tmp/.X{n}-lock'):
                self.name = f':{n}'
                break
        self.xvfb = subprocess.Popen(['Xvfb', self.name, '-screen', '0', '1280x1024x24',
                                      '-nolisten', 'tcp'], stderr=subprocess.DEVNULL)
        self.env = dict(os.environ, DISPLAY=self.name)
        while grab(self.env) is None:
            time.sleep(0.1)

    def close(self):
        self.xvfb.kill()
        self.xvfb.wait()


def home_env(display, work):
    env = dict(display.env, HOME=work + '/home', XDG_CONFIG_HOME=work + '/config',
               DAVAVE=work + '/davave', LANG='C.UTF-8', QT_QPA_PLATFORM='xcb')
    for d in ('home', 'config', 'davave'):
        os.makedirs(os.path.join(work, d), exist_ok=True)
    return env


def first_plane(display, command, env):
    t0 = time.monotonic()
    p = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shown = None
    try:
        while time.monotonic() - t0 < PATIENCE:
            img = grab(env)
            if img is not None and shows_ramp(img):
                shown = time.monotonic() - t0
                if os.environ.get('ZZ_FIRST_SHOT'):
                    save_png(img, os.environ['ZZ_FIRST_SHOT'] + '-' + os.path.basename(command[0]) + '.png')
                break
    finally:
        p.kill()
        p.wait()
    # The next start finds the screen empty.
    while True:
        img = grab(env)
        if img is not None and not shows_ramp(img):
            break
        time.sleep(0.05)
    return shown


def window(env, title, patience=PATIENCE):
    out = run('timeout', str(int(patience)), XDOTOOL, 'search', '--sync', '--onlyvisible',
              '--name', title, env=env)
    return int(out.split()[0]) if out else None


def keys(env, w, *names):
    run('timeout', '10', XDOTOOL, 'windowfocus', '--sync', str(w), env=env)
    for n in names:
        run(XDOTOOL, 'key', '--delay', '30', n, env=env)


def type_line(env, w, text):
    """Types a line into the console's input line (near the window's bottom
    edge, above the status bar) and enters it."""
    run('timeout', '10', XDOTOOL, 'windowfocus', '--sync', str(w), env=env)
    height = int(run(XDOTOOL, 'getwindowgeometry', '--shell', str(w), env=env)
                 .split('HEIGHT=')[1].split()[0])
    run(XDOTOOL, 'mousemove', '--window', str(w), '100', str(height - 42), 'click', '1', env=env)
    time.sleep(0.2)
    run(XDOTOOL, 'type', '--delay', '10', text, env=env)
    run(XDOTOOL, 'key', 'Return', env=env)


def long_session_exit(display, program, env, work):
    # The start-up script opens a plot window and then runs a loop that never
    # ends by itself: a script running, the interpreter in a loop.
    with open(os.path.join(work, 'davave', 'startup.davave'), 'w') as f:
        f.write('pgbeg 0, "/WINDOWS", 1, 1\npgenv 0, 10, 0, 10, 0, 0\nx = [1.0, 9.0]\n'
                'pgline 2, x, x\nk = 0\nwhile (k >= 0) k++\n')
    err = open(os.path.join(work, 'stderr'), 'w')
    p = subprocess.Popen([program], env=env, stdout=err, stderr=err, cwd=work)
    try:
        w = window(env, '^Zizuziv - ')
        if not w:
            return None, 'no window'
        time.sleep(1.0)
        # DAVAVE -> Script Editor... (the fourth entry).
        keys(env, w, 'alt+d', 'Down', 'Down', 'Down', 'Return')
        if not window(env, 'Script editor', 20):
            return None, 'no editor'
        # File -> Display FITS Header... (Ctrl+H).
        keys(env, w, 'ctrl+h')
        time.sleep(1.5)
        if os.environ.get('ZZ_SESSION_SHOT'):
            save_png(grab(env), os.environ['ZZ_SESSION_SHOT'])
            def cpu():
                return sum(int(x) for x in open('/proc/%d/stat' % p.pid).read().split(')')[1].split()[11:13])
            c0 = cpu()
            time.sleep(1)
            print('busy share of one core:', (cpu() - c0) / os.sysconf('SC_CLK_TCK'),
                  'windows:', run(XDOTOOL, 'search', '--onlyvisible', '--pid', str(p.pid), env=env).split())
        t0 = time.monotonic()
        request_close(w, env['DISPLAY'])
        try:
            p.wait(timeout=30)
        except subprocess.TimeoutExpired:
            return None, 'did not end'
        return time.monotonic() - t0, ''
    finally:
        if p.poll() is None:
            p.kill()
            p.wait()


def save_png(img, path):
    """A screen grab as an RGB PNG file, to look at the session's state."""
    h, w = img.shape[:2]
    rgb = img[:, :, ::-1].astype(np.uint8)
    write_rgb_png(path, w, h, (rgb[y].tobytes() for y in range(h)))


def summary(values):
    v = [x for x in values if x is not None]
    if not v:
        return 'none'
    return 'min %.3f  median %.3f  max %.3f' % (min(v), statistics.median(v), max(v))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    args = sys.argv[1:]
    what = args[0] if args else 'both'
    pairs = int(args[1]) if len(args) > 1 else 5
    program = args[2] if len(args) > 2 else os.path.join(here, '..', 'build', 'bin', 'zizuziv')
    directory = args[3] if len(args) > 3 else '/tmp/zz_window_times'
    os.makedirs(directory, exist_ok=True)
    work = os.path.join(directory, 'work')
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    display = Display()
    try:
        env = home_env(display, work)
        if what in ('first', 'both'):
            cube = write_cube(directory)
            ours, ds9 = [], []
            for _ in range(pairs):
                ours.append(first_plane(display, [program, cube], env))
                ds9.append(first_plane(display, ['ds9', cube], env))
                print('first plane  ours %s  ds9 %s' % (ours[-1], ds9[-1]), flush=True)
            print('first plane of a 512^3 R4 cube (s): ours', summary(ours))
            print('first plane of a 512^3 R4 cube (s): ds9 ', summary(ds9))
            ratios = [a / b for a, b in zip(ours, ds9) if a and b]
            print('ratio ours/ds9 pair by pair:', summary(ratios))
            if all(ours) and all(ds9):
                print('ratio of medians %.3f, of bests %.3f' %
                      (statistics.median(ours) / statistics.median(ds9), min(ours) / min(ds9)))
        if what in ('exit', 'both'):
            times = []
            for _ in range(pairs):
                t, why = long_session_exit(display, program, env, work)
                times.append(t)
                print('close to exit %s %s' % (t, why), flush=True)
            print('close to exit in the long session (s):', summary(times))
    finally:
        display.close()


if __name__ == '__main__':
    main()
