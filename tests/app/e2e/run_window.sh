#!/bin/sh
# Starts the program under a virtual X server with a fresh home, waits for
# its window, optionally resizes it, waits until it shows what the test
# needs to see and saves a dump of it, sends Ctrl+Q and reports the exit
# status and how long the program took to end.
#   run_window.sh BINARY WORKDIR STARTUP_SCRIPT_TEXT WINDOW_SHOWS PLOT_SHOWS [WIDTH HEIGHT]
# WINDOW_SHOWS and PLOT_SHOWS are the conditions of `xwd.py await` for the
# main window and for the plot window "PGPLOT Window 1" (awaited only when
# the start-up script opens one); an empty one waits until the window is
# painted.
# Writes WORKDIR/result ("status S", "elapsed MS", "window ok|failed",
# "plot ok|failed|none"), WORKDIR/window.xwd, WORKDIR/wmstate (the window's
# _NET_WM_STATE), WORKDIR/plot.xwd, and in WORKDIR/waits what a failed wait
# waited for.
bin=$1 work=$2 startup=$3 window_shows=$4 plot_shows=$5 width=$6 height=$7
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" DAVAVE="$work/d" LANG=C.UTF-8
unset LC_ALL
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$DAVAVE"
[ -n "$startup" ] && printf '%s\n' "$startup" > "$DAVAVE/startup.davave"
# A startup that opens a plot window waits for it.
plot=
case "$startup" in *"/WINDOWS"*) plot=1 ;; esac
xwdpy="$(cd "$(dirname "$0")" && pwd)/xwd.py"
# The programs the tests were configured with, else those on the search path.
python=${ZZ_PYTHON3:-python3}
xdotool=${ZZ_XDOTOOL:-xdotool}
xprop=${ZZ_XPROP:-xprop}
export bin work width height plot xwdpy window_shows plot_shows python xdotool xprop
: > "$work/waits"
"$(dirname "$0")/../../common/x-server" 1280x1024x24 sh -c '
  "$bin" >"$work/stdout" 2>"$work/stderr" & P=$!
  W=$(timeout 60 "$xdotool" search --sync --onlyvisible --name "^Zizuziv" | head -1)
  if [ -z "$W" ]; then
    kill $P
    echo "status nowindow" > "$work/result"
    echo "waited 60 s for a visible window named Zizuziv" >> "$work/waits"
    exit 0
  fi
  "$xprop" -id $W _NET_WM_STATE > "$work/wmstate"
  if [ -n "$width" ]; then "$xdotool" windowsize --sync $W $width $height; fi
  # Split on blanks into the conditions of the wait.
  # shellcheck disable=SC2086
  if "$python" "$xwdpy" await $W "$work/window.xwd" $window_shows >> "$work/waits"; then
    window=ok
  else
    window=failed
  fi
  plotted=none
  if [ -n "$plot" ]; then
    PW=$(timeout 60 "$xdotool" search --sync --onlyvisible --name "^PGPLOT Window 1\$" | head -1)
    plotted=failed
    if [ -z "$PW" ]; then
      echo "waited 60 s for a visible window named PGPLOT Window 1" >> "$work/waits"
    elif "$python" "$xwdpy" await $PW "$work/plot.xwd" $plot_shows >> "$work/waits"; then
      plotted=ok
    fi
  fi
  timeout 60 "$xdotool" windowfocus --sync $W
  "$xdotool" key --window $W ctrl+q
  start=$(date +%s%N)
  # The program has two minutes to end; one that does not is ended here.
  i=0
  while kill -0 $P 2>/dev/null && [ $i -lt 1200 ]; do sleep 0.1; i=$((i + 1)); done
  if kill -0 $P 2>/dev/null; then
    kill -KILL $P
    echo "waited 120 s for the program to end after Ctrl+Q" >> "$work/waits"
  fi
  wait $P; status=$?
  end=$(date +%s%N)
  printf "status %s\nelapsed %s\nwindow %s\nplot %s\n" $status $(( (end - start) / 1000000 )) \
    $window $plotted > "$work/result"
'
