# The whole gas's occupation of the single-particle energy levels: ln(occupation / degeneracy)
# of each level any particle reached, against its energy, with the exact law's expectation,
# from the data morvath-analyse writes into the run's folder. Dividing by the degeneracy g(e)
# (the states of energy e) leaves the Boltzmann factor: for many particles a straight line of
# slope -1/T.
# Usage: gnuplot -c plots/gas.gp RUN_FOLDER    writes RUN_FOLDER/gas.png
if (ARGC != 1) {
    print "usage: gnuplot -c gas.gp RUN_FOLDER"
    exit status 2
}
data = ARG1 . '/gas_plot.dat'
call ARG0[1:strstrt(ARG0, 'gas.gp') - 1] . 'run_file.gp' data

set terminal pngcairo size 1000,700 noenhanced font ',11'
set encoding utf8
set output ARG1 . '/gas.png'
set title 'Occupation of the single-particle levels by the whole gas, per state'
set xlabel 'energy e of the level (units of the energy quantum)'
set ylabel 'ln(occupation / degeneracy g(e))'
set key top right opaque box
set grid
plot data using 1:3 with points pointtype 7 pointsize 0.7 linecolor rgb '#404040' title 'observed: particles at e, summed over the sweeps counted', \
     data using 1:4 with lines linewidth 2 linecolor rgb '#1f3f7a' title 'exact law'
