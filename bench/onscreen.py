#!/usr/bin/python3
"""The desktop program against ds9, both started with a FITS file on the
command line on a virtual X server of their own (one after the other, on the
same cores): the time until the screen shows the program's settled picture,
and the program's resident memory then.

Files: a 4096 x 4096 R4 image and a 512 x 512 x 256 R4 cube, written with
astropy into the directory given (default /tmp/zz_onscreen).

"On screen" is the first screen grab (xwd, taken back to back from the
program's start) in which at least 99 % of the pixels the program changed on
the empty screen are as they are after the settle time. Memory is VmRSS
(settled) and VmHWM (the peak resident size since the start) of the program
and its children after the settle time; the ratio lines compare the best
time and the largest peak of each program.

Usage: taskset -c 0,1 onscreen.py [program] [runs] [directory] [--image-only]
  program: the desktop program, default build/bin/zizuziv
  --image-only: only the 4096 x 4096 image
"""
import os
import struct
import subprocess
import sys
import time

import numpy as np

SETTLE = 8.0

# The xwd the build was configured with (ZZ_XWD), else the one on the path.
XWD = os.environ.get('ZZ_XWD', 'xwd')


def grab(display):
    while True:
        r = subprocess.run([XWD, '-root', '-silent', '-display', display],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        if r.returncode == 0:
            break
    d = r.stdout
    h = struct.unpack('>25I', d[:100])
    header, height, bytes_per_line, colours = h[0], h[5], h[12], h[19]
    offset = header + colours * 12
    return np.frombuffer(d, np.uint8, bytes_per_line * height, offset)


def children(pid):
    out = subprocess.run(['pgrep', '-P', str(pid)], stdout=subprocess.PIPE, text=True).stdout
    kids = [int(x) for x in out.split()]
    return kids + [g for k in kids for g in children(k)]


def status_mib(pid, key):
    """The sum of the /proc status field key (in kB) of pid and its children, in MiB."""
    total = 0
    for p in [pid] + children(pid):
        try:
            with open(f'/proc/{p}/status') as f:
                for line in f:
                    if line.startswith(key + ':'):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total / 1024


def free_display():
    for n in range(90, 190):
        if not os.path.exists(f'/tmp/.X{n}-lock'):
            return f':{n}'
    raise RuntimeError('no free X display number')


def measure(command, home):
    display = free_display()
    xvfb = subprocess.Popen(['Xvfb', display, '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
                            stderr=subprocess.DEVNULL)
    time.sleep(1.0)
    env = dict(os.environ, DISPLAY=display, HOME=home)
    shots = []
    try:
        empty = grab(display)
        t0 = time.monotonic()
        program = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        while time.monotonic() - t0 < SETTLE:
            shots.append((time.monotonic() - t0, grab(display)))
        final = grab(display)
        rss = status_mib(program.pid, 'VmRSS'), status_mib(program.pid, 'VmHWM')
        program.kill()
        program.wait()
    finally:
        xvfb.kill()
        xvfb.wait()
    changed = empty != final
    if not changed.any():
        return None, rss
    for t, shot in shots:
        if np.mean(shot[changed] == final[changed]) >= 0.99:
            return t, rss
    return None, rss


def write_files(directory):
    from astropy.io import fits
    os.makedirs(directory, exist_ok=True)
    image = os.path.join(directory, 'image4096.fits')
    cube = os.path.join(directory, 'cube512.fits')
    if not os.path.exists(image):
        y, x = np.mgrid[0:4096, 0:4096]
        fits.writeto(image, ((x + y) % 1000).astype(np.float32), overwrite=True)
    if not os.path.exists(cube):
        rng = np.random.default_rng(1)
        fits.writeto(cube, rng.random((256, 512, 512), dtype=np.float32), overwrite=True)
    return [('4096^2 R4 image', image), ('512^2 x 256 R4 cube', cube)]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    args = [a for a in sys.argv[1:] if not a.startswith('--')]
    program = args[0] if args else os.path.join(here, '..', 'build', 'bin', 'zizuziv')
    runs = int(args[1]) if len(args) > 1 else 3
    directory = args[2] if len(args) > 2 else '/tmp/zz_onscreen'
    home = os.path.join(directory, 'home')
    os.makedirs(home, exist_ok=True)
    files = write_files(directory)
    if '--image-only' in sys.argv:
        files = files[:1]
    print(f'{"file":22} {"program":8} {"on screen (s)":>14} {"RSS (MiB)":>10} {"peak (MiB)":>11}')
    for label, path in files:
        best, peak = {}, {}
        for name, command in (('ours', [program, path]), ('ds9', ['ds9', path])):
            times, memory, peaks = [], [], []
            for _ in range(runs):
                t, (rss, hwm) = measure(command, home)
                if t is not None:
                    times.append(t)
                memory.append(rss)
                peaks.append(hwm)
            best[name] = min(times) if times else None
            peak[name] = max(peaks)
            shown = f'{best[name]:14.3f}' if times else f'{"-":>14}'
            print(f'{label:22} {name:8} {shown} {max(memory):10.0f} {peak[name]:11.0f}')
        time_ratio = f'{best["ours"] / best["ds9"]:14.2f}' if best['ours'] and best['ds9'] \
            else f'{"-":>14}'
        peak_ratio = peak['ours'] / peak['ds9'] if peak['ds9'] else float('nan')
        print(f'{label:22} ratio    {time_ratio} {"":>10} {peak_ratio:11.2f}')


if __name__ == '__main__':
    main()
