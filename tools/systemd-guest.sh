#!/bin/bash
# Runs inside the machine of tools/run-systemd-tests.sh, started by systemd
# once the machine is up: installs the command-line package (veltrixctl)
# alone with apt, plugs models of the clock into the virtual USB host
# controller and checks, from the time frames the models received, that the
# installed rule, service and timer set the clocks; then installs the
# window's package on top for its files, removes and purges both, and
# upgrades from the single package of 13.5-1. Every check writes a PASS or FAIL line to /run/vm/report; the
# number of failures goes to /run/vm/status.
set -u
export PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive
# shellcheck source=/dev/null
. /run/vm/job.env

report=/run/vm/report
failures=0
pass() { echo "PASS: $*" >>"$report"; }
fail() {
    echo "FAIL: $*" >>"$report"
    let failures+=1
}
info() { echo "      $*" >>"$report"; }
# apt_step NAME STEP ARGS...: one apt step on the packages (install, remove,
# purge), its log kept beside the report as apt-NAME.log.
apt_step() {
    local name=$1 step=$2
    shift 2
    if apt "$step" -y "$@" >"/run/vm/apt-$name.log" 2>&1; then
        pass "apt $step $*"
    else
        fail "apt $step $* failed: $(tail -n 3 "/run/vm/apt-$name.log" | tr '\n' ' ')"
    fi
}
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

service=veltrix-clock-sync.service
timer=veltrix-clock-sync.timer
log=/run/model.log
control=/run/model.ctl

# wait_until SECONDS COMMAND...: tries COMMAND every tenth of a second until
# it holds. The deadline is taken from the time since boot, which `date -s`
# does not move, and not from a count of tries: under TCG on a busy host a
# try alone can take a second.
wait_until() {
    local seconds=$1 up end
    shift
    read -r up _ </proc/uptime
    let end="${up%.*} + $seconds"
    until "$@"; do
        read -r up _ </proc/uptime
        [ "${up%.*}" -lt "$end" ] || return 1
        sleep 0.1
    done
}

lines() { wc -l <"$log"; }
# How many runs of the service have ended.
runs() { journalctl -b -u "$service" -o cat | grep -c 'Deactivated successfully'; }

# model COMMAND...: has the model carry out a command and waits for its word.
model() {
    local command=$* before answer=
    before=$(lines)
    echo "$command" >"$control"
    model_answered() { answer=$(tail -n "+$((before + 1))" "$log" | grep -m1 -E "^(ok|error) $command"); }
    wait_until 10 model_answered || true
    case $answer in
    ok*) return 0 ;;
    esac
    fail "the model: ${answer:-no answer to \"$command\"}"
    return 1
}

service_busy() {
    [ "$(systemctl show -p ActiveState --value "$service")" = activating ] ||
        systemctl list-jobs --no-legend 2>/dev/null | grep -q "$service"
}
service_idle() { ! service_busy; }
wait_idle() {
    udevadm settle --timeout=30 || true
    wait_until 90 service_idle || fail "the sync service was still busy after 90 s"
}

# expect_set WHAT ZONE SINCE SERIAL...: each clock received a time frame after
# line SINCE of the log, and the frame carried the time in ZONE at which it
# arrived (give or take the edge of the second).
expect_set() {
    local what=$1 zone=$2 since=$3 serial line arrival day time shown late seconds=60
    shift 3
    for serial in "$@"; do
        line=
        frame_arrived() { line=$(tail -n "+$((since + 1))" "$log" | grep -m1 "^set $serial "); }
        if ! wait_until "$seconds" frame_arrived; then
            fail "$what: clock $serial received no time frame within 60 s"
            # The others had as long to come.
            seconds=0
            continue
        fi
        read -r _ _ arrival day time <<<"$line"
        arrival=${arrival%.*}
        shown=$(TZ=$zone date -d "$day $time" +%s)
        late=$(($arrival - $shown))
        if [ "$late" -ge -1 ] && [ "$late" -le 2 ]; then
            pass "$what: clock $serial set to $day $time ($zone)"
        else
            fail "$what: clock $serial set to $day $time, but the frame arrived at" \
                "$(TZ=$zone date -d "@$arrival" '+%F %T') ($zone)"
        fi
    done
}

# expect_unit UNIT LOADSTATE...: the unit is inactive and its load state one of these.
expect_unit() {
    local unit=$1 load active
    shift
    load=$(systemctl show -p LoadState --value "$unit")
    active=$(systemctl show -p ActiveState --value "$unit")
    if [ "$active" = inactive ] && [[ " $* " == *" $load "* ]]; then
        pass "$unit is $active ($load)"
    else
        fail "$unit is $active ($load), wanted inactive and one of: $*"
    fi
}

modprobe vhci-hcd
: >"$log"
mkfifo "$control"
"$model" "$control" "$log" 2>>/run/vm/model.err &
model_pid=$!

