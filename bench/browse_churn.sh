#!/usr/bin/env bash
# What Pixwright's Browse window costs while another program writes files in
# a folder its tree shows. Pixwright runs under Xvfb (with openbox), Browse
# is opened through the File menu on a folder "browsed", and a separate
# process creates 100 files a second (each deleted a fifth of a second
# later) in turn in a subfolder of it (shown in the tree, collapsed), in
# the browsed folder itself (shown and expanded), and in the folder above
# it. For each, and before and after without the churn, the processor time
# Pixwright uses over 10 s is read from outside (utime + stime of
# /proc/PID/stat, in clock ticks).
#
#   bench/browse_churn.sh [PIXWRIGHT]
#
# PIXWRIGHT defaults to build/release/apps/pixwright/pixwright. The folders
# are made under build/ (BROWSE_CHURN_DIR chooses another place): every
# folder above the browsed one is open in the tree, so a place other
# programs write to, such as /tmp, is not quiet. BROWSE_CHURN_SHOT=file.png
# keeps a picture of the screen at the end. Needs xvfb-run, xdotool,
# openbox, ImageMagick's import and perl (Debian packages xvfb, xdotool,
# openbox, imagemagick, perl).
set -euo pipefail
cd "$(dirname "$0")/.."

program=${1:-build/release/apps/pixwright/pixwright}
[ -x "$program" ] || { echo "no program at $program (build the release build first)" >&2; exit 1; }
program=$(realpath "$program")
for tool in xvfb-run xdotool openbox perl; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 1; }
done

if [ "${BROWSE_CHURN_INNER:-}" != 1 ]; then
  grep -m1 'model name' /proc/cpuinfo
  grep -m1 'cpu family' /proc/cpuinfo
  grep -m1 -P '^model\t' /proc/cpuinfo
  exec env BROWSE_CHURN_INNER=1 xvfb-run -a -s '-screen 0 1600x1000x24' "$0" "$@"
fi

place=${BROWSE_CHURN_DIR:-build}
mkdir -p "$place"
scratch=$(mktemp -d "$(realpath "$place")/browse-churn.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

above=$scratch/above
browsed=$above/browsed
mkdir -p "$browsed/sub" "$browsed/quiet-a" "$above/beside" "$scratch/config" "$scratch/data"

openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

# A fresh settings folder: Browse opens on the current folder.
(cd "$browsed" && exec env XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" \
   "$program" >/dev/null 2>&1) &
app=$!
pids+=($app)

window=
for _ in $(seq 100); do
  window=$(xdotool search --onlyvisible --pid "$app" 2>/dev/null | head -1 || true)
  [ -n "$window" ] && break
  kill -0 "$app" 2>/dev/null || { echo "the program ended at start" >&2; exit 1; }
  sleep 0.2
done
[ -n "$window" ] || { echo "no window of the program" >&2; exit 1; }
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
sleep 1
# File, Browse: as a user opens it.
xdotool key --clearmodifiers alt+f
sleep 0.5
xdotool key b
sleep 4

ticks() {
  # Fields 14 and 15, counted after the command name (which may hold blanks).
  local stat
  stat=$(<"/proc/$app/stat")
  stat=${stat##*) }
  read -r -a fields <<<"$stat"
  echo $((fields[11] + fields[12]))
}
measure() {
  local before after
  before=$(ticks)
  sleep 10
  after=$(ticks)
  echo $((after - before))
}
# 100 files a second in folder $1, each deleted a fifth of a second after it
# was made, until killed.
churn() {
  perl -MTime::HiRes=sleep,time -e '
    my $dir = shift; my $start = time; my $i = 0; my @live;
    while (1) {
      my $name = "$dir/f" . ($i % 100000) . ".tmp";
      open(my $f, ">", $name) and close($f);
      push @live, $name;
      unlink(shift @live) if @live > 20;
      ++$i;
      my $wait = $start + $i / 100 - time;
      sleep($wait) if $wait > 0;
    }' "$1" &
  churner=$!
  pids+=($churner)
  sleep 2
  measure
  kill "$churner"
  wait "$churner" 2>/dev/null || true
  rm -f "$1"/f*.tmp
  sleep 2
}

echo "Pixwright's processor time in clock ticks ($(getconf CLK_TCK) a second) over 10 s, Browse open on folder 'browsed':"
echo "  quiet:                                  $(measure)"
echo "  churn in a subfolder (shown, collapsed): $(churn "$browsed/sub")"
echo "  churn in the browsed folder (expanded):  $(churn "$browsed")"
echo "  churn in the folder above (expanded):    $(churn "$above")"
echo "  quiet again:                            $(measure)"
if [ -n "${BROWSE_CHURN_SHOT:-}" ]; then import -window root "$BROWSE_CHURN_SHOT"; fi
