#!/usr/bin/env bash
# Tries the README's commands as a new user would, on a fresh Debian of SUITE: a minimal system
# from mmdebstrap (with git, make and ca-certificates only), this repository's HEAD cloned into it,
# and in a chroot inside a private mount namespace `make run` (the window must appear on an Xvfb
# display of this machine, and is closed once it is up), then `make test`. Prints how long each
# step took. Needs root, mmdebstrap, Xvfb, xdotool, python3 and the network.
# Usage: fresh-check.sh [--run-only] [--deb] [--keep] SUITE
#   --run-only   stop after make run (CI's half)
#   --deb        after make run, make deb-check in the same system; then the package in a clean
#                one from the same base (scripts/package-install-check.sh): apt-get install
#                ./dist/quarnel_*.deb pulls no build tool, quarnel --version runs, the window
#                comes up, apt-get purge quarnel leaves none of its files
#   --keep       leave the temporary folder (its path is printed)
# FRESH_CHECK_TMP: where the temporary folder goes (default /var/tmp; it needs a few GB).
set -euo pipefail
trap 'echo "fresh-check: failed at line $LINENO: $BASH_COMMAND (exit $?)" >&2' ERR

usage() { echo "usage: fresh-check.sh [--run-only] [--deb] [--keep] SUITE   (e.g. bookworm, trixie)" >&2; }
run_only=false
deb=false
keep=false
while [ $# -gt 0 ]; do
  case $1 in
    --run-only) run_only=true ;;
    --deb) deb=true ;;
    --keep) keep=true ;;
    -h | --help) usage; exit 0 ;;
    -*) usage; exit 2 ;;
    *) break ;;
  esac
  shift
done
[ $# -eq 1 ] || { usage; exit 2; }
suite=$1

if [ "$(id -u)" -ne 0 ]; then
  echo "fresh-check: needs root (mmdebstrap, mounts, chroot): sudo $0 $*" >&2
  exit 1
fi
for tool in mmdebstrap unshare chroot Xvfb xdotool git python3; do
  command -v "$tool" >/dev/null 2>&1 || { echo "fresh-check: $tool is missing on this machine" >&2; exit 1; }
done

repo=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
head=$(git -C "$repo" rev-parse HEAD)
[ -z "$(git -C "$repo" status --porcelain --untracked-files=no)" ] ||
  echo "fresh-check: testing the commit HEAD ($head); uncommitted changes are left out"

work=$(mktemp -d "${FRESH_CHECK_TMP:-/var/tmp}/quarnel-fresh-$suite.XXXXXX")
root=$work/root
xvfb_pid=
inside_pid=
cleanup() {
  local status=$?
  set +e
  trap - ERR
  # The chroot's mounts live in its own namespace and go with its last process.
  [ -n "$inside_pid" ] && kill -- -"$inside_pid" 2>/dev/null && wait "$inside_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  if [ "$keep" = true ]; then
    echo "fresh-check: left $work"
  elif grep -qF " $work/" /proc/self/mounts; then
    echo "fresh-check: something is still mounted under $work; not removing it" >&2
  else
    rm -rf --one-file-system "$work"
  fi
  exit "$status"
}
trap cleanup EXIT

timings=()
started=0
begin() {
  echo "fresh-check [$suite]: $1"
  started=$(date +%s)
}
took() { # LABEL
  local seconds=$(($(date +%s) - started))
  timings+=("$(printf '%-40s %4d:%02d' "$1" $((seconds / 60)) $((seconds % 60)))")
  echo "fresh-check [$suite]: $1 took $((seconds / 60))m$((seconds % 60))s"
}

begin "mmdebstrap --variant=minbase --include=git,make,ca-certificates $suite"
mmdebstrap --quiet --variant=minbase --include=git,make,ca-certificates "$suite" "$work/base.tar"
took "mmdebstrap $suite"

begin "unpack, clone $head"
mkdir "$root"
tar -C "$root" --numeric-owner -xf "$work/base.tar"
# The package's clean system is unpacked from the same base later.
[ "$deb" = true ] || rm "$work/base.tar"
# apt inside needs the name server.
rm -f "$root/etc/resolv.conf"
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
git clone -q --no-hardlinks --no-checkout "$repo" "$root/root/quarnel"
git -C "$root/root/quarnel" checkout -q --detach "$head"
took "unpack and clone"

# The window shows on this machine's virtual X server; the chroot sees its socket.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || { echo "fresh-check: Xvfb did not start: $(cat "$work/xvfb.log")" >&2; exit 1; }
display=":$(head -n 1 "$work/display")"

# Runs a command in the chroot, in a private mount namespace with /proc, /sys, /dev and the X
# socket folder mounted (for make run only: make test starts X servers of its own, which must
# not take over this machine's sockets); its own process group, so that cleanup ends all of it.
cat >"$work/inside.sh" <<'EOF'
set -euo pipefail
root=$1 display=$2 command=$3 x_socket=$4
mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
mount --rbind /dev "$root/dev"
if [ "$x_socket" = yes ]; then
  mkdir -p "$root/tmp/.X11-unix"
  mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
fi
exec chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 DISPLAY="$display" \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  /bin/bash -c "cd /root/quarnel && $command"
EOF
inside() { # COMMAND yes|no (the X socket) [ROOT]; in the background, its pid in inside_pid
  setsid unshare --mount --propagation private bash "$work/inside.sh" "${3:-$root}" "$display" "$1" "$2" &
  inside_pid=$!
}
# The same, waited for; returns its exit status.
inside_wait() { # COMMAND yes|no [ROOT]
  local status=0
  inside "$@"
  wait "$inside_pid" || status=$?
  inside_pid=
  return $status
}

# Sends the window the window manager's close request, as its title bar's close button would.
close_window() { # WINDOW
  DISPLAY=$display python3 - "$1" <<'EOF'
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 24)]
d = x.XOpenDisplay(None)
if not d:
    sys.exit("cannot open the display")