info "the machine was up $(cut -d " " -f1 /proc/uptime) s when the checks started"
# expect_timer WHEN: the timer is enabled and active.
expect_timer() {
    [ "$(systemctl is-enabled "$timer" 2>&1)" = enabled ] && pass "$1: $timer is enabled" ||
        fail "$1: $timer is not enabled: $(systemctl is-enabled "$timer" 2>&1)"
    [ "$(systemctl is-active "$timer" 2>&1)" = active ] && pass "$1: $timer is active" ||
        fail "$1: $timer is not active: $(systemctl is-active "$timer" 2>&1)"
}
# expect_owner WHEN PACKAGE FILE...: each file is there and PACKAGE's.
expect_owner() {
    local when=$1 package=$2 f owner
    shift 2
    for f in "$@"; do
        owner=$(dpkg-query -S "$f" 2>/dev/null | cut -d: -f1)
        if [ -e "$f" ] && [ "$owner" = "$package" ]; then
            pass "$when: $f is there, from $package"
        elif [ -e "$f" ]; then
            fail "$when: $f is from ${owner:-no package}, wanted $package"
        else
            fail "$when: $f is missing"
        fi
    done
}
rule=/usr/lib/udev/rules.d/70-veltrix-clock.rules

echo "== the command line alone: apt install $ctl_deb" >>"$report"
# The window's dependencies wait in apt's cache: a veltrixctl that asked for
# Qt Gui or Widgets would get them.
apt_step install-ctl install "$ctl_deb"
for p in libqt6gui6 libqt6widgets6; do
    if installed "$p" || grep -qw "$p" /run/vm/apt-install-ctl.log; then
        fail "apt install of veltrixctl pulled in $p"
    else
        pass "apt install of veltrixctl pulled in no $p"
    fi
done
installed veltrix-setup && fail "veltrix-setup came with veltrixctl" || pass "veltrix-setup is not installed"
expect_timer "veltrixctl installed"
# The timer's boot run is due at once: it finds no clock.
sleep 1
wait_idle

echo "== a clock plugged in is set (udev rule, service)" >>"$report"
since=$(lines)
model plug PLUG1
expect_set "plugged in" UTC "$since" PLUG1
wait_idle

echo "== a clock plugged during a long run is set" >>"$report"
# Three clocks that answer 300 ms late make a run of some seconds. The late
# clock is plugged once the run reads the first one's time, so after its
# listing: the start its plug asks for joins the run under way, and only the
# run's own second listing can find it.
since=$(lines)
runs_before=$(runs)
model plug SLOW1 300
model plug SLOW2 300
model plug SLOW3 300
read_arrived() { tail -n "+$(($since + 1))" "$log" | grep -q '^read SLOW1 '; }
wait_until 60 read_arrived || fail "plugging three clocks started no run that read them"
model plug LATE1
if [ "$(systemctl show -p ActiveState --value "$service")" = activating ]; then
    pass "LATE1 plugged while a run was under way"
else
    fail "the run had ended before LATE1 was plugged: the slow clocks must answer later"
fi
expect_set "plugged during a run" UTC "$since" SLOW1 SLOW2 SLOW3 LATE1
wait_idle
if [ "$(($(runs) - $runs_before))" -eq 1 ]; then
    pass "one run set them all"
else
    fail "$(($(runs) - $runs_before)) runs set them, wanted one (two: LATE1 had a run of its own)"
fi
model unplug SLOW1
model unplug SLOW2
model unplug SLOW3
wait_idle

echo "== date -s sets the clocks (timer: OnClockChange)" >>"$report"
since=$(lines)
date -s "@$(($(date +%s) + 3 * 3600 + 17 * 60))" >/dev/null
info "the machine's clock set to $(date -u '+%F %T') UTC"
expect_set "after date -s" UTC "$since" PLUG1 LATE1
wait_idle

echo "== a time-zone change sets the clocks (timer: OnTimezoneChange)" >>"$report"
since=$(lines)
if timedatectl set-timezone Asia/Tokyo; then
    expect_set "after the time zone changed" Asia/Tokyo "$since" PLUG1 LATE1
else
    fail "timedatectl set-timezone Asia/Tokyo failed"
fi
wait_idle

echo "== the sandboxed service succeeds" >>"$report"
journal=$(journalctl -b -u "$service" --no-pager -o cat)
runs=$(grep -c 'Deactivated successfully' <<<"$journal")
info "$runs runs of $service; $(systemd-analyze security "$service" 2>/dev/null | tail -n 1)"
result=$(systemctl show -p Result --value "$service")
status=$(systemctl show -p ExecMainStatus --value "$service")
[ "$result" = success ] && [ "$status" = 0 ] && pass "the last run: Result=$result, exit $status" ||
    fail "the last run: Result=$result, exit $status"
if bad=$(grep -E 'Failed|FAILURE|code=killed|code=dumped|Operation not permitted|[Ss]eccomp|SECCOMP|Bad system call|Permission denied' <<<"$journal"); then
    fail "the service's journal tells of failures:"
    info "$bad"
