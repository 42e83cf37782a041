# ln(count) of each state of particle 0 against its energy, with the line fitted to it and the
# exact finite-N law, from the run's histogram and the data morvath-analyse writes beside it.
# For many particles the points lie on a straight line of slope -1/T.
# Usage: gnuplot -c plots/lncount.gp RUN_FOLDER [single|double]
#        writes RUN_FOLDER/lncount.png and lncount.pdf (see figure_style.gp for the widths)
if (ARGC < 1 || ARGC > 2) {
    print "usage: gnuplot -c lncount.gp RUN_FOLDER [single|double]"
    exit status 2
}
histogram = ARG1 . '/energy_distribution.dat'
lines = ARG1 . '/lncount_plot.dat'
plots_folder = ARG0[1:strstrt(ARG0, 'lncount.gp') - 1]
call plots_folder . 'run_file.gp' histogram
call plots_folder . 'run_file.gp' lines
figure_width = ARGC >= 2 ? ARG2 : ''
load plots_folder . 'figure_style.gp'

set title 'Counts per state of particle 0'
set xlabel 'energy of the state (ε)'
set ylabel 'ln(count)'
set key top right
@png_terminal
set output ARG1 . '/lncount.png'
plot histogram using 1:(log($2)) with points pointtype 7 linecolor rgb theory_grey title 'histogram: one point per state', \
     lines using 1:2 with lines linewidth 1.5 linecolor rgb colour(1) title columnheader(2) noenhanced, \
     lines using 1:3 with lines linewidth 1.5 dashtype 2 linecolor rgb colour(2) title columnheader(3) noenhanced
@pdf_terminal
set output ARG1 . '/lncount.pdf'
replot
set output
