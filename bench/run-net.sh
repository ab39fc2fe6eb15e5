#!/usr/bin/env bash
# Network read speed: `read` of a 50 MB file over HTTP from the lab's nginx
# and `read/binary` of the same file over FTP, each against curl fetching the
# same URL in the same run; plus the interpreter's peak memory for each.
#
# Needs a running netlab (source its env first).  Options: --runs N
# (default 5), --size MB (default 50).  Environment: VIEW (a vanto-view to
# use as it is; default: build build/release's).  Prints the times, the
# ratios to curl and peak memory as a multiple of the file size.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

runs=5
size_mb=50
while (($#)); do
    case $1 in
        --runs) runs=$2; shift 2 ;;
        --size) size_mb=$2; shift 2 ;;
        *) echo "usage: $0 [--runs N] [--size MB]" >&2; exit 2 ;;
    esac
done

for var in NETLAB_WWW_ROOT NETLAB_FTP_HOME NETLAB_HTTP_URL NETLAB_FTP_PORT NETLAB_USER NETLAB_PASS NETLAB_HOST; do
    [[ -n ${!var:-} ]] || { echo "netlab is not running: source \$NETLAB_DIR/env ($var unset)" >&2; exit 1; }
done
for tool in hyperfine curl /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
view=${VIEW:-}
if [[ -z $view ]]; then
    cmake --build build/release --target vanto-view -j2 >/dev/null
    view=build/release/vanto-view
fi

name=bench-net-$$.bin
bytes=$((size_mb * 1024 * 1024))
work=$(mktemp -d /tmp/vanto-net-bench.XXXXXX)
cleanup() { rm -rf "$work" "$NETLAB_WWW_ROOT/$name" "$NETLAB_FTP_HOME/$name"; }
trap cleanup EXIT
head -c "$bytes" /dev/urandom >"$work/$name"
cp "$work/$name" "$NETLAB_WWW_ROOT/$name"
chmod 644 "$NETLAB_WWW_ROOT/$name"
cp "$work/$name" "$NETLAB_FTP_HOME/$name"
chmod 644 "$NETLAB_FTP_HOME/$name"

http_url=$NETLAB_HTTP_URL/$name
ftp_url=ftp://$NETLAB_USER:$NETLAB_PASS@$NETLAB_HOST:$NETLAB_FTP_PORT/$name
# Each script checks the length, so a failed fetch cannot look fast.
printf 'if %s <> length? read %s [quit 1]\n' "$bytes" "$http_url" >"$work/http.vt"
printf 'if %s <> length? read/binary %s [quit 1]\n' "$bytes" "$ftp_url" >"$work/ftp.vt"

# mean_of JSON: the mean time of the first and second command.
means() { python3 -c 'import json,sys; r=json.load(open(sys.argv[1]))["results"]; print(r[0]["mean"], r[1]["mean"])' "$1"; }
peak_kib() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }

for kind in http ftp; do
    url_var=${kind}_url
    hyperfine --runs "$runs" --warmup 1 --export-json "$work/$kind.json" \
        -n "vanto $kind" "$view $work/$kind.vt" \
        -n "curl $kind" "curl -s -o /dev/null ${!url_var}" >&2
    read -r vanto curl_s < <(means "$work/$kind.json")
    rss=$(peak_kib "$view" "$work/$kind.vt")
    python3 - "$kind" "$vanto" "$curl_s" "$rss" "$bytes" <<'EOF'
import sys
kind, vanto, curl, rss, size = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
print(f"{kind}: vanto {vanto*1000:.0f} ms, curl {curl*1000:.0f} ms, ratio {vanto/curl:.2f} (limit 1.5); "
      f"peak memory {rss/1024:.0f} MiB = {rss*1024/size:.2f} x the file (limit 3)")
EOF
done