else
    pass "no run failed, nothing was refused the service (no EPERM, no seccomp)"
fi
grep -q 'PLUG1 set to' <<<"$journal" && pass "the journal names the clocks set" ||
    fail "the journal does not name the clocks set"

echo "== the window: apt install $window_deb" >>"$report"
apt_step install-window install "$window_deb"
expect_owner "the window installed" veltrix-setup /usr/bin/veltrix-setup \
    /usr/share/applications/example.veltrix_clock.VeltrixSetup.desktop \
    /usr/share/metainfo/example.veltrix_clock.VeltrixSetup.metainfo.xml \
    /usr/share/icons/hicolor/scalable/apps/example.veltrix_clock.VeltrixSetup.svg \
    /usr/share/icons/hicolor/48x48/apps/example.veltrix_clock.VeltrixSetup.png \
    /usr/share/man/man1/veltrix-setup.1.gz /usr/share/bash-completion/completions/veltrix-setup \
    /usr/share/doc/veltrix-setup/copyright
installed qt6-wayland && pass "qt6-wayland came with the window (Recommends)" ||
    fail "qt6-wayland did not come with the window"
version=$(/usr/bin/veltrix-setup --version 2>&1)
[[ $version == *13.5* ]] && pass "veltrix-setup --version: $version" ||
    fail "veltrix-setup --version: $version"
expect_timer "the window installed"

echo "== apt remove leaves nothing running" >>"$report"
apt_step remove remove veltrix-setup veltrixctl
expect_unit "$timer" masked not-found
expect_unit "$service" not-found masked
pidof veltrixctl >/dev/null && fail "veltrixctl still runs after apt remove" ||
    pass "no veltrixctl runs"
since=$(lines)
model plug GONE1
wait_idle
sleep 3
if tail -n "+$((since + 1))" "$log" | grep -q '^set GONE1 '; then
    fail "a clock plugged after apt remove was set: something still runs"
else
    pass "a clock plugged after apt remove is left alone"
fi

echo "== apt purge leaves nothing behind" >>"$report"
apt_step purge purge veltrix-setup veltrixctl
systemctl daemon-reload
expect_unit "$timer" not-found
expect_unit "$service" not-found
left=$(find /etc/systemd /usr/lib/systemd /var/lib/systemd /etc/udev /usr/lib/udev -name '*veltrix-clock*' 2>/dev/null)
[ -z "$left" ] && pass "no unit, link or state of the package left" || {
    fail "left after purge:"
    info "$left"
}

# upgrade NAME PACKAGE...: the single package of 13.5-1, installed anew,
# is upgraded by apt install of the packages (Replaces, Breaks): the timer
# stays enabled and active, the rule in place, now veltrixctl's.
upgrade() {
    local name=$1
    shift
    apt_step "single-$name" install "$single_deb"
    expect_timer "13.5-1 installed"
    apt_step "upgrade-$name" install "$@"
    expect_timer "upgraded ($name)"
    expect_owner "upgraded ($name)" veltrixctl "$rule" /usr/bin/veltrixctl \
        /usr/lib/systemd/system/$service /usr/lib/systemd/system/$timer
}

echo "== an upgrade from the single package of 13.5-1 to both" >>"$report"
upgrade both "$ctl_deb" "$window_deb"
[ "$(dpkg-query -W -f='${Version}' veltrix-setup 2>/dev/null)" != 13.5-1 ] && installed veltrix-setup &&
    pass "veltrix-setup is upgraded" || fail "veltrix-setup is not upgraded"
since=$(lines)
model plug UPGR1
expect_set "plugged in after the upgrade" Asia/Tokyo "$since" UPGR1
wait_idle
apt_step purge-both purge veltrix-setup veltrixctl

echo "== an upgrade keeps a timer the admin disabled disabled" >>"$report"
apt_step single-disabled install "$single_deb"
systemctl disable --now "$timer" >/dev/null 2>&1
apt_step upgrade-disabled install "$ctl_deb" "$window_deb"
state=$(systemctl is-enabled "$timer" 2>&1)
[ "$state" = disabled ] && pass "upgraded: $timer stays disabled" ||
    fail "upgraded: $timer is $state, the admin had disabled it"
apt_step purge-disabled purge veltrix-setup veltrixctl

echo "== an upgrade from the single package of 13.5-1 to the command line alone" >>"$report"
# apt removes the old package, which Breaks forbids beside veltrixctl: its
# prerm stops the timer and its postrm masks it, and veltrixctl's postinst
# must bring it back.
upgrade ctl "$ctl_deb"
installed veltrix-setup && fail "the single package stayed beside veltrixctl" ||
    pass "the single package is removed"

echo quit >"$control"
wait "$model_pid"
cp "$log" /run/vm/model.log
journalctl -b --no-pager >/run/vm/journal.txt
echo "$failures" >/run/vm/status
sync
