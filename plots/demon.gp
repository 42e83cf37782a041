# The demon's energy distribution on a log scale: how often the sampled sweeps ended with the
# demon at each energy, the counts the exact finite-N law expects, and the fitted line
# exp(-d/T) of the demon thermometer, from the data morvath-analyse writes into the run's folder.
# Where the demon is a thermometer the points fall on a straight line of slope -1/T.
# Usage: gnuplot -c plots/demon.gp RUN_FOLDER [single|double]
#        writes RUN_FOLDER/demon.png and demon.pdf (see figure_style.gp for the widths)
if (ARGC < 1 || ARGC > 2) {
    print "usage: gnuplot -c demon.gp RUN_FOLDER [single|double]"
    exit status 2
}
data = ARG1 . '/demon_plot.dat'
plots_folder = ARG0[1:strstrt(ARG0, 'demon.gp') - 1]
call plots_folder . 'run_file.gp' data
figure_width = ARGC >= 2 ? ARG2 : ''
load plots_folder . 'figure_style.gp'

# The picture ends a little past the largest energy seen and at a tenth of a sweep, whatever
# range the laws are given over: far below one sweep they say nothing a run could show.
stats data using (column(2) > 0 ? column(1) : NaN) nooutput
last_seen = STATS_max

set title "The demon's energy over the sampled sweeps"
set xlabel "demon's energy d (ε)"
set ylabel 'sweeps ending with the demon at d'
set logscale y
set format y '10^{%T}'
set xrange [0:ceil(1.15 * last_seen)]
set yrange [0.1:*]
set offsets 0, 0, graph 0.05, 0
set key top right
# Energies never seen have no point: their logarithm does not exist.
observed(count) = count > 0 ? count : NaN
@png_terminal
set output ARG1 . '/demon.png'
plot data using 1:(observed($2)) with points pointtype 7 linecolor rgb theory_grey title 'observed', \
     data using 1:3 with lines linewidth 1.5 linecolor rgb colour(1) title 'exact finite-N law', \
     data using 1:4 with lines linewidth 1.5 dashtype 2 linecolor rgb colour(2) title 'fitted e^{-d/T}'
@pdf_terminal
set output ARG1 . '/demon.pdf'
replot
set output
