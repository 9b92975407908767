#!/usr/bin/env bash
# Every program that a script in tools/ or .ci/ calls must come from a
# package that tools/install-deps.sh installs (or from one it pulls in, or
# from Debian's always-installed base); otherwise a fresh machine stops
# half-way through CI with "command not found".
# Exit 77 (skipped) where there is no dpkg to ask.
set -uo pipefail
cd "$(dirname "$0")/../.."
command -v dpkg-query >/dev/null || { echo "no dpkg on this machine"; exit 77; }

# The package list of the installer, as bash reads it.
eval "$(sed -n '/^packages=(/,/^)/p' tools/install-deps.sh)"
declare -A provided
for p in "${packages[@]}"; do
    provided[$p]=1
    # What a listed package pulls in directly (clang -> clang-14).
    deps=$(dpkg-query -W -f='${Depends},${Pre-Depends}' "$p" 2>/dev/null | tr ',|' '\n\n')
    while read -r d _; do [ -n "$d" ] && provided[${d%%:*}]=1; done <<<"$deps"
done

# The commands of a script: the first word of each simple command, the
# program after xargs, and the compilers named by CC= and CXX=.
commands_of() {
    # Comments, quoted text and array values (package names, sudo for a
    # user who is not root) hold no commands.
    # A "#" starts a comment only at the start of a word (not in ${v#x}).
    perl -0pe 's/(^|[ \t])#[^\n]*/$1/gm; s/\x27[^\x27]*\x27/Q/g; s/"[^"]*"/Q/g; s/\w+\+?=\([^)]*\)/A/g' "$1" |
        sed -E 's/(\$\(|&&|\|\||[|;(){}`])/\n/g' |
        awk '{
            i = 1
            while (i <= NF && ($i ~ /^(if|then|else|elif|while|until|do|!|time|Q|A)$/ || $i ~ /^\$/ ||
                               $i ~ /^[A-Za-z_]+=/)) {
                if ($i ~ /^(CC|CXX)=/) { split($i, kv, "="); print kv[2] }
                i++
            }
            if (i > NF || $i ~ /^(for|case|in|done|fi|esac)$/) next
            print $i
            if ($i == "xargs") { for (j = i + 1; j <= NF; j++) if ($j !~ /^-/) { print $j; break } }
        }'
}

# The functions a script defines are no programs.
functions_of() {
    sed -nE 's/^[[:space:]]*([A-Za-z_][A-Za-z0-9_]*)[[:space:]]*\(\).*/\1/p' "$1"
}

# Debian 12 merges /bin into /usr/bin and /sbin into /usr/sbin, while dpkg
# knows a file under the name its package gave it: every name a program may
# have been installed under.
candidates_of() {
    local path=$1
    echo "$path" "$(readlink -f "$path")" "/bin/${path##*/}" "/usr/bin/${path##*/}" \
        "/sbin/${path##*/}" "/usr/sbin/${path##*/}"
}

# Asking dpkg reads every package's file list, so it is asked once, for the
# programs of all scripts together. A diverted file (dash's /bin/sh) is
# listed with its diversion first, which is skipped.
# Programs that a called program runs without its package depending on
# them, as CALLER:PROGRAM: systemd-analyze verify looks up the man pages a
# unit names with man (tools/check-units.sh), hardening-check reads the
# binaries with readelf and objdump. A script that calls CALLER needs
# PROGRAM as if it called it itself.
indirect=(systemd-analyze:man hardening-check:readelf hardening-check:objdump)
# commands_and_indirect SCRIPT: the commands of a script and what they run.
commands_and_indirect() {
    local cmds pair
    cmds=$(commands_of "$1" | sort -u)
    echo "$cmds"
    for pair in "${indirect[@]}"; do
        grep -qx "${pair%%:*}" <<<"$cmds" && echo "${pair#*:}"
    done
    return 0
}

declare -A owner_of
all_paths=()
for script in tools/*.sh .ci/*; do
    for cmd in $(commands_and_indirect "$script" | sort -u); do
        path=$(command -v "$cmd" 2>/dev/null) || continue
        case $path in /*) all_paths+=($(candidates_of "$path")) ;; esac
    done
done
while IFS= read -r line; do
    case $line in "diversion by"*) continue ;; esac
    file=${line#*: }
    [ -n "${owner_of[$file]:-}" ] || owner_of[$file]=${line%%:*}
done < <(printf '%s\n' "${all_paths[@]}" | sort -u | xargs dpkg-query -S 2>/dev/null)

# A script may source another (tools/vm-run.sh takes tools/vm-accel.sh), so
# a function of any of them is the project's own.
own=" $(for script in tools/*.sh .ci/*; do functions_of "$script"; done | tr '\n' ' ') "
failed=0
for script in tools/*.sh .ci/*; do
    # A script run by busybox (the virtual machine's init) finds its
    # commands among busybox's applets.
    applets=""
    if head -n1 "$script" | grep -q busybox; then
        applets=" $(busybox --list 2>/dev/null | tr '\n' ' ') "
    fi
    for cmd in $(commands_and_indirect "$script" | sort -u); do
        case $cmd in -* | */* | *[!A-Za-z0-9_.+-]*) continue ;; esac # options, the project's own scripts
        case $own in *" $cmd "*) continue ;; esac
        if [ -n "$applets" ]; then
            case $applets in *" $cmd "*) continue ;; esac
        fi
        [ "$(type -t "$cmd")" = file ] || { type -t "$cmd" >/dev/null && continue; }
        path=$(command -v "$cmd") || { echo "$script: $cmd is not installed"; failed=1; continue; }
        owner=""
        for candidate in $(candidates_of "$path"); do
            owner=${owner_of[$candidate]:-} && [ -n "$owner" ] && break
        done
        if [ -z "$owner" ]; then
            echo "$script: $cmd ($path) belongs to no package"
            failed=1
            continue
        fi
        base=$(dpkg-query -W -f='${Essential} ${Priority}' "$owner" 2>/dev/null)
        case $base in yes* | *required) continue ;; esac
        if [ -z "${provided[$owner]:-}" ]; then
            echo "$script: $cmd comes from $owner, which tools/install-deps.sh does not install"
            failed=1
        fi
    done
done
exit $failed
