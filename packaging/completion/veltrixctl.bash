# bash completion for veltrixctl: commands, options, the parameters of get
# and set and their values, the serial numbers of the attached clocks after
# --serial and for name and night set and clear (from `veltrixctl list`, with
# the line's --simulate),
# the clocks' names after --name (from the clock names file) and profiles
# (*.vlx) and folders for the profile commands.
# Works with or without the bash-completion package loaded.

_veltrixctl_serials() {
    local simulate=$1
    # The program the user is completing, as typed: a build tree's works too.
    local program=${COMP_WORDS[0]}
    program=${program/#\~/$HOME}
    # "SERIAL VERSION" or "SERIAL – NAME VERSION": the version is the last word.
    "$program" $simulate list 2>/dev/null | while read -r line; do
        line=${line% *}
        printf '%s\n' "${line%% – *}"
    done
}

# The names of the clock names file, as its Name= lines give them.
_veltrixctl_names() {
    local file=${VELTRIX_CLOCKS_FILE:-/etc/veltrix/clocks.conf}
    [[ -r $file ]] || return
    sed -n 's/^[[:space:]]*[Nn][Aa][Mm][Ee][[:space:]]*=[[:space:]]*\(.*[^[:space:]]\)[[:space:]]*$/\1/p' "$file"
}

# The parameters, in the order of `veltrixctl help get` (the test compares).
_veltrixctl_parameters="hour-color minute-color second-color empty-color marker15-color marker5-color rotation min-hour-flash brightness-sensor mirror minute-pulse empty-seconds wheel-direction brightness minute-effect"

# The values a user may type for a parameter, where they are words.
_veltrixctl_values() {
    local colors=(red amber yellow yellow-green green "spring green" cyan azure blue violet magenta
        rose white)
    case $1 in
    hour-color | minute-color) printf '%s\n' "${colors[@]}" ;;
    *-color) printf '%s\n' "${colors[@]}" off ;;
    min-hour-flash | brightness-sensor | mirror | minute-pulse | empty-seconds | wheel-direction)
        printf '%s\n' on off
        ;;
    esac
}

_veltrixctl() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD - 1]}
    local commands="list name get set time set-time save-profile load-profile load-factory sync status night help"
    local i word command="" operand=0 simulate="" skip=0 value_of="" action="" operands=0

    # '=' splits a word in COMP_WORDS: "--serial=S" arrives as --serial = S.
    if [[ $cur == "=" ]]; then
        value_of=$prev
        cur=""
    elif [[ $prev == "=" && COMP_CWORD -ge 2 ]]; then
        value_of=${COMP_WORDS[COMP_CWORD - 2]}
    elif [[ $prev == --serial || $prev == --name || $prev == --if-off || $prev == --brightness ]]; then
        value_of=$prev
    fi

    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if ((skip)); then
            skip=0
            [[ $word == "=" ]] && skip=1
            continue
        fi
        case $word in
        --serial | --name | --if-off | --brightness) skip=1 ;;
        --simulate)
            simulate=--simulate
            [[ ${COMP_WORDS[i + 1]} == "=" ]] && simulate="--simulate=${COMP_WORDS[i + 2]}" && ((i += 2))
            ;;
        -*) ;;
        *)
            if [[ -z $command ]]; then
                command=$word
            else
                operand=1
                ((operands++))
                [[ $command == night && -z $action ]] && action=$word
            fi
            ;;
        esac
    done

    # "set mirror=o": "=" splits the word, so the parameter stands before it.
    if [[ $command == set && -n $value_of ]]; then
        local name=$value_of
        if [[ " $_veltrixctl_parameters " == *" $name "* ]]; then
            local IFS=$'\n'
            COMPREPLY=($(compgen -W "$(_veltrixctl_values "$name")" -- "$cur"))
            return
        fi
    fi

    case $value_of in
    --serial)
        local serials
        serials=$(_veltrixctl_serials "$simulate")
        local IFS=$'\n'
        COMPREPLY=($(compgen -W "$serials" -- "$cur"))
        return
        ;;
    --name)
        local names
        names=$(_veltrixctl_names)
        local IFS=$'\n'
        COMPREPLY=($(compgen -W "$names" -- "$cur"))
        return
        ;;
    --if-off | --simulate | --brightness)
        COMPREPLY=()
        return
        ;;
    esac

    if [[ $cur == -* ]]; then
        local options="--serial --name --simulate --help --version"
        [[ -n $command && $command != help ]] && options+=" --json"
        case $command in
        name) options="--clear --help --json --version" ;;
        get | time | set-time | save-profile) options+=" --all" ;;
        set | load-profile | load-factory) options+=" --all --save" ;;
        sync) options+=" --if-off --verbose" ;;
        status) options+=" --all" ;;
        night)
            case $action in
            show) options+=" --all" ;;
            set) options="--all-clocks --brightness --sensor-off --sensor-on --help --json --version" ;;
            clear) options="--all-clocks --help --json --version" ;;
            apply) options="--verbose --help --json --version" ;;
            esac
            ;;
        esac
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi

    case $command in
    "")
        COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        ;;
    help)
        ((operand)) || COMPREPLY=($(compgen -W "${commands% help}" -- "$cur"))
        ;;
    name)
        if ((!operand)); then
            local serials
            serials=$(_veltrixctl_serials "$simulate")
            local IFS=$'\n'
            COMPREPLY=($(compgen -W "$serials" -- "$cur"))
        fi
        ;;
    night)
        # The action, then for set and clear the clock's serial number.
        if ((!operands)); then
            COMPREPLY=($(compgen -W "show set clear apply" -- "$cur"))
        elif [[ ($action == set || $action == clear) && $operands -eq 1 ]]; then
            local serials
            serials=$(_veltrixctl_serials "$simulate")
            local IFS=$'\n'
            COMPREPLY=($(compgen -W "$serials" -- "$cur"))
        fi
        ;;
    get)
        COMPREPLY=($(compgen -W "$_veltrixctl_parameters" -- "$cur"))
        ;;
    set)
        # A name, then its value after "=".
        compopt -o nospace 2>/dev/null
        COMPREPLY=($(compgen -W "$_veltrixctl_parameters" -S = -- "$cur"))
        ;;
    save-profile | load-profile)
        if ((!operand)); then
            local IFS=$'\n'
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -f -X '!*.[vV][lL][xX]' -- "$cur") $(compgen -d -- "$cur"))
        fi
        ;;
    *)
        COMPREPLY=()
        ;;
    esac
}
complete -F _veltrixctl veltrixctl
