# Stops the plot with one line naming a file of the run that is not there to be read, before
# any picture is begun (gnuplot itself would go on with warnings and leave an empty picture).
# Usage, from a run plot such as demon.gp:
#     call ARG0[1:strstrt(ARG0, 'demon.gp') - 1] . 'run_file.gp' FILE
# The path reaches the shell in single quotes, each quote inside written as '\''.
quoted_path = ''
path_rest = ARG1
while (strstrt(path_rest, "'") > 0) {
    quote_at = strstrt(path_rest, "'")
    quoted_path = quoted_path . path_rest[1:quote_at - 1] . "'\\''"
    path_rest = path_rest[quote_at + 1:]
}
quoted_path = "'" . quoted_path . path_rest . "'"
if (system('test -f ' . quoted_path . ' && test -r ' . quoted_path . ' && echo readable') ne 'readable') {
    print sprintf('%s: cannot be read', ARG1)
    exit status 1
}
