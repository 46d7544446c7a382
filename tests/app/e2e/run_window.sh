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
# A startup that opens a plot window waits for it.
plot=
case "$startup" in *"/WINDOWS"*) plot=1 ;; esac
xwdpy="$(cd "$(dirname "$0")" && pwd)/xwd.py"
export bin work width height plot xwdpy
"$(dirname "$0")/../../common/x-server" 1280x1024x24 sh -c '
  # Dumps window $1 to $2 once it is painted: more than one colour, the
  # same in two dumps in a row (for up to 20 s).
  dump() {
    i=0
    rm -f "$2.last"
    while [ $i -lt 200 ]; do
      xwd -id $1 -silent > "$2"
      if python3 "$xwdpy" painted "$2"; then
        if [ -f "$2.last" ] && cmp -s "$2" "$2.last"; then break; fi
        cp "$2" "$2.last"
      fi
      i=$((i + 1))
      sleep 0.1
    done
    rm -f "$2.last"
  }
  "$bin" >"$work/stdout" 2>"$work/stderr" & P=$!
  W=$(timeout 20 xdotool search --sync --onlyvisible --name "^Zizuziv" | head -1)
  if [ -z "$W" ]; then kill $P; echo "status nowindow" > "$work/result"; exit 0; fi
  xprop -id $W _NET_WM_STATE > "$work/wmstate"
  if [ -n "$width" ]; then xdotool windowsize --sync $W $width $height; fi
  dump $W "$work/window.xwd"
  PW=
  if [ -n "$plot" ]; then
    PW=$(timeout 20 xdotool search --sync --onlyvisible --name "^PGPLOT Window 1\$" | head -1)
  fi
  if [ -n "$PW" ]; then dump $PW "$work/plot.xwd"; fi
  xdotool windowfocus --sync $W
  xdotool key --window $W ctrl+q
  start=$(date +%s%N)
  wait $P; status=$?
  end=$(date +%s%N)
  printf "status %s\nelapsed %s\n" $status $(( (end - start) / 1000000 )) > "$work/result"
'
