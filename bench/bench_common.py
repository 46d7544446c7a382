# What the Python peers of the benchmark programs share.
import statistics
import time


def timed(run, runs, setup=None):
    """Best and median seconds of `runs` calls of run. With setup, each call
    is run(setup()), the setup outside the timing; the result of each call
    is dropped after its time is taken."""
    times = []
    for _ in range(runs):
        arg = setup() if setup else None
        t0 = time.perf_counter()
        out = run(arg) if setup else run()
        t1 = time.perf_counter()
        times.append(t1 - t0)
        del out, arg
    return min(times), statistics.median(times)
