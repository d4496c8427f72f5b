# Sourced by the install checks: a scratch folder removed at exit, and
# failures counted, so that one run names every check that fails.
work=$(mktemp -d -t velmora-install-test.XXXXXX)
trap 'rm -rf "$work"' EXIT

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Ends the run with status 1 when any check failed; $1 names what was checked.
finish() {
  if ((failures > 0)); then
    echo "$failures checks failed" >&2
    exit 1
  fi
  echo "$1 passes every check"
  exit 0
}
