# bash completion for kovdan
#
# Options are completed until "--"; /W and /R only until one of them is
# given, since after it a leading "/" starts an absolute file name. Before
# "--" a word that starts with "-" is an option or "-" itself, never a file.
# --help, -h and --version act only alone, so only as the first word.

_kovdan() {
  local current=${COMP_WORDS[COMP_CWORD]}
  local options_ended='' mode_given='' index
  for ((index = 1; index < COMP_CWORD; index++)); do
    case ${COMP_WORDS[index]} in
      --)
        options_ended=1
        break
        ;;
      /[WRwr]) mode_given=1 ;;
    esac
  done

  if [[ ! $options_ended && $current == -* ]]; then
    local options=(- -p --primary --)
    ((COMP_CWORD == 1)) && options+=(-h --help --version)
    mapfile -t COMPREPLY < <(compgen -W "${options[*]}" -- "$current")
    return 0
  fi
  if [[ ! $options_ended && ! $mode_given && $current == /* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "/W /R /w /r" -- "$current")
    ((${#COMPREPLY[@]})) && return 0
  fi

  # As file names: folders get their slash, odd characters their quoting.
  compopt -o filenames
  mapfile -t COMPREPLY < <(compgen -f -- "$current")
  [[ $current == '' || $current == - ]] && COMPREPLY+=(-)
  return 0
}

complete -F _kovdan kovdan
