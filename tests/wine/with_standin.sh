#!/usr/bin/env bash
# Runs a command with two market stand-ins on loopback: plain HTTP, and HTTPS with a
# certificate made for this run and trusted by nobody. Their bases are handed on in
# TARNIVEX_TEST_STANDIN and TARNIVEX_TEST_STANDIN_TLS; both are stopped by process id.
# usage: with_standin.sh STANDIN COMMAND...
set -euo pipefail
standin=$1
shift
work=$(mktemp -d)
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost -addext subjectAltName=DNS:localhost \
  -keyout "$work/key.pem" -out "$work/cert.pem" >/dev/null 2>&1

# Starts one stand-in and prints its port once it listens.
start() {
  local out=$1
  shift
  "$standin" --port 0 "$@" >"$out" 2>&1 &
  pids+=($!)
  local i
  for i in $(seq 100); do
    if grep -q '^listening 127.0.0.1:' "$out"; then
      sed -n 's/^listening 127.0.0.1:\([0-9]*\).*/\1/p' "$out" | head -1
      return 0
    fi
    sleep 0.05
  done
  echo "the stand-in did not start: $(cat "$out")" >&2
  return 1
}
plain=$(start "$work/plain.out")
tls=$(start "$work/tls.out" --cert "$work/cert.pem" --key "$work/key.pem")
export TARNIVEX_TEST_STANDIN="http://127.0.0.1:$plain"
export TARNIVEX_TEST_STANDIN_TLS="https://localhost:$tls"
"$@"
