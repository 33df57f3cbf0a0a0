#!/usr/bin/env bash
# Runs the README's test command (scripts/test.sh with warnings as errors, then
# scripts/check-style.sh) on a fresh Debian machine: a root made from Debian's mirror with
# mmdebstrap, holding a clean clone of this repository at HEAD and nothing else beyond what
# scripts/install-deps.sh brings. Needs root (or sudo) and the mmdebstrap package, which it
# installs when missing. Exits with the status of the first of build, tests and style check that
# failed, 0 when none did.
#
#   scripts/fresh-root.sh [--keep DIR] [--source DIR] [--run COMMAND] RELEASE
#
#   RELEASE       bookworm, trixie, 12 or 13
#
#   --keep DIR    make the root in DIR and leave it there; when DIR already holds a root from an
#                 earlier --keep, use it as it is (no new root, no new clone)
#   --source DIR  test the checkout in DIR (bind-mounted, built in a folder of the root) instead
#                 of a clone at HEAD: for iterating on changes not yet committed
#   --run COMMAND after installing the packages, run COMMAND (bash, in the checkout, build folder
#                 /build, no network) instead of the build, the tests and the style check
#
# CMAKE_BUILD_PARALLEL_LEVEL, when set, is passed on to the build (all cores otherwise).
#
# A plain chroot is not enough for the web engine's bubblewrap sandbox, so each step enters the
# root through a private mount namespace and pivot_root, with /proc, /sys, /dev, /dev/pts and a
# fresh /dev/shm. Packages are installed in a step with the host's network; the build and the
# tests run in a private network namespace with loopback only, so that their servers and X
# displays stay apart from the host's.
set -euo pipefail

# The mirror this machine's apt is configured with for Debian's archive (`debian`) or its security
# archive (`debian-security`), so that the root comes from where the machine's packages come
# from; Debian's own address where none is configured.
configured_mirror() {
    local archive=$1 uri
    uri=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources \
              2>/dev/null | grep -oE "(https?|file)://[^ ]*/$archive/?( |$)" | head -n 1 | tr -d ' ' || true)
    echo "${uri:-http://deb.debian.org/$archive}"
}

usage() {
    echo "usage: $0 [--keep DIR] [--source DIR] [--run COMMAND] bookworm|trixie|12|13" >&2
    exit 2
}

