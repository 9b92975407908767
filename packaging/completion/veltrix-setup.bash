# bash completion for veltrix-setup: its options.

_veltrix_setup() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    [[ $cur == -* || -z $cur ]] || return
    COMPREPLY=($(compgen -W "--simulate --debug --help --version" -- "$cur"))
}
complete -F _veltrix_setup veltrix-setup
