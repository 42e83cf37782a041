# ln(count) of each state of particle 0 against its energy, with the line fitted to it and the
# exact finite-N law, from the run's histogram and the data morvath-analyse writes beside it.
# For many particles the points lie on a straight line of slope -1/T.
# Usage: gnuplot -c plots/lncount.gp RUN_FOLDER    writes RUN_FOLDER/lncount.png
if (ARGC != 1) {
    print "usage: gnuplot -c lncount.gp RUN_FOLDER"
    exit status 2
}
histogram = ARG1 . '/energy_distribution.dat'
lines = ARG1 . '/lncount_plot.dat'
plots_folder = ARG0[1:strstrt(ARG0, 'lncount.gp') - 1]
call plots_folder . 'run_file.gp' histogram
call plots_folder . 'run_file.gp' lines

set terminal pngcairo size 1000,700 noenhanced font ',11'
set encoding utf8
set output ARG1 . '/lncount.png'
set title 'ln(count) per state of particle 0 against its energy'
set xlabel 'energy of the state (units of the energy quantum)'
set ylabel 'ln(count)'
set key top right opaque box
plot histogram using 1:(log($2)) with points pointtype 7 pointsize 0.6 linecolor rgb '#7f7f7f' title 'histogram: one point per state', \
     lines using 1:2 with lines linewidth 2 linecolor rgb '#1f3f7a' title columnheader(2), \
     lines using 1:3 with lines linewidth 2 dashtype 2 linecolor rgb '#c00000' title columnheader(3)
