# A study's mean energy of particle 0 against the fitted temperature, each the mean over the
# repeats with its error bar (the repeats' standard error; a single run's own error), with the
# large-N law's curve 3 <n²>(T) (large_n.csv, computed by the analysis), the classical 3T/2 and,
# per particle number, the exact finite-N mean against the exact finite-N temperature
# (finite_n.csv; see study_temperature.gp). Below, the residuals (measured - exact finite-N) /
# error against the energy per particle.
# Usage: gnuplot -c plots/study_energy.gp STUDY_FOLDER "N1 N2 ..." [png|pdf] [single|double]
#        writes STUDY_FOLDER/energy.png (or .pdf) from STUDY_FOLDER/points.csv, large_n.csv and
#        finite_n.csv, one journal column wide (3.4 in) or two (7 in)
if (ARGC < 2) {
    print "usage: gnuplot -c study_energy.gp STUDY_FOLDER \"PARTICLE NUMBERS\" [png|pdf] [single|double]"
    exit status 2
}
points = ARG1 . '/points.csv'
finite_n = ARG1 . '/finite_n.csv'
large_n = ARG1 . '/large_n.csv'
kind = ARGC >= 3 ? ARG3 : 'png'
figure_width = ARGC >= 4 ? ARG4 : ''
figure_panels = 2
plots_folder = ARG0[1:strstrt(ARG0, 'study_energy.gp') - 1]
load plots_folder . 'study_style.gp'
load plots_folder . 'study_large_n.gp'
set output figure_file('energy')
numbers = words(ARG2)
n(k) = int(word(ARG2, k))
# The fitted temperatures with their error bars and the exact ones span the x axis; the curves
# are drawn across it.
stats points using (column('temperature_fitted_mean') - column('temperature_fitted_error')) name 'LOW' nooutput
stats points using (column('temperature_fitted_mean') + column('temperature_fitted_error')) name 'HIGH' nooutput
stats points using 'theory_temperature_exact' name 'EXACT' nooutput
temperature_low = LOW_min < EXACT_min ? LOW_min : EXACT_min
temperature_high = HIGH_max > EXACT_max ? HIGH_max : EXACT_max
temperature_margin = temperature_high > temperature_low ? 0.05 * (temperature_high - temperature_low) : 0.5
set multiplot
set size 1, 0.68
set origin 0, 0.32
set xrange [temperature_low - temperature_margin:temperature_high + temperature_margin]
set yrange [0<*:*]
set offsets 0, 0, graph 0.05, graph 0.05
set xlabel 'fitted temperature T (ε/k_B)' offset 0, 0.5
set title "Particle 0's mean energy against temperature"
set ylabel "particle 0's mean energy (ε)"
set key top left Left reverse
# Equipartition's straight line, drawn as what it is.
classical(T) = 1.5 * T
plot canonical(x) with lines dashtype 2 linewidth 1 linecolor rgb theory_grey, \
     classical(x) with lines dashtype 3 linewidth 1.5 linecolor rgb theory_grey, \
     for [k = 1:numbers] finite_n using (along_curve(n(k), column('energy_per_particle'), column('temperature_exact'))):(column('particle_energy')) with lines linewidth 1.5 linecolor rgb colour(k), \
     for [k = 1:numbers] points using (of(n(k), column('temperature_fitted_mean'))):(column('particle0_energy_mean_mean')):(column('temperature_fitted_error')):(column('particle0_energy_mean_error')) with xyerrorbars pointtype 7 linecolor rgb colour(k), \
     for [k = 1:numbers] keyentry with linespoints pointtype 7 linewidth 1.5 linecolor rgb colour(k) title sprintf('N = %d', n(k)), \
     keyentry with points pointtype 7 linecolor rgb theory_grey title 'measured (mean ± error)', \
     keyentry with lines linewidth 1.5 linecolor rgb theory_grey title 'exact finite N', \
     keyentry with lines dashtype 2 linewidth 1 linecolor rgb theory_grey title 'large N, 3<n^2>(T)', \
     keyentry with lines dashtype 3 linewidth 1.5 linecolor rgb theory_grey title 'classical, 3T/2'
unset title
load plots_folder . 'study_residuals.gp'
plot for [k = 1:numbers] points using (of(n(k), @energy_per_particle)):(column('z_particle0_energy_mean')) with points pointtype 7 linecolor rgb colour(k), \
     2 with lines dashtype 2 linecolor rgb theory_grey, -2 with lines dashtype 2 linecolor rgb theory_grey
unset multiplot