event = ClientMessage(type=33, window=int(sys.argv[1]), format=32)  # 33: ClientMessage
event.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
event.data[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(d, int(sys.argv[1]), 0, 0, ctypes.byref(event))
x.XFlush(d)
EOF
}

# Starts COMMAND in the chroot ROOT, waits for the window, closes it as a user would and waits
# for the command to end; WHAT names it in the timings and the failures.
window_comes_up() { # COMMAND WHAT [ROOT]
  local window='' status=0
  begin "$2 (until the window is up)"
  inside "$1" yes "${3:-$root}"
  for _ in $(seq 3600); do # an hour at most, for a slow machine
    kill -0 "$inside_pid" 2>/dev/null || break
    window=$(DISPLAY=$display xdotool search --onlyvisible --name '^Brellin Quarnel$' 2>/dev/null | head -n 1) || true
    [ -n "$window" ] && break
    sleep 1
  done
  if [ -z "$window" ]; then
    wait "$inside_pid" || status=$?
    inside_pid=
    echo "fresh-check [$suite]: FAILED: $2 ended (exit $status) before the window appeared" >&2
    exit 1
  fi
  took "$2: window up"

  begin "closing the window"
  close_window "$window"
  wait "$inside_pid" || status=$?
  inside_pid=
  took "$2: window closed, ended"
  if [ $status -ne 0 ]; then
    echo "fresh-check [$suite]: FAILED: $2 exited $status after the window was closed" >&2
    exit 1
  fi
}

window_comes_up "make run" "make run"

if [ "$deb" = true ]; then
  begin "make deb-check"
  inside_wait "make deb-check" no || { echo "fresh-check [$suite]: FAILED: make deb-check" >&2; exit 1; }
  took "make deb (build, lintian, validators)"

  begin "the package in a clean $suite: apt-get install, quarnel --version"
  clean=$work/clean
  mkdir "$clean"
  tar -C "$clean" --numeric-owner -xf "$work/base.tar"
  rm "$work/base.tar"
  rm -f "$clean/etc/resolv.conf"
  cp -L /etc/resolv.conf "$clean/etc/resolv.conf"
  mkdir -p "$clean/root/quarnel"
  cp "$root"/root/quarnel/dist/quarnel_*.deb "$root/root/quarnel/scripts/package-install-check.sh" "$clean/root/quarnel/"
  inside_wait "bash package-install-check.sh install ./quarnel_*.deb" no "$clean" ||
    { echo "fresh-check [$suite]: FAILED: the package did not install cleanly" >&2; exit 1; }
  took "package: installed, --version"
  window_comes_up "quarnel" "package: quarnel" "$clean"
  begin "apt-get purge quarnel"
  inside_wait "bash package-install-check.sh purge" no "$clean" ||
    { echo "fresh-check [$suite]: FAILED: apt-get purge quarnel" >&2; exit 1; }
  took "package: purged, no file left"
fi

if [ "$run_only" = false ]; then
  begin "make test"
  inside "make test" no
  status=0
  wait "$inside_pid" || status=$?
  inside_pid=
  took "make test"
  if [ $status -ne 0 ]; then
    echo "fresh-check [$suite]: FAILED: make test exited $status" >&2
    exit 1
  fi
fi

echo "fresh-check [$suite]: PASSED at $head"
printf '  %s\n' "${timings[@]}"
