# The demon's energy distribution on a log scale: how often the sampled sweeps ended with the
# demon at each energy, the counts the exact finite-N law expects, and the fitted line
# exp(-d/T) of the demon thermometer, from the data morvath-analyse writes into the run's folder.
# Where the demon is a thermometer the points fall on a straight line of slope -1/T.
# Usage: gnuplot -c plots/demon.gp RUN_FOLDER    writes RUN_FOLDER/demon.png
if (ARGC != 1) {
    print "usage: gnuplot -c demon.gp RUN_FOLDER"
    exit status 2
}
data = ARG1 . '/demon_plot.dat'
call ARG0[1:strstrt(ARG0, 'demon.gp') - 1] . 'run_file.gp' data

# The picture ends a little past the largest energy seen and at a tenth of a sweep, whatever
# range the laws are given over: far below one sweep they say nothing a run could show.
stats data using (column(2) > 0 ? column(1) : NaN) nooutput
last_seen = STATS_max

set terminal pngcairo size 1000,700 noenhanced font ',11'
set encoding utf8
set output ARG1 . '/demon.png'
set title "The demon's energy over the sampled sweeps"
set xlabel "demon's energy d (units of the energy quantum)"
set ylabel 'sweeps ending with the demon at d (log scale)'
set logscale y
set xrange [0:ceil(1.15 * last_seen)]
set yrange [0.1:*]
set offsets 0, 0, graph 0.05, 0
set key top right opaque box
set grid
# Energies never seen have no point: their logarithm does not exist.
observed(count) = count > 0 ? count : NaN
plot data using 1:(observed($2)) with points pointtype 7 pointsize 0.7 linecolor rgb '#404040' title 'observed', \
     data using 1:3 with lines linewidth 2 linecolor rgb '#1f3f7a' title 'exact finite-N law', \
     data using 1:4 with lines linewidth 2 dashtype 2 linecolor rgb '#c00000' title 'fitted exp(-d/T)'
