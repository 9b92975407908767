#!/usr/bin/env zsh
# The zsh completion as zsh uses it: compinit finds it on the fpath by its
# #compdef line, and the completion offers at a table of command lines what
# it hands to compadd (and to _files, for the profiles), caught here by
# functions of the same name. The serial numbers come from the built
# veltrixctl against simulated clocks; the parameters must be the program's.
#   check-zsh-completion.sh COMPLETION_FOLDER VELTRIXCTL
emulate -L zsh
setopt pipe_fail
folder=${1:A}
veltrixctl=${2:A}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/data
unset QT_LOGGING_RULES
# A names file that names one of the simulated clocks: its serial number is
# still offered alone.
export VELTRIX_CLOCKS_FILE=$work/clocks.conf
printf '; the house\n[SIM0001]\nName=Kitchen\n[4781B13]\n  name = Living room  \n' >"$VELTRIX_CLOCKS_FILE"
failed=0

# compinit registers it under the program's name.
fpath=($folder $fpath)
autoload -U compinit
compinit -u -d "$work/zcompdump"
if [[ ${_comps[veltrixctl]} != _veltrixctl ]]; then
    print "FAIL: compinit does not register _veltrixctl for veltrixctl: '${_comps[veltrixctl]}'"
    failed=1
fi
source "$folder/_veltrixctl"

typeset -a offered
# What a completion hands over (zsh itself then keeps those that match what
# is typed): the words after "--", with -P's prefix and
# -S's suffix put on.
compadd() {
    local prefix="" suffix=""
    while (($#)); do
        case $1 in
        -P) prefix=$2; shift 2 ;;
        -S) suffix=$2; shift 2 ;;
        --) shift; break ;;
        *) shift ;;
        esac
    done
    local w
    for w in "$@"; do offered+=("$prefix$w$suffix"); done
}
_files() { offered+=("FILES:$*") }

# offers EXPECTED WORD...: the words of the line, the last one being completed.
offers() {
    local expected=$1
    shift
    words=("$@")
    CURRENT=$#words
    offered=()
    _veltrixctl
    local got=${(j: :)${(o)offered}}
    if [[ $got != $expected ]]; then
        print -r -- "FAIL: '$words' offers '$got', expected '$expected'"
        failed=1
    fi
}

p=$veltrixctl
offers "get help list load-factory load-profile name night save-profile set set-time status sync time" $p ""
offers "--help --name --serial --simulate --version" $p -
offers "--help --json --name --serial --simulate --version" $p list -
offers "--all --help --json --name --serial --simulate --version" $p time --
offers "--all --help --json --name --save --serial --simulate --version" $p set brightness=10 -
offers "--help --if-off --json --name --serial --simulate --verbose --version" $p sync --
offers "--all --help --json --name --serial --simulate --version" $p status --
offers "get list load-factory load-profile name night save-profile set set-time status sync time" $p help ""
offers "" $p help sync ""
# The parameters are the program's own, in its order.
names=(${=${(f)"$($p help get | sed -n '/The names:/,/^$/p' | sed 1d)"}})
if [[ $names != $_veltrixctl_parameters ]]; then
    print -r -- "FAIL: the completion's parameters '$_veltrixctl_parameters' are not the program's '$names'"
    failed=1
fi
offers "${(j: :)${(@o)names}}" $p get ""
offers "${(j: :)${(@o)names/%/=}}" $p --all set ""
offers "mirror=off mirror=on" $p set mirror=
offers "hour-color=amber hour-color=azure hour-color=blue hour-color=cyan hour-color=green hour-color=magenta hour-color=red hour-color=rose hour-color=spring green hour-color=violet hour-color=white hour-color=yellow hour-color=yellow-green" $p set hour-color=
offers "" $p set brightness=
# The serial numbers of the attached clocks, with the line's --simulate.
offers "SIM0001 SIM0002 SIM0003" $p --simulate=3 time --serial ""
offers "--serial=SIM0001 --serial=SIM0002" $p --simulate=2 sync --serial=
offers "" $p sync --if-off ""
# name: the serial numbers, then nothing; its own options; --name: the file's names.
offers "SIM0001 SIM0002" $p --simulate=2 name ""
offers "" $p name SIM0001 ""
offers "--clear --help --json --version" $p name SIM0001 -
offers "Kitchen Living room" $p get --name ""
offers "--name=Kitchen --name=Living room" $p time --name=
offers "--all --help --json --name --serial --simulate --version" $p --name Kitchen get -
# A value is no command: the command after it is still found.
offers "--help --if-off --json --name --serial --simulate --verbose --version" $p --serial sync sync --
# night: its actions, then for set and clear the serial numbers; each
# action's own options.
offers "apply clear set show" $p night ""
offers "SIM0001 SIM0002" $p --simulate=2 night clear ""
offers "--all-clocks --brightness --help --json --sensor-off --sensor-on --version" $p night set -
offers "--all --help --json --name --serial --simulate --version" $p night show -
# Profiles and folders for the profile commands, nothing after the file.
offers "FILES:-g *.(#i)vlx(-.)" $p load-profile ""
offers "FILES:-g *.(#i)vlx(-.)" $p --simulate save-profile li
offers "" $p save-profile living.vlx ""

exit $failed
