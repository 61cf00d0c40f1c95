#!/usr/bin/env bash
# Runs a command with market stand-ins on loopback: plain HTTP, and HTTPS with a
# certificate made for this run and trusted by nobody. Their bases are handed on in
# TARNIVEX_TEST_STANDIN and TARNIVEX_TEST_STANDIN_TLS; the plain one's other API host, down
# (every connection refused), in TARNIVEX_TEST_STANDIN_DOWN. With TARNIVEX_CERT_TOOL set (a
# command taking "add|remove CERT"), a third one, TARNIVEX_TEST_STANDIN_TRUSTED, serves a
# certificate for localhost that the tool adds to the trusted roots for the run and removes
# after. Every stand-in is stopped by process id.
# usage: with_standin.sh STANDIN COMMAND...
set -euo pipefail
standin=$1
shift
work=$(mktemp -d)
pids=()
trusted_cert=
cleanup() {
  if [ -n "$trusted_cert" ]; then ${TARNIVEX_CERT_TOOL} remove "$trusted_cert" >/dev/null 2>&1 || true; fi
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost -addext subjectAltName=DNS:localhost \
  -keyout "$work/key.pem" -out "$work/cert.pem" >/dev/null 2>&1

# Starts one stand-in and sets `port` once it listens. Not run in a subshell, so that its
# process id reaches the cleanup.
start() {
  local out=$1
  shift
  "$standin" --port 0 "$@" >"$out" 2>&1 &
  pids+=($!)
  local i
  for i in $(seq 100); do
    port=$(sed -n 's/^listening 127.0.0.1:\([0-9]*\).*/\1/p' "$out" | head -1)
    [ -n "$port" ] && return 0
    sleep 0.05
  done
  echo "the stand-in did not start: $(cat "$out")" >&2
  return 1
}
# The plain one's other API host is down; it prints that host's port with its own.
start "$work/plain.out" --second-host down
plain=$port
down=$(sed -n 's/^second 127.0.0.1:\([0-9]*\) down.*/\1/p' "$work/plain.out" | head -1)
start "$work/tls.out" --cert "$work/cert.pem" --key "$work/key.pem"
tls=$port
if [ -n "${TARNIVEX_CERT_TOOL:-}" ]; then
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost -addext subjectAltName=DNS:localhost \
    -addext basicConstraints=critical,CA:TRUE -keyout "$work/trusted-key.pem" -out "$work/trusted.pem" >/dev/null 2>&1
  ${TARNIVEX_CERT_TOOL} add "$work/trusted.pem"
  trusted_cert="$work/trusted.pem"
  start "$work/trusted.out" --cert "$work/trusted.pem" --key "$work/trusted-key.pem"
  trusted=$port
  export TARNIVEX_TEST_STANDIN_TRUSTED="https://localhost:$trusted"
fi
export TARNIVEX_TEST_STANDIN="http://127.0.0.1:$plain"
export TARNIVEX_TEST_STANDIN_DOWN="http://127.0.0.1:$down"
export TARNIVEX_TEST_STANDIN_TLS="https://localhost:$tls"
"$@"
