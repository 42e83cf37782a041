# Particle 0's energy along a run, its running mean after equilibration and the equilibration
# point, from the data morvath-analyse writes into the run's folder.
# Usage: gnuplot -c plots/trajectory.gp RUN_FOLDER [single|double]
#        writes RUN_FOLDER/trajectory.png and trajectory.pdf, one journal column wide (3.4 in)
#        or two (7 in); see figure_style.gp
if (ARGC < 1 || ARGC > 2) {
    print "usage: gnuplot -c trajectory.gp RUN_FOLDER [single|double]"
    exit status 2
}
data = ARG1 . '/trajectory_plot.dat'
plots_folder = ARG0[1:strstrt(ARG0, 'trajectory.gp') - 1]
call plots_folder . 'run_file.gp' data
figure_width = ARGC >= 2 ? ARG2 : ''
load plots_folder . 'figure_style.gp'

# The running mean starts at the first sampled sweep; the rows before it hold NaN there.
stats data using 1:3 nooutput
equilibration = STATS_min_x - 1

set title "Particle 0's energy along the run"
set xlabel 'sweep'
set ylabel 'energy of particle 0 (ε)'
set key top right opaque box linewidth 0.5
set offsets 0, 0, graph 0.25, 0
set arrow from equilibration, graph 0 to equilibration, graph 1 nohead dashtype 2 linewidth 1.5 linecolor rgb colour(2)
set label sprintf('equilibration (sweep %d)', equilibration) at equilibration, graph 0.04 offset 0.5, 0 textcolor rgb colour(2) font ',7'
set style line 1 linewidth 0.3 linecolor rgb colour(5)
set style line 2 linewidth 1.5 linecolor rgb colour(1)
@png_terminal
set output ARG1 . '/trajectory.png'
plot data using 1:2 with lines linestyle 1 title columnheader(2) noenhanced, \
     data using 1:3 with lines linestyle 2 title columnheader(3) noenhanced
@pdf_terminal
set output ARG1 . '/trajectory.pdf'
replot
set output
