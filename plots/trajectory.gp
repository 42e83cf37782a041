# Particle 0's energy along a run, its running mean after equilibration and the equilibration
# point, from the data morvath-analyse writes into the run's folder.
# Usage: gnuplot -c plots/trajectory.gp RUN_FOLDER    writes RUN_FOLDER/trajectory.png
if (ARGC != 1) {
    print "usage: gnuplot -c trajectory.gp RUN_FOLDER"
    exit status 2
}
data = ARG1 . '/trajectory_plot.dat'
call ARG0[1:strstrt(ARG0, 'trajectory.gp') - 1] . 'run_file.gp' data

# The running mean starts at the first sampled sweep; the rows before it hold NaN there.
stats data using 1:3 nooutput
equilibration = STATS_min_x - 1
stats data using 2 nooutput
top = STATS_max

set terminal pngcairo size 1200,700 noenhanced font ',11'
set encoding utf8
set output ARG1 . '/trajectory.png'
set title "Particle 0's energy along the run"
set xlabel 'sweep'
set ylabel 'energy (units of the energy quantum)'
set key top right opaque box
set yrange [0:top * 1.05]
set arrow from equilibration, graph 0 to equilibration, graph 1 nohead dashtype 2 linewidth 2 linecolor rgb '#c00000'
set label sprintf('equilibration (sweep %d)', equilibration) at equilibration, graph 0.96 offset 1, 0 textcolor rgb '#c00000'
plot data using 1:2 with lines linewidth 0.5 linecolor rgb '#9db9d8' title columnheader(2), \
     data using 1:3 with lines linewidth 3 linecolor rgb '#1f3f7a' title columnheader(3)