# All in one function, which bash reads whole before running it: an edit of this file while it
# runs does not change what runs.
main() {
    if [ "$(id -u)" -ne 0 ]; then
        # Everything below needs root: mounts, namespaces, the root's files.
        exec sudo ${CMAKE_BUILD_PARALLEL_LEVEL:+CMAKE_BUILD_PARALLEL_LEVEL="$CMAKE_BUILD_PARALLEL_LEVEL"} \
            "$0" "$@"
    fi

    keep_dir=""
    source_dir=""
    run_command=""
    release=""
    while [ $# -gt 0 ]; do
        case "$1" in
        --keep) keep_dir=${2:?}; shift 2 ;;
        --source) source_dir=$(realpath "${2:?}"); shift 2 ;;
        --run) run_command=${2:?}; shift 2 ;;
        -h | --help) usage ;;
        -*) usage ;;
        *) [ -z "$release" ] || usage; release=$1; shift ;;
        esac
    done
    case "$release" in
    12 | bookworm) suite=bookworm ;;
    13 | trixie) suite=trixie ;;
    *) usage ;;
    esac

    # Run through sudo, the checkouts belong to someone else: let git read them all the same.
    export GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=safe.directory GIT_CONFIG_VALUE_0='*'
    repo=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
    source_git=""
    if [ -n "$source_dir" ]; then
        source_git=$(git -C "$source_dir" rev-parse --path-format=absolute --git-common-dir)
    fi
    commit=$(git -C "$repo" rev-parse HEAD)

    stage_names=()
    stage_seconds=()
    stage_start=0
    begin_stage() {
        stage_start=$(date +%s)
        echo "=== $suite: $1 ($(date -u +%H:%M:%S) UTC)"
        stage_names+=("$1")
    }
    end_stage() {
        local seconds=$(($(date +%s) - stage_start))
        stage_seconds+=("$seconds")
        printf '=== %s: %s took %dm%02ds\n' "$suite" "${stage_names[-1]}" $((seconds / 60)) \
            $((seconds % 60))
    }
    print_times() {
        local i
        echo "=== $suite: times on $(nproc) cores"
        for i in "${!stage_seconds[@]}"; do
            printf '    %-22s %3dm%02ds\n' "${stage_names[$i]}" $((stage_seconds[i] / 60)) \
                $((stage_seconds[i] % 60))
        done
    }

    if ! command -v mmdebstrap > /dev/null; then
        begin_stage "install mmdebstrap"
        DEBIAN_FRONTEND=noninteractive apt-get update -q
        DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends mmdebstrap
        end_stage
    fi

    root=""
    step_pid=""
    cleanup() {
        local status=$?
        trap - EXIT INT TERM HUP
        # unshare ignores TERM while its child runs; killed, it takes the step's whole process
        # namespace with it (--kill-child).
        if [ -n "$step_pid" ]; then kill -KILL "$step_pid" 2> /dev/null && wait "$step_pid" || true; fi
        # Every mount was made in a private namespace that ended with its step: nothing to unmount.
        if [ -n "$root" ] && [ -z "$keep_dir" ]; then
            rm -rf --one-file-system "$root"
        fi
        exit "$status"
    }
    trap cleanup EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    trap 'exit 129' HUP

    if [ -n "$keep_dir" ]; then
        mkdir -p "$keep_dir"
        root=$(realpath "$keep_dir")
    else
        root=$(mktemp -d "${TMPDIR:-/tmp}/vistrel-$suite-XXXXXX")
    fi

    # Runs a command as root in the fresh root. The first argument says whether the step has the
    # host's network ("net") or only a loopback of its own ("nonet").
    in_root() {
        local network=$1
        shift
        local unshare_args=(--mount --propagation private --pid --fork --kill-child)
        if [ "$network" = nonet ]; then
            unshare_args+=(--net)
        fi
        unshare "${unshare_args[@]}" /bin/bash -euc '
            root=$1 network=$2 source=$3 source_git=$4 jobs=$5
            shift 5
            PATH=/usr/sbin:/usr/bin:/sbin:/bin
            mount --bind "$root" "$root"
            mount -t proc proc "$root/proc"
            mount --rbind /sys "$root/sys"
            mount --rbind /dev "$root/dev"
            mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts "$root/dev/pts"
            mount --bind "$root/dev/pts/ptmx" "$root/dev/ptmx"
            mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$root/dev/shm"
            mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
            if [ "$network" = net ]; then
                mount --bind /etc/resolv.conf "$root/etc/resolv.conf"
            fi
            if [ -n "$source" ]; then
                mkdir -p "$root/src/vistrel"
                mount --bind "$source" "$root/src/vistrel"
                # A worktree names its repository by an absolute path: give it the same one.
                mkdir -p "$root$source_git"
                mount --bind "$source_git" "$root$source_git"
            fi
            cd "$root"
            mkdir -p .host
            pivot_root . .host
            umount -l /.host
            # The root'"'"'s own iproute2: the host needs none.
            if [ "$network" = nonet ]; then ip link set lo up; fi
            cd /src/vistrel
            # Not exec: this shell stays the namespace'"'"'s process 1, which reaps orphans and lets
            # the command take signals as anywhere (xvfb-run as process 1 never sees Xvfb ready).
            env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 TERM=dumb \
                GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=safe.directory GIT_CONFIG_VALUE_0="*" \
                VISTREL_BUILD_DIR=/build VISTREL_WERROR=ON ${jobs:+CMAKE_BUILD_PARALLEL_LEVEL=$jobs} "$@"
        ' in-root "$root" "$network" "$source_dir" "$source_git" \
            "${CMAKE_BUILD_PARALLEL_LEVEL:-}" "$@" &
        step_pid=$!
        wait "$step_pid" || { local status=$?; step_pid=""; return "$status"; }
        step_pid=""
    }

    if [ -x "$root/usr/bin/apt-get" ]; then
        echo "=== $suite: using the root kept in $root"
    else
        begin_stage "make the root"
        mmdebstrap --variant=apt --include=git,ca-certificates,iproute2,mount \
            --aptopt='Acquire::Retries "3"' "$suite" "$root" \
            "deb $(configured_mirror debian) $suite main" \
            "deb $(configured_mirror debian) $suite-updates main" \
            "deb $(configured_mirror debian-security) $suite-security main"
        : > "$root/etc/resolv.conf"
        mkdir -p "$root/build"
        end_stage
    fi

    if [ -z "$source_dir" ] && [ ! -d "$root/src/vistrel/.git" ]; then
        begin_stage "clone"
        git clone -q --no-checkout "$repo" "$root/src/vistrel"
        git -C "$root/src/vistrel" fetch -q "$repo" "$commit"
        git -C "$root/src/vistrel" -c advice.detachedHead=false checkout -q --detach "$commit"
        echo "commit $(git -C "$root/src/vistrel" log -1 --format='%h %s')"
        end_stage
    fi

    begin_stage "install packages"
    in_root net scripts/install-deps.sh
    end_stage

    if [ -n "$run_command" ]; then
        in_root nonet /bin/bash -c "$run_command"
        return
    fi

    begin_stage "build"
    build_status=0
    in_root nonet scripts/build.sh || build_status=$?
    end_stage

    test_status=1
    style_status=1
    if [ "$build_status" -eq 0 ]; then
        begin_stage "tests"
        test_status=0
        in_root nonet scripts/test.sh || test_status=$?
        end_stage

        begin_stage "style"
        style_status=0
        in_root nonet scripts/check-style.sh || style_status=$?
        end_stage
    fi

    print_times
    echo "=== $suite: build $build_status, tests $test_status, style $style_status"
    local status
    for status in "$build_status" "$test_status" "$style_status"; do
        [ "$status" -eq 0 ] || return "$status"
    done
}

main "$@"
