# fish completion for kovdan
#
# Options are completed until "--"; /W and /R only until one of them is
# given, since after it a leading "/" starts an absolute file name. Before
# "--" a word that starts with "-" is an option or "-" itself, never a file.
# --help, -h and --version act only alone, so only as the first word.

function __kovdan_options_ended
    contains -- -- (commandline -opc)
end

function __kovdan_mode_given
    for word in (commandline -opc)
        test "$word" = --; and return 1
        string match -q -r '^/[WRwr]$' -- $word; and return 0
    end
    return 1
end

function __kovdan_first_word
    test (count (commandline -opc)) -eq 1
end

function __kovdan_completes_a_mode
    not __kovdan_options_ended; and not __kovdan_mode_given
    and string match -q -r '^/[WRwr]?$' -- (commandline -ct)
end

function __kovdan_completes_an_option
    not __kovdan_options_ended; and string match -q -- '-*' (commandline -ct)
end

complete -c kovdan -n __kovdan_completes_a_mode -f -a '/W /w' \
    -d "Write the clipboard's text into the file"
complete -c kovdan -n __kovdan_completes_a_mode -f -a '/R /r' \
    -d "Place the file's bytes on the clipboard"
complete -c kovdan -n __kovdan_completes_an_option -f
complete -c kovdan -n 'not __kovdan_options_ended' -s p -l primary \
    -d 'Move the text through the primary selection'
complete -c kovdan -n __kovdan_completes_an_option -a -- -d 'End of options; file names follow'
complete -c kovdan -n __kovdan_first_word -s h -l help -d 'Show the usage'
complete -c kovdan -n __kovdan_first_word -l version -d 'Show the version'
complete -c kovdan -a - -d 'Standard input or output'
