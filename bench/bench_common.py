# What the Python peers of the benchmark programs share.
import statistics
import time


def timed(run, runs, setup=None, clock=time.perf_counter):
    """Best and median seconds of `runs` calls of run. With setup, each call
    is run(setup()), the setup outside the timing; the result of each call
    is dropped after its time is taken. clock=time.process_time counts this
    process's processor time only (on a loaded machine the wall clock counts
    the other programs' turns too)."""
    times = []
    for _ in range(runs):
        arg = setup() if setup else None
        t0 = clock()
        out = run(arg) if setup else run()
        t1 = clock()
        times.append(t1 - t0)
        del out, arg
    return min(times), statistics.median(times)
