#!/usr/bin/env bash
# One entry point for setting up, building and testing VANTO.
#
#   bash build.sh run [script [args...]]   install what is missing, build, start the console or run a script
#   bash build.sh test                     install what is missing, build both builds, run the whole suite
#   bash build.sh build                    build the Release build only
#   bash build.sh difftest [minutes]       the differential test for that long (default 60)
set -euo pipefail
cd "$(dirname "$0")"
top=$PWD
# Compiler cache entries keyed on paths inside the checkout, so that any
# clone of it reuses what another clone compiled.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$top}

install_deps() {
    local missing=()
    while read -r pkg; do
        [[ -z "$pkg" || "$pkg" == \#* ]] && continue
        dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg")
    done < deps.txt
    if ((${#missing[@]})); then
        echo "installing: ${missing[*]}" >&2
        if [ "$(id -u)" -ne 0 ]; then sudo=sudo; else sudo=; fi
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
    fi
}

configure_build() {  # dir, extra cmake args...
    local dir=$1; shift
    cmake -S "$top" -B "$dir" -G Ninja "$@" >/dev/null
    cmake --build "$dir"
}

# The Release build is profile-guided: an instrumented interpreter runs the
# training script, and the optimised build compiles with what it recorded.
# Training is repeated only when the instrumented interpreter was rebuilt.
build_release() {
    local data=$top/build/pgo-data
    cmake -S "$top" -B build/pgo-gen -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTO_PGO=generate \
        -DVANTO_PGO_DIR="$data" >/dev/null
    cmake --build build/pgo-gen --target vanto-view
    if [[ ! -f $data/trained || build/pgo-gen/vanto-view -nt $data/trained ]]; then
        rm -rf "$data"
        mkdir -p "$data"
        build/pgo-gen/vanto-view cmake/pgo/train.vt >/dev/null
        touch "$data/trained"
    fi
    configure_build build/release -DCMAKE_BUILD_TYPE=Release -DVANTO_PGO=use -DVANTO_PGO_DIR="$data"
}

# The reference evaluator, without plans, kernels or caches: what the
# differential test compares the Release build with.
build_plain() {
    cmake -S "$top" -B build/plain -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTO_PLAIN_EVAL=ON >/dev/null
    cmake --build build/plain --target vanto-view
}

# The network tests talk to real servers on loopback (netlab).  A fresh lab
# is started for the run, on ports of its own so that a lab already running
# for development is left alone, and stopped on exit.  When it cannot start,
# its variables are cleared so the network tests fail rather than pass
# against some other lab or skip.
netlab_home=${NETLAB_HOME:-$top/../shared/netlab}
# A clone outside the project folder still finds the lab where it is kept.
[ -d "$netlab_home" ] || netlab_home=/work/shared/netlab
start_netlab() {
    NETLAB_DIR=$(mktemp -d /tmp/vanto-netlab.XXXXXX)
    chmod 755 "$NETLAB_DIR"
    export NETLAB_DIR NETLAB_TRUST_CA=0
    export NETLAB_FTP_PORT=22121 NETLAB_FTP_NOPASV_PORT=22122 NETLAB_FTP_MLSD_PORT=22123
    export NETLAB_FTP_PASV_MIN=31000 NETLAB_FTP_PASV_MAX=31039
    export NETLAB_FTP_NOPASV_PASV_MIN=31040 NETLAB_FTP_NOPASV_PASV_MAX=31069
    export NETLAB_FTP_MLSD_PASV_MIN=31070 NETLAB_FTP_MLSD_PASV_MAX=31100
    export NETLAB_POP3_PORT=21110 NETLAB_IMAP_PORT=21143
    export NETLAB_SMTP_PORT=22525 NETLAB_SMTP_AUTH_PORT=22526 NETLAB_SMTP_LOGIN_PORT=22527
    export NETLAB_SMTP_HELO_PORT=22528 NETLAB_HTTP_PORT=28080 NETLAB_HTTPS_PORT=28443
    netlab_dir_started=$NETLAB_DIR
    trap stop_netlab EXIT
    if "$netlab_home/start" >/dev/null && [ -f "$NETLAB_DIR/env" ]; then
        . "$NETLAB_DIR/env"
    else
        echo "build.sh: netlab did not start; the network tests will fail" >&2
        unset $(compgen -v NETLAB_) || true
    fi
}

stop_netlab() {
    [ -n "${netlab_dir_started:-}" ] || return 0
    "$netlab_home/stop" "$netlab_dir_started" >/dev/null 2>&1 || true
    rm -rf "$netlab_dir_started"
}

difftest() {  # difftest.py options...
    python3 tests/difftest/difftest.py --fast build/release/vanto-view --plain build/plain/vanto-view --jobs 2 "$@"
}

case "${1:-run}" in
    run)
        install_deps
        build_release >&2
        shift || true
        exec build/release/vanto-view "$@"
        ;;
    build)
        install_deps
        build_release
        ;;
    test)
        install_deps
        build_release
        start_netlab
        (cd build/release && ctest --output-on-failure -j2)
        build_plain
        difftest --count 1000 --seed ci --max-reduce 3 --reduce-seconds 30
        configure_build build/sanitize -DCMAKE_BUILD_TYPE=Debug -DVANTO_SANITIZE=ON
        (cd build/sanitize && ctest --output-on-failure -j2)
        configure_build build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTO_FUZZ=ON \
            -DCMAKE_CXX_COMPILER=clang++
        (cd build/fuzz && ctest --output-on-failure -L fuzz -j2)
        ;;
    difftest)
        install_deps
        build_release
        build_plain
        difftest --minutes "${2:-60}" --seed "$(date +%s)" --progress 1000 --max-reduce 20
        ;;
    *)
        echo "usage: bash build.sh run [script] | test | build | difftest [minutes]" >&2
        exit 2
        ;;
esac
