# bash completion for velmofax-cli                                -*- shell-script -*-
#
# Everything is read from the tool itself, so commands and options added to it complete without
# a change here: the commands from `velmofax-cli --help`, a command's options and their value
# names from `velmofax-cli COMMAND --help`, the engine selector texts from
# `velmofax-cli engines`.

# The commands: the first word of each line of the "commands:" block.
_velmofax_cli_commands()
{
    "$1" --help 2>/dev/null | while IFS= read -r line; do
        [[ $line == commands:* ]] && { listing=1; continue; }
        [[ ${listing-} ]] || continue
        [[ -z $line ]] && break
        [[ $line =~ ^\ \ ([a-z][a-z0-9-]*) ]] && printf '%s\n' "${BASH_REMATCH[1]}"
    done
}

# The options of an option line ("  --dedupe, --no-dedupe   list each number once"): every
# word starting with "-" before the description, which stands two spaces or more further on.
_velmofax_cli_options()
{
    local line names word
    while IFS= read -r line; do
        [[ $line =~ ^[[:blank:]]+- ]] || continue
        names=${line#"${line%%[![:blank:]]*}"}
        names=${names%%  *}
        for word in ${names//,/ }; do
            [[ $word == -?* && $word != -- ]] && printf '%s\n' "${word%%=*}"
        done
    done <<<"$1"
    printf '%s\n' --help
}

# The value name an option takes in the help text ("--dir DIR", "[--interval SECONDS]",
# "-o OUTPUT"), or the values it takes ("--keywords-encoding gbk|utf8"), or nothing for a switch.
_velmofax_cli_value_name()
{
    local help=$1 option=$2 rest
    while [[ $help =~ (^|[^-[:alnum:]])(-[-[:alnum:]]+)[\ =]([A-Z][A-Z_]*|[a-z0-9]+(\|[a-z0-9]+)+)(.*) ]]; do
        if [[ ${BASH_REMATCH[2]} == "$option" ]]; then
            printf '%s\n' "${BASH_REMATCH[3]}"
            return
        fi
        rest=${BASH_REMATCH[5]}
        help=$rest
    done
}

# The operand names of the usage ("ENGINE PAGE_INDEX KEYWORD", "FILE...", "add|status"): its
# lines up to the first empty one, without the program, the command, the options with their
# values, and the brackets around optional operands.
_velmofax_cli_operands()
{
    local usage="" line word skip=""
    while IFS= read -r line; do
        [[ -z $line ]] && break
        usage+=" $line"
    done <<<"$1"
    usage=${usage#*usage: }
    while [[ $usage =~ \[([^][]*)\] ]]; do
        if [[ ${BASH_REMATCH[1]} == -* ]]; then
            usage=${usage/"${BASH_REMATCH[0]}"/ }
        else
            usage=${usage/"${BASH_REMATCH[0]}"/ "${BASH_REMATCH[1]}" }
        fi
    done
    local -a words=($usage)
    local i
    for ((i = 2; i < ${#words[@]}; i++)); do
        word=${words[i]}
        if [[ $word == -* ]]; then
            [[ ${words[i + 1]-} =~ ^[A-Z][A-Z_]*$ ]] && ((i++))
            continue
        fi
        printf '%s\n' "$word"
    done
}

# Selector texts of the engines, for the program directory the command line names, if any.
_velmofax_cli_selectors()
{
    local cli=$1 dir=$2
    local -a args=(engines)
    [[ $dir ]] && args+=(--dir "$dir")
    "$cli" "${args[@]}" 2>/dev/null | cut -f2
}

_velmofax_cli_complete_value()
{
    local kind=$1 cli=$2 dir=$3
    case $kind in
        ENGINE | SELECTOR)
            local IFS=$'\n'
            COMPREPLY=($(compgen -W "$(_velmofax_cli_selectors "$cli" "$dir")" -- "$cur"))
            __ltrim_colon_completions "$cur"
            ;;
        DIR) _filedir -d ;;
        FILE | OUTPUT | INPUT | PATH) _filedir ;;
        FILE.html) _filedir '@(htm|html)' ;; # pages saved from a browser
        *\|*)
            local IFS=$'\n'
            COMPREPLY=($(compgen -W "${kind//|/$'\n'}" -- "$cur"))
            ;;
        *) ;; # a number, a name, an address: nothing to offer
    esac
}

_velmofax_cli()
{
    local cur prev words cword split
    _init_completion -s -n : || return

    local cli=${words[0]} command="" i
    for ((i = 1; i < cword; i++)); do
        if [[ ${words[i]} != -* ]]; then
            command=${words[i]}
            break
        fi
    done

    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W '--help --version' -- "$cur"))
        else
            COMPREPLY=($(compgen -W "$(_velmofax_cli_commands "$cli")" -- "$cur"))
        fi
        return
    fi

    local help
    help=$(LC_ALL=C "$cli" "$command" --help 2>/dev/null) || return

    # --dir given earlier applies to the engines offered.
    local dir="" j
    for ((j = i + 1; j < cword; j++)); do
        case ${words[j]} in
            --dir) dir=${words[j + 1]-} ;;
            --dir=*) dir=${words[j]#--dir=} ;;
        esac
    done
    [[ $dir ]] && __expand_tilde_by_ref dir

    if [[ $prev == -* ]]; then
        local value_name
        value_name=$(_velmofax_cli_value_name "$help" "$prev")
        if [[ $value_name ]]; then
            [[ $prev == --engine ]] && value_name=ENGINE
            _velmofax_cli_complete_value "$value_name" "$cli" "$dir"
            return
        fi
    fi
    $split && return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(_velmofax_cli_options "$help")" -- "$cur"))
        return
    fi

    # An operand: which one, counting the words that are neither options nor their values.
    local -a operands=($(_velmofax_cli_operands "$help"))
    local position=0 name
    for ((j = i + 1; j < cword; j++)); do
        if [[ ${words[j]} == -* ]]; then
            [[ ${words[j]} != *=* && $(_velmofax_cli_value_name "$help" "${words[j]}") ]] && ((j++))
            continue
        fi
        ((position++))
    done
    if ((${#operands[@]} == 0)); then
        return
    fi
    if ((position < ${#operands[@]})); then
        name=${operands[position]}
    else
        name=${operands[${#operands[@]} - 1]}
        [[ $name == *... ]] || return
    fi
    _velmofax_cli_complete_value "${name%...}" "$cli" "$dir"
} &&
    complete -F _velmofax_cli velmofax-cli

# ex: filetype=sh
