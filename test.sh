#!/usr/bin/env bash
# Configures, builds and runs every test from a fresh clone, stage by stage:
# the plain build (programs in build/bin), the same under AddressSanitizer
# and UBSan, a few seconds of every fuzz target, the man pages under
# mandoc, the layout of every C++ file against clang-format-14 and the
# checks of .clang-tidy over the native build, then the Windows builds: the Win32 layer's tests and the
# end-to-end suite under Wine, on the 64-bit and the 32-bit programs.
#
# Every stage runs, whatever the stages before it did. At the end comes the
# verdict: a table of the stages with what each passed, failed and skipped
# (scripts/verdict), the reasons for skipping counted, and as the last line
# "N passed, N failed, N skipped". The exit status is 1 when a stage failed.
set -uo pipefail
cd "$(dirname "$0")"
scripts/install-deps || exit 1
scripts/install-deps python3 || exit 1

ORVANE_VERDICT_DIR=$(mktemp -d /tmp/orvane-verdict-XXXXXX)
export ORVANE_VERDICT_DIR
trap 'rm -rf "$ORVANE_VERDICT_DIR"' EXIT

# stage NAME [--junit FILE] COMMAND...: runs COMMAND as the stage NAME. With
# --junit, its counts are ctest's from FILE; a stage without may record its
# own (scripts/verdict record), else it counts as one check, passed or
# failed by its exit status.
stage() {
  local name=$1 junit="" started before status
  shift
  if [ "$1" = --junit ]; then junit=$2; shift 2; rm -f "$junit"; fi
  printf '\n\033[1m=== %s\033[0m\n' "$name"
  before=$(find "$ORVANE_VERDICT_DIR" -name '*.json' | wc -l)
  started=$SECONDS
  "$@"
  status=$?
  if [ -n "$junit" ]; then
    scripts/verdict record "$name" --junit "$junit" --status "$status" \
      --seconds $((SECONDS - started))
  fi
  scripts/verdict settle "$name" "$before" "$status" $((SECONDS - started))
}

stage "native"     --junit build/test-results.xml          cmake --workflow --preset default
stage "sanitizers" --junit build-sanitize/test-results.xml cmake --workflow --preset sanitize
stage "fuzz"                                               scripts/fuzz
stage "man pages"                                          scripts/lint-man
stage "format"                                             scripts/check-format
stage "clang-tidy"                                         scripts/tidy
stage "Windows"                                            scripts/test-windows

printf '\n\033[1m=== verdict\033[0m\n'
scripts/verdict table
