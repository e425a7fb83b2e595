#!/usr/bin/env bash
# A 32-bit-capable Wine for machines whose kernel cannot run 32-bit x86 code
# (no 32-bit code segment, so Debian's wine32 cannot start there): a Debian
# chroot with wine, wine64 and wine32:i386, in which 64-bit Windows code runs
# natively and 32-bit code under the chroot's qemu-i386, which the kernel is
# told to use for i386 programs (binfmt_misc) while a run lasts.
#
#     scripts/wine32.sh prepare
#         builds the chroot into the cache (mostly download and package
#         scripts: minutes on an idle machine, up to an hour on a busy one)
#         or reuses it; prints its folder on the last line
#     scripts/wine32.sh run [--bind DIR]... [--env NAME=VALUE]... [--] COMMAND [ARG...]
#         runs COMMAND in the chroot (prepared first if needed), with the
#         project's folder and each DIR mounted at the same path inside, the
#         working directory kept when it lies in one of them, and the given
#         variables set; passes COMMAND's exit status through
#     scripts/wine32.sh clean
#         removes what a killed run left behind (see below)
#
# The chroot is cached in ${DRVTEST_WINE32_CACHE:-~/.cache/drvtest}/wine32,
# keyed by the suite, the package list and this recipe's version. It is
# built under a temporary name and renamed when complete, so a killed build
# is never taken for a finished one. The mirror is the Debian mirror this
# machine's own apt sources name (DRVTEST_WINE32_MIRROR overrides it).
#
# Every mount, the binfmt_misc entry and the processes started in the chroot
# (wineserver, Xvfb) are removed when the script ends, however it ends. A
# run killed outright cannot do that; the next run (under the same lock, so
# never while another run is alive) removes the stale mounts under the cache
# folder, processes still rooted in a cached chroot and the stale binfmt_misc
# entry first. Needs root (sudo is used when there is one).
set -euo pipefail

recipe_version=1
suite=trixie
packages=(wine wine64 wine32:i386 qemu-user xvfb cmake fonts-dejavu-core fonts-liberation)
binfmt_name=drvtest-wine32-i386

project=$(cd "$(dirname "$0")/.." && pwd)
cache=${DRVTEST_WINE32_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/drvtest}/wine32
key=$(printf '%s\n' "$suite" "${packages[*]}" "$recipe_version" | sha256sum | cut -c1-12)
chroot_dir=$cache/$suite-$key
root=$chroot_dir/root
apt_options=(-o Acquire::Check-Valid-Until=false -o Dpkg::Use-Pty=0 -y --no-install-recommends)
binfmt=/proc/sys/fs/binfmt_misc

log() { echo "wine32: $*" >&2; }
die() {
    log "$*"
    exit 1
}

usage() {
    sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//' >&2
    exit 2
}

if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || die "needs root (mounts, chroot, binfmt_misc) and there is no sudo"
    exec sudo --preserve-env=DRVTEST_WINE32_CACHE,DRVTEST_WINE32_MIRROR,XDG_CACHE_HOME,HOME bash "$0" "$@"
fi

# --- the lock: one user of the cache at a time --------------------------------
# Held on descriptor 9, which no process started here inherits (9>&-), so a
# wineserver left behind by a killed run cannot keep holding it.
take_lock() {
    mkdir -p "$cache"
    exec 9>"$cache/lock"
    if ! flock -n 9; then
        log "waiting for another run on $cache"
        flock -w 3600 9 || die "another run has held $cache/lock for an hour"
    fi
}

# --- cleaning ----------------------------------------------------------------
# Mount points under a folder, deepest first (mountinfo escapes blanks as \040).
mounts_under() { # folder
    awk -v prefix="$1/" 'index($5, prefix) == 1 { print $5 }' /proc/self/mountinfo |
        while IFS= read -r point; do printf '%b\n' "$point"; done | sort -r
}

