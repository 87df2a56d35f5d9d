# The checks of a test written in shell: each is run and reported by name, and the test's status
# says whether all of them held. Sourced by the test; `checks_report` ends it.

checks=0
failures=0

check() {  # check NAME COMMAND...: runs a check and reports it
  local name=$1
  shift
  checks=$((checks + 1))
  if "$@"; then
    echo "ok: $name"
  else
    echo "FAILED: $name"
    failures=$((failures + 1))
  fi
}

checks_report() {  # prints the count and succeeds only when every check held
  echo "$((checks - failures)) passed, $failures failed"
  ((failures == 0))
}
