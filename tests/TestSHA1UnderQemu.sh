#!/usr/bin/env bash
# Runs the SHA-NI engine's tests under qemu-x86_64 -cpu max, for machines without the SHA
# instructions. Exits 77 (CTest's skip) where no qemu-x86_64 here can run them.
# Usage: TestSHA1UnderQemu.sh PROBE TESTS
set -uo pipefail
probe=$1
tests=$2

qemu=$(command -v qemu-x86_64) || {
  echo "SKIPPED: no qemu-x86_64 (scripts/install-deps.sh installs qemu-user from bookworm-backports)"
  exit 77
}
if ! probe_output=$("$qemu" -cpu max "$probe" 2>&1); then
  echo "SKIPPED: $("$qemu" --version | head -n 1) cannot run the SHA instructions: $probe_output"
  exit 77
fi

output=$("$qemu" -cpu max "$tests" --gtest_filter='SHA1*/ShaNi*' 2>&1)
status=$?
echo "$output"
[ $status -eq 0 ] || exit $status
# The probe saw the instructions, so the engine must have run, not skipped.
if grep -q '^\[  SKIPPED \]' <<<"$output" || ! grep -q '^\[  PASSED  \] [1-9]' <<<"$output"; then
  echo "FAILED: the SHA-NI tests did not run under $qemu although the probe passed"
  exit 1
fi
