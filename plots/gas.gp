# The whole gas's occupation of the single-particle energy levels: ln(occupation / degeneracy)
# of each level any particle reached, against its energy, with the exact law's expectation,
# from the data morvath-analyse writes into the run's folder. Dividing by the degeneracy g(e)
# (the states of energy e) leaves the Boltzmann factor: for many particles a straight line of
# slope -1/T.
# Usage: gnuplot -c plots/gas.gp RUN_FOLDER [single|double]
#        writes RUN_FOLDER/gas.png and gas.pdf (see figure_style.gp for the widths)
if (ARGC < 1 || ARGC > 2) {
    print "usage: gnuplot -c gas.gp RUN_FOLDER [single|double]"
    exit status 2
}
data = ARG1 . '/gas_plot.dat'
plots_folder = ARG0[1:strstrt(ARG0, 'gas.gp') - 1]
call plots_folder . 'run_file.gp' data
figure_width = ARGC >= 2 ? ARG2 : ''
load plots_folder . 'figure_style.gp'

set title "The whole gas's occupation of the single-particle levels"
set xlabel 'energy e of the level (ε)'
set ylabel 'ln(occupation / degeneracy g(e))'
set key top right
@png_terminal
set output ARG1 . '/gas.png'
plot data using 1:3 with points pointtype 7 linecolor rgb theory_grey title 'observed: particles at e, summed over the sweeps', \
     data using 1:4 with lines linewidth 1.5 linecolor rgb colour(1) title 'exact law'
@pdf_terminal
set output ARG1 . '/gas.pdf'
replot
set output