# Processes whose root directory is one of the given chroots: started there
# by this run or a killed one. (test -ef compares the directories
# themselves; no process is started per entry.)
processes_in() { # chroot...
    local entry candidate
    for entry in /proc/[0-9]*; do
        [ "${entry#/proc/}" = $$ ] && continue
        for candidate in "$@"; do
            if [ -d "$candidate" ] && [ "$entry/root" -ef "$candidate" ]; then
                echo "${entry#/proc/}"
                break
            fi
        done
    done
}

stop_processes_in() { # chroot...
    local pids attempt
    for attempt in 1 2 3 4 5 6 7 8 9 10; do
        mapfile -t pids < <(processes_in "$@")
        ((${#pids[@]})) || return 0
        if [ "$attempt" -lt 6 ]; then
            kill -TERM "${pids[@]}" 2>/dev/null || true
        else
            kill -KILL "${pids[@]}" 2>/dev/null || true
        fi
        sleep 0.5
    done
    mapfile -t pids < <(processes_in "$@")
    ((${#pids[@]} == 0)) || log "processes in the chroot would not end: ${pids[*]}"
}

unmount_under() { # folder
    local point
    while IFS= read -r point; do
        umount "$point" 2>/dev/null || umount -l "$point" 2>/dev/null || log "cannot unmount $point"
    done < <(mounts_under "$1")
}

# rm -rf does not stop at a bind mount of the same file system (the project
# folder inside the chroot): nothing is removed while anything is mounted
# below.
remove_folder() { # folder
    [ -z "$(mounts_under "$1")" ] || die "not removing $1: something is still mounted below it"
    mountpoint -q "$1" && die "not removing $1: it is a mount point"
    rm -rf --one-file-system "$1"
}

remove_binfmt_entry() {
    if [ -e "$binfmt/$binfmt_name" ]; then
        echo -1 >"$binfmt/$binfmt_name" || log "cannot remove the binfmt_misc entry $binfmt_name"
    fi
}

# What a dead run left: only called with the lock held, so no live run owns any of it.
clean_stale() {
    local left chroots=("$cache"/*/root)
    left=$(processes_in "${chroots[@]}" | wc -l)
    [ "$left" -eq 0 ] || log "stopping $left processes a killed run left in the chroot"
    stop_processes_in "${chroots[@]}"
    left=$(mounts_under "$cache" | wc -l)
    [ "$left" -eq 0 ] || log "unmounting $left mounts a killed run left under $cache"
    unmount_under "$cache"
    if [ -e "$binfmt/$binfmt_name" ]; then
        log "removing the binfmt_misc entry a killed run left"
        remove_binfmt_entry
    fi
    # Unfinished builds and the temporary folders of dead runs.
    local folder
    for folder in "$cache"/building-*; do
        [ -e "$folder" ] || continue
        log "removing the unfinished build $folder"
        remove_folder "$folder"
    done
    if [ -d "$root/tmp" ]; then
        for folder in "$root"/tmp/* "$root"/tmp/.[!.]*; do
            if [ -e "$folder" ]; then remove_folder "$folder"; fi
        done
    fi
}

# What this run works on, removed on exit however it ends: the folder whose
# mounts go, the chroot whose processes go, and the job it waits for.
active=""
active_root=""
job=""
we_mounted_binfmt=0
on_exit() {
    local status=$?
    set +e
    trap - EXIT INT TERM HUP
    [ -z "$job" ] || kill -TERM -- "-$job" 2>/dev/null
    [ -z "$active_root" ] || stop_processes_in "$active_root"
    if [ -n "$active" ]; then
        unmount_under "$active"
        remaining=$(mounts_under "$active")
        [ -z "$remaining" ] || log "mounts left under $active: $remaining"
    fi
    remove_binfmt_entry
    if [ "$we_mounted_binfmt" = 1 ]; then
        umount "$binfmt" 2>/dev/null
    fi
    exit "$status"
}
trap on_exit EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# A long command runs as a job of its own (a process group) that the script
# waits for: a signal's trap then runs at once, not after the command, and
# on_exit ends the whole job.
run_as_job() { # command...
    set -m
    "$@" 9>&- &
    job=$!
    set +m
    local status=0
    wait "$job" || status=$?
    job=""
    return "$status"
}

# --- the chroot ----------------------------------------------------------------
# Runs a command in a chroot with a clean environment.
in_chroot() { # root [NAME=VALUE...] command...
    local target=$1
    shift
    chroot "$target" /usr/bin/env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin HOME=/root USER=root \
        LANG=C.UTF-8 "$@" 9>&-
}

# Each mount is made private, so that nothing mounted in the chroot (the
# tmpfs on dev/shm, say) propagates back to the machine's own folders.
mount_private() { # mount arguments... target
    mount "$@" && mount --make-private "${@: -1}"
}

mount_system() { # root
    mountpoint -q "$1/proc" || mount_private -t proc proc "$1/proc"
    mountpoint -q "$1/sys" || mount_private -t sysfs sysfs "$1/sys"
    mountpoint -q "$1/dev" || mount_private --bind /dev "$1/dev"
    mountpoint -q "$1/dev/pts" || mount_private --bind /dev/pts "$1/dev/pts"
    mountpoint -q "$1/dev/shm" || mount_private -t tmpfs -o mode=1777 shm "$1/dev/shm"
}

# The Debian mirror this machine's own apt sources name.
machine_mirror() {
    local uri
    if [ -n "${DRVTEST_WINE32_MIRROR:-}" ]; then
        echo "$DRVTEST_WINE32_MIRROR"
        return
    fi
    # deb822 files: the URIs of a stanza that is not the security archive.
    uri=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null |
        awk '/^URIs:/ { for (i = 2; i <= NF; i++) if ($i !~ /security/) { print $i; exit } }')
    if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
        uri=$(awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i ~ /:\/\//) { if ($i !~ /security/) print $i; break } }' \
            /etc/apt/sources.list | head -n 1)
    fi
    [ -n "$uri" ] || die "no Debian mirror in this machine's apt sources (set DRVTEST_WINE32_MIRROR)"
    echo "$uri"
}

install_packages() { # root
    in_chroot "$1" dpkg --add-architecture i386 &&
        in_chroot "$1" apt-get "${apt_options[@]}" update &&
        in_chroot "$1" DEBIAN_FRONTEND=noninteractive nice -n 10 apt-get "${apt_options[@]}" install "${packages[@]}" &&
        in_chroot "$1" apt-get clean
}

chroot_complete() { [ -f "$chroot_dir/complete" ] && [ -x "$root/usr/lib/wine/wine" ]; }

build_chroot() {
    local mirror building
    for tool in debootstrap chroot flock; do
        command -v "$tool" >/dev/null || {
            log "installing debootstrap"
            apt-get update >&2
            DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends debootstrap >&2
            break
        }
    done
    mirror=$(machine_mirror)
    building=$(mktemp -d "$cache/building-$key.XXXXXX")
    active=$building
    active_root=$building/root
    log "building the chroot ($suite from $mirror) in $building"
    local started=$SECONDS
    run_as_job nice -n 10 debootstrap --variant=minbase --arch=amd64 "$suite" "$building/root" "$mirror" \
        >"$building/debootstrap.log" 2>&1 || {
        tail -n 30 "$building/debootstrap.log" >&2
        die "debootstrap failed; the whole log is $building/debootstrap.log"
    }
    log "debootstrap done after $((SECONDS - started)) s; installing ${packages[*]}"
    mount_system "$building/root"
    run_as_job install_packages "$building/root" >"$building/apt.log" 2>&1 || {
        tail -n 30 "$building/apt.log" >&2
        die "installing the packages failed; the whole log is $building/apt.log"
    }
    # Only the i386 emulator is used.
    find "$building/root/usr/bin" -name 'qemu-*' ! -name qemu-i386 -delete
    if [ ! -x "$building/root/usr/lib/wine/wine" ] || [ ! -x "$building/root/usr/bin/qemu-i386" ]; then
        die "the chroot in $building lacks the 32-bit Wine loader or qemu-i386"
    fi
    stop_processes_in "$building/root"
    unmount_under "$building"
    [ -z "$(mounts_under "$building")" ] || die "cannot unmount everything under $building"
    printf 'suite %s\npackages %s\nrecipe %s\nmirror %s\nbuilt %s\n' "$suite" "${packages[*]}" "$recipe_version" \
        "$mirror" "$(date -u +%FT%TZ)" >"$building/complete"
    remove_folder "$chroot_dir"
    mv "$building" "$chroot_dir"
    active=""
    active_root=""
    log "chroot ready in $chroot_dir after $((SECONDS - started)) s"
}

prepare() {
    if chroot_complete; then
        log "reusing $chroot_dir"
    else
        build_chroot
    fi
}

# Lets the kernel hand i386 ELF programs to the chroot's qemu-i386. Flag F
# opens the emulator now, so the entry works inside the chroot.
register_binfmt() {
    if ! mountpoint -q "$binfmt"; then
        mount -t binfmt_misc binfmt_misc "$binfmt"
        we_mounted_binfmt=1
    fi
    local magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
    local mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
    printf '%s' ":$binfmt_name:M::$magic:$mask:$root/usr/bin/qemu-i386:F" >"$binfmt/register" ||
        die "cannot register qemu-i386 with binfmt_misc"
}

run() {
    local binds=("$project") environment=()
    while (($#)); do
        case $1 in
        --bind)
            (($# >= 2)) || usage
            binds+=("$(cd "$2" && pwd)") || die "no folder $2"
            shift 2
            ;;
        --env)
            (($# >= 2)) || usage
            [[ $2 == [A-Za-z_]*=* ]] || die "--env wants NAME=VALUE, got \"$2\""
            environment+=("$2")
            shift 2
            ;;
        --)
            shift
            break
            ;;
        -*) usage ;;
        *) break ;;
        esac
    done
    (($#)) || usage
    prepare
    active=$root
    active_root=$root
    mount_system "$root"
    local folder outer inside
    for folder in "${binds[@]}"; do
        inside=0
        for outer in "${binds[@]}"; do
            [ "$outer" != "$folder" ] && [[ $folder/ == "$outer"/* ]] && inside=1
        done
        [ "$inside" = 1 ] && continue
        mkdir -p "$root$folder"
        mountpoint -q "$root$folder" || mount_private --bind "$folder" "$root$folder"
    done
    register_binfmt
    local workdir=/
    for folder in "${binds[@]}"; do
        case "$PWD/" in "$folder"/*) workdir=$PWD ;; esac
    done
    # Wine's drivers want a private runtime folder (the chroot's /tmp is
    # emptied before each run).
    mkdir -m 0700 "$root/tmp/runtime-root"
    environment=(XDG_RUNTIME_DIR=/tmp/runtime-root "${environment[@]}")
    # An X display of the machine's own is reachable from the chroot.
    [ -z "${DISPLAY:-}" ] || environment+=("DISPLAY=$DISPLAY")
    # In the background, so that a signal is handled at once (on_exit then
    # stops everything in the chroot); the command keeps the standard input.
    # (No TMPDIR: with it set, this Wine's wineserver fails at start with
    # "free(): invalid pointer".)
    # shellcheck disable=SC2016 # expanded by the shell in the chroot
    chroot "$root" /usr/bin/env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin HOME=/root USER=root \
        LANG=C.UTF-8 "${environment[@]}" sh -c 'cd "$1" && shift && exec "$@"' sh "$workdir" "$@" \
        0<&0 9>&- &
    local status=0
    wait $! || status=$?
    return "$status"
}

command=${1:-}
(($#)) && shift
case $command in
prepare)
    take_lock
    clean_stale
    prepare
    echo "$chroot_dir"
    ;;
run)
    take_lock
    clean_stale
    run "$@"
    ;;
clean)
    take_lock
    clean_stale
    ;;
*) usage ;;
esac
