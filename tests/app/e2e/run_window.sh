#!/bin/sh
# Starts the program under a virtual X server with a fresh home, waits for
# its window, optionally resizes it and saves a dump of it, sends Ctrl+Q and
# reports the exit status and how long the program took to end.
#   run_window.sh BINARY WORKDIR STARTUP_SCRIPT_TEXT [WIDTH HEIGHT]
# Writes WORKDIR/result ("status S", "elapsed MS"), WORKDIR/window.xwd and
# WORKDIR/wmstate (the window's _NET_WM_STATE), and WORKDIR/plot.xwd when a
# plot window "PGPLOT Window 1" is open.
bin=$1 work=$2 startup=$3 width=$4 height=$5
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" DAVAVE="$work/d" LANG=C.UTF-8
unset LC_ALL
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$DAVAVE"
[ -n "$startup" ] && printf '%s\n' "$startup" > "$DAVAVE/startup.davave"
export bin work width height
xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
  "$bin" >"$work/stdout" 2>"$work/stderr" & P=$!
  W=$(timeout 20 xdotool search --sync --onlyvisible --name "^Zizuziv" | head -1)
  if [ -z "$W" ]; then kill $P; echo "status nowindow" > "$work/result"; exit 0; fi
  xprop -id $W _NET_WM_STATE > "$work/wmstate"
  if [ -n "$width" ]; then xdotool windowsize --sync $W $width $height; fi
  sleep 1
  xwd -id $W -silent > "$work/window.xwd"
  PW=$(xdotool search --onlyvisible --name "^PGPLOT Window 1\$" | head -1)
  if [ -n "$PW" ]; then xwd -id $PW -silent > "$work/plot.xwd"; fi
  xdotool windowfocus --sync $W
  xdotool key --window $W ctrl+q
  start=$(date +%s%N)
  wait $P; status=$?
  end=$(date +%s%N)
  printf "status %s\nelapsed %s\n" $status $(( (end - start) / 1000000 )) > "$work/result"
'
