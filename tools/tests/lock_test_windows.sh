#!/bin/sh
# lock_test_windows.sh WINE-RUN PREFIX TOOL: the lock of quorxml.exe under
# Wine. Runs of set, del and fmt -i on one file at once each exit 0 with
# their change in the final file, leaving nothing beside it; a run that
# cannot get the lock in time exits 1 with the file unchanged. The Windows
# builds' ctest runs it; the Linux tests of the lock are in tool_test.cc.
set -eu
run=$1
prefix=$2
tool=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/quorxml-lock-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
  echo "lock_test_windows.sh: $*" >&2
  exit 1
}
quorxml() { (cd "$work" && "$run" "$prefix" "$tool" "$@"); }

for round in 1 2; do
  printf '<r d1="x" d0="x" d2="x"/>' >"$work/f.qxml"
  pids=
  for i in 0 1 2 3 4 5; do
    quorxml set --lock-timeout 60 f.qxml "@k$i" "v$i" >"$work/out.set$i" 2>&1 &
    pids="$pids $!"
  done
  for i in 0 1 2; do
    quorxml del --lock-timeout 60 f.qxml "@d$i" >"$work/out.del$i" 2>&1 &
    pids="$pids $!"
  done
  quorxml fmt -i --lock-timeout 60 f.qxml >"$work/out.fmt" 2>&1 &
  pids="$pids $!"
  for pid in $pids; do
    wait "$pid" || fail "round $round: a run failed: $(cat "$work"/out.*)"
  done
  expected='<r k0="v0" k1="v1" k2="v2" k3="v3" k4="v4" k5="v5"/>'
  [ "$(cat "$work/f.qxml")" = "$expected" ] || fail "round $round: the file holds $(cat "$work/f.qxml")"
  rm -f "$work"/out.*
  [ "$(ls -A "$work")" = f.qxml ] || fail "round $round: left beside the file: $(ls -A "$work")"
done

# The lock file is held by another process through fcntl, as Wine holds the
# locks of LockFileEx: the run gives up after its timeout.
command -v python3 >/dev/null || { echo "lock_test_windows.sh: no python3, the timeout is not tested"; exit 0; }
before=$(cat "$work/f.qxml")
python3 - "$work/.f.qxml.quorxml-lock" "$work/held" <<'PY' &
import fcntl, os, sys, time
fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT, 0o644)
fcntl.lockf(fd, fcntl.LOCK_EX, 1, 0)
open(sys.argv[2], "w").close()
time.sleep(3)
PY
holder=$!
while [ ! -e "$work/held" ]; do sleep 0.05; done
status=0
message=$(quorxml set --lock-timeout 0.5 f.qxml @late 1 2>&1) || status=$?
message=$(printf '%s' "$message" | tr -d '\r')
[ "$status" = 1 ] || fail "a run without the lock exited $status: $message"
[ "$message" = "quorxml set: 'f.qxml' is unchanged: another run holds its lock and did not release it within 0.5 seconds; --lock-timeout SECONDS waits longer" ] ||
  fail "a run without the lock said: $message"
[ "$(cat "$work/f.qxml")" = "$before" ] || fail "a run without the lock wrote $(cat "$work/f.qxml")"
# Once it is released, a run that waits gets it.
quorxml set --lock-timeout 20 f.qxml @late 1 || fail "a run that waited for the lock failed"
wait "$holder" || true
[ "$(cat "$work/f.qxml")" = '<r k0="v0" k1="v1" k2="v2" k3="v3" k4="v4" k5="v5" late="1"/>' ] ||
  fail "after the wait the file holds $(cat "$work/f.qxml")"
echo "lock_test_windows.sh: passed"
