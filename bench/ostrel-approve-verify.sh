#!/usr/bin/env bash
# Times `ostrel-approve verify` as a whole process against `openssl dgst -sha256 -verify` on the
# same key and the same kind of text. Every timed verify spends a fresh approval (one per run),
# so no run is a cheap replay refusal, and the book of used approvals grows as it does in use.
# Two cases: tasks.json holding only the approval of the run (installed before each run,
# outside the timing), and tasks.json holding every approval of the batch (a few hundred).
# The program runs in a private mount namespace whose home (the one of the password database)
# is a temporary folder, so the person's approval files are never read or written.
# Needs root (for unshare --mount), openssl and hyperfine.
# It prints hyperfine's table (means) and the median of each command with its ratio to openssl's.
# Usage: bench/ostrel-approve-verify.sh [path/to/ostrel-approve] [runs]
# With BENCH_KEEP=1 it only prepares the files and prints their folder (for a profiler).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
program="$(realpath "${1:-${QUELLIT_BUILD_DIR:-$root/build}/src/OstrelApprove/ostrel-approve}")"
runs="${2:-200}"
warmup=5
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
home="$work/home"
config="$home/.config/ostrel"
support="$home/.local/share/Ostrel"
mkdir -p "$config" "$support" "$work/one"
chmod 700 "$config"

openssl ecparam -name prime256v1 -genkey -noout -out "$work/key.pem" 2>/dev/null
openssl ec -in "$work/key.pem" -pubout -out "$work/pub.pem" 2>/dev/null
openssl ec -in "$work/key.pem" -pubout -outform DER -out "$work/pub.der" 2>/dev/null
tail -c 65 "$work/pub.der" > "$work/point"
public_key="$(openssl base64 -A -in "$work/point")"
device_id="$(openssl dgst -sha256 -r "$work/point" | cut -c1-16)"
stamp() { date -u -d "$1" +%Y-%m-%dT%H:%M:%S.000Z; }
signed_at="$(stamp '-5 seconds')"
expires_at="$(stamp '+25 minutes')"
action="git push origin feature/bench"
action_hash="$(printf '%s' "$action" | openssl dgst -sha256 -r | cut -c1-64)"

printf '[{"deviceId":"%s","name":"Bench phone","publicKey":"%s","addedAt":"%s","biometry":"faceID"}]' \
  "$device_id" "$public_key" "$signed_at" > "$config/approvers.json"

# One task of tasks.json: a request for the action with its own nonce, signed over the
# canonical text (the format tag and seven fields joined by "|").
task() {
  local id="$1" nonce payload signature
  nonce="$(openssl rand -hex 16)"
  payload="ostrel-approval-v1|$id|$action_hash|$nonce|$expires_at|approve|$signed_at|$device_id"
  signature="$(printf '%s' "$payload" | openssl dgst -sha256 -sign "$work/key.pem" | openssl base64 -A)"
  printf '{"id":"%s","title":"bench","approval":{"state":"approved","signed":{"v":1,"action":"%s","actionHash":"%s","nonce":"%s","createdAt":"%s","expiresAt":"%s"},"signature":{"decision":"approve","deviceId":"%s","signedAt":"%s","signature":"%s"}}}' \
    "$id" "$action" "$action_hash" "$nonce" "$signed_at" "$expires_at" "$device_id" "$signed_at" "$signature"
}

echo "Signing $((2 * (runs + warmup))) approvals with openssl…" >&2
count=$((runs + warmup))
for i in $(seq 1 "$count"); do
  { printf '['; task "one-$i"; printf ']'; } > "$work/one/$i.json"
done
{
  printf '['
  for i in $(seq 1 "$count"); do
    [ "$i" -gt 1 ] && printf ','
    task "all-$i"
  done
  printf ']'
} > "$work/all.json"

# The same key for openssl, over a canonical text of the same length as the requests'.
printf 'ostrel-approval-v1|one-1|%s|%s|%s|approve|%s|%s' "$action_hash" "$(openssl rand -hex 16)" \
  "$expires_at" "$signed_at" "$device_id" > "$work/payload"
openssl dgst -sha256 -sign "$work/key.pem" -out "$work/payload.sig" "$work/payload"

# hyperfine's --prepare steps run before every run, outside the timing: each hands out the next
# id and puts the tasks.json of its case in place. The timed commands are small scripts run by
# the same shell, which read the id with a builtin and exec the verifier, so the shell's start
# costs every side alike.
for case in one all openssl; do echo 0 > "$work/counter-$case"; done
cat > "$work/next-one.sh" <<NEXT
read n < "$work/counter-one"; n=\$((n + 1)); echo \$n > "$work/counter-one"; echo "one-\$n" > "$work/id"
cp "$work/one/\$n.json" "$support/tasks.json"
NEXT
cat > "$work/next-all.sh" <<NEXT
read n < "$work/counter-all"; n=\$((n + 1)); echo \$n > "$work/counter-all"; echo "all-\$n" > "$work/id"
cmp -s "$work/all.json" "$support/tasks.json" || cp "$work/all.json" "$support/tasks.json"
NEXT
cat > "$work/next-openssl.sh" <<NEXT
echo openssl > "$work/id"
NEXT
cat > "$work/approve.sh" <<APPROVE
read id < "$work/id"; exec "$program" verify "\$id" --action "$action"
APPROVE
cat > "$work/openssl.sh" <<OPENSSL
read id < "$work/id"; exec openssl dgst -sha256 -verify "$work/pub.pem" -signature "$work/payload.sig" "$work/payload"
OPENSSL

# One namespace for the whole batch, its home bound over the home of the password database.
# hyperfine stops at the first run that does not exit 0, so every timed verify verified.
cat > "$work/inside.sh" <<INSIDE
set -e
mount --bind "$home" "\$(getent passwd \$(id -u) | cut -d: -f6)"
hyperfine --warmup $warmup --runs "$runs" -N --export-markdown "$work/result.md" --export-csv "$work/result.csv" \
  --command-name "ostrel-approve verify (its approval alone in tasks.json)" \
  --prepare "sh $work/next-one.sh" "sh $work/approve.sh" \
  --command-name "ostrel-approve verify (among $count approvals in tasks.json)" \
  --prepare "sh $work/next-all.sh" "sh $work/approve.sh" \
  --command-name "openssl dgst -sha256 -verify" \
  --prepare "sh $work/next-openssl.sh" "sh $work/openssl.sh"
INSIDE
if [ -n "${BENCH_KEEP:-}" ]; then echo "$work"; trap - EXIT; exit 0; fi
unshare --mount sh "$work/inside.sh"
cat "$work/result.md"
# Means carry the machine's worst moments; the medians beside them, as ratios to openssl's.
awk -F, 'NR > 1 { name[NR] = $1; median[NR] = $4 } END {
  base = median[NR]
  for (i = 2; i <= NR; i++) printf "median %.1f ms (%.2f x openssl): %s\n", median[i] * 1000, median[i] / base, name[i]
}' "$work/result.csv"
