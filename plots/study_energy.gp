# A study's mean energy of particle 0 against the fitted temperature, each the mean over the
# repeats with its error bar (the repeats' standard error; a single run's own error), with the
# canonical law's curve 3 <n²>(T) (large_n.csv, computed by the analysis) and the exact finite-N
# mean at its temperature (see study_temperature.gp). Below, the residuals (measured - exact
# finite-N) / error against the energy per particle.
# Usage: gnuplot -c plots/study_energy.gp STUDY_FOLDER "N1 N2 ..." [png|pdf]
#        writes STUDY_FOLDER/energy.png (or .pdf) from STUDY_FOLDER/points.csv and large_n.csv
if (ARGC < 2) {
    print "usage: gnuplot -c study_energy.gp STUDY_FOLDER \"PARTICLE NUMBERS\" [png|pdf]"
    exit status 2
}
points = ARG1 . '/points.csv'
large_n = ARG1 . '/large_n.csv'
kind = ARGC >= 3 ? ARG3 : 'png'
load ARG0[1:strstrt(ARG0, 'study_energy.gp') - 1] . 'study_style.gp'
load ARG0[1:strstrt(ARG0, 'study_energy.gp') - 1] . 'study_large_n.gp'
set output figure_file('energy')
of(n, value) = column('particles') == n ? value : NaN
numbers = words(ARG2)
set multiplot title "Particle 0's mean energy against temperature"
set lmargin 12
set rmargin 30
set tmargin 3
set key outside right top vertical
set size 1, 0.66
set origin 0, 0.34
set xlabel 'temperature T (fitted) [ε/k_B]'
set ylabel "particle 0's mean energy [ε]"
plot canonical(x) with lines linewidth 2 linecolor rgb theory_grey title 'canonical law 3<n²>(T)', \
     for [k = 1:numbers] points using (of(word(ARG2, k), column('temperature_fitted_mean'))):(column('particle0_energy_mean_mean')):(column('temperature_fitted_error')):(column('particle0_energy_mean_error')) with xyerrorbars pointtype 7 linecolor rgb colour(k) title sprintf('measured, N = %s', word(ARG2, k)), \
     for [k = 1:numbers] points using (of(word(ARG2, k), column('theory_temperature_exact'))):(column('theory_particle0_energy')) with points pointtype 6 pointsize 1.5 linecolor rgb colour(k) title sprintf('exact finite-N, N = %s', word(ARG2, k))
load ARG0[1:strstrt(ARG0, 'study_energy.gp') - 1] . 'study_residuals.gp'
plot for [k = 1:numbers] points using (of(word(ARG2, k), column('energy_per_particle'))):(column('z_particle0_energy_mean')) with linespoints pointtype 7 linecolor rgb colour(k) title sprintf('N = %s', word(ARG2, k)), \
     2 with lines dashtype 2 linecolor rgb theory_grey notitle, -2 with lines dashtype 2 linecolor rgb theory_grey notitle
unset multiplot
