#!/usr/bin/env bash
# The bash completions as a shell uses them: sourced, registered for their
# programs, and asked what <Tab> offers at a table of command lines. The
# serial numbers come from the built veltrixctl against simulated clocks.
#   check-completion.sh COMPLETION_FOLDER VELTRIXCTL
set -uo pipefail
folder=$1
veltrixctl=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/data
unset QT_LOGGING_RULES
# A names file that names one of the simulated clocks: its serial number is
# still offered alone.
export VELTRIX_CLOCKS_FILE=$work/clocks.conf
printf '; the house\n[SIM0001]\nName=Kitchen\n[4781B13]\n  name = Living room  \n' >"$VELTRIX_CLOCKS_FILE"

source "$folder/veltrixctl.bash" || exit 1
source "$folder/veltrix-setup.bash" || exit 1
failed=0

[[ $(complete -p veltrixctl) == "complete -F _veltrixctl veltrixctl" ]] ||
    { echo "veltrixctl is not registered: $(complete -p veltrixctl 2>&1)"; failed=1; }
[[ $(complete -p veltrix-setup) == "complete -F _veltrix_setup veltrix-setup" ]] ||
    { echo "veltrix-setup is not registered"; failed=1; }

# offers FUNCTION EXPECTED WORD...: the words of the line, the last one being
# completed, as bash splits them (COMP_WORDBREAKS makes "=" a word).
offers() {
    local function=$1 expected=$2
    shift 2
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    "$function"
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')
    got=${got% }
    if [[ $got != "$expected" ]]; then
        echo "FAIL: '${COMP_WORDS[*]}' offers '$got', expected '$expected'"
        failed=1
    fi
}

mkdir "$work/profiles"
cd "$work/profiles" || exit 1
mkdir rooms "folder a"
touch living.vlx Kitchen.VLX notes.txt rooms/bed.vlx

p=$veltrixctl
offers _veltrixctl "get help list load-factory load-profile name night save-profile set set-time status sync time" "$p" ""
offers _veltrixctl "save-profile set set-time status sync" "$p" s
offers _veltrixctl "save-profile set set-time status sync" "$p" --simulate=2 s
offers _veltrixctl "--help --name --serial --simulate --version" "$p" -
offers _veltrixctl "--help --json --name --serial --simulate --version" "$p" list -
offers _veltrixctl "--all --help --json --name --serial --simulate --version" "$p" time --
offers _veltrixctl "--if-off" "$p" sync --v --i
offers _veltrixctl "--save" "$p" load-profile x.vlx --sa
offers _veltrixctl "--save" "$p" load-factory --sa
offers _veltrixctl "--save" "$p" set mirror=on --sa
offers _veltrixctl "--json" "$p" set-time --j
offers _veltrixctl "" "$p" help --j
offers _veltrixctl "--all --help --json --name --serial --simulate --version" "$p" status --
# The parameters: the program's own list, in its order, for get; for set each
# with its "=", then the values that are words.
names=$("$p" help get | sed -n '/The names:/,/^$/p' | sed '1d' | tr -s ' \n' ' ')
names=${names# }
names=${names% }
[[ $names == "$_veltrixctl_parameters" ]] ||
    { echo "FAIL: the completion's parameters '$_veltrixctl_parameters' are not the program's '$names'"; failed=1; }
offers _veltrixctl "$(tr ' ' '\n' <<<"$names" | sort | tr '\n' ' ' | sed 's/ $//')" "$p" get ""
offers _veltrixctl "min-hour-flash minute-color minute-effect minute-pulse" "$p" get brightness min
offers _veltrixctl "marker15-color= marker5-color= min-hour-flash= minute-color= minute-effect= minute-pulse= mirror=" "$p" set m
offers _veltrixctl "off on" "$p" set mirror = ""
offers _veltrixctl "off on" "$p" --all set brightness=10 mirror = o
offers _veltrixctl "amber azure blue cyan green magenta red rose spring green violet white yellow yellow-green" "$p" set hour-color = ""
offers _veltrixctl "off" "$p" set second-color = of
offers _veltrixctl "" "$p" set brightness = ""
# The serial numbers of the attached clocks, with the line's --simulate.
offers _veltrixctl "SIM0001 SIM0002 SIM0003" "$p" --simulate = 3 time --serial ""
offers _veltrixctl "SIM0002" "$p" --simulate = 3 --serial SIM0002
offers _veltrixctl "SIM0001" "$p" --simulate sync --serial = ""
offers _veltrixctl "SIM0001 SIM0002" "$p" --simulate = 2 sync --serial = S
offers _veltrixctl "" "$p" sync --if-off ""
# name: the serial numbers, then nothing; its own options; --name: the file's names.
offers _veltrixctl "SIM0001 SIM0002" "$p" --simulate = 2 name ""
offers _veltrixctl "" "$p" name SIM0001 ""
offers _veltrixctl "--clear --help --json --version" "$p" name SIM0001 -
offers _veltrixctl "Kitchen Living room" "$p" get --name ""
offers _veltrixctl "Kitchen" "$p" time --name = K
offers _veltrixctl "--all --help --json --name --serial --simulate --version" "$p" --name Kitchen get -
# A value is no command: the command after it is still found.
offers _veltrixctl "--help --if-off --json --name --serial --simulate --verbose --version" "$p" --serial sync sync --
# night: its actions, then for set and clear the serial numbers; each
# action's own options.
offers _veltrixctl "apply clear set show" "$p" night ""
offers _veltrixctl "SIM0001 SIM0002" "$p" --simulate = 2 night set ""
offers _veltrixctl "" "$p" night set SIM0001 ""
offers _veltrixctl "--all-clocks --brightness --help --json --sensor-off --sensor-on --version" "$p" night set -
offers _veltrixctl "--verbose --version" "$p" night apply --v
offers _veltrixctl "" "$p" night set SIM0001 22:00-07:00 --brightness ""
# Profiles and folders for the profile commands, nothing after the file.
offers _veltrixctl "Kitchen.VLX folder a living.vlx rooms" "$p" load-profile ""
offers _veltrixctl "living.vlx" "$p" --simulate save-profile li
offers _veltrixctl "rooms/bed.vlx" "$p" save-profile rooms/
offers _veltrixctl "" "$p" save-profile living.vlx ""
# help names the commands once.
offers _veltrixctl "get list load-factory load-profile name night save-profile set set-time status sync time" "$p" help ""
offers _veltrixctl "" "$p" help sync ""
offers _veltrix_setup "--debug --help --simulate --version" veltrix-setup ""
offers _veltrix_setup "--debug" veltrix-setup --d

exit $failed
