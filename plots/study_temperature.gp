# A study's fitted temperature against the energy per particle: the mean over the repeats with
# its error bar (the repeats' standard error; a single run's own error), and the theory: the
# exact finite-N law (the same fit made to the exact law's expected counts, which is what a
# correct run's fit estimates) and the large-N one. Below, the residuals in units of the error:
# (fitted - exact finite-N) / error, near the band of ±2 when all is well.
# Usage: gnuplot -c plots/study_temperature.gp STUDY_FOLDER "N1 N2 ..." [png|pdf]
#        writes STUDY_FOLDER/temperature.png (or .pdf) from STUDY_FOLDER/points.csv
if (ARGC < 2) {
    print "usage: gnuplot -c study_temperature.gp STUDY_FOLDER \"PARTICLE NUMBERS\" [png|pdf]"
    exit status 2
}
points = ARG1 . '/points.csv'
kind = ARGC >= 3 ? ARG3 : 'png'
load ARG0[1:strstrt(ARG0, 'study_temperature.gp') - 1] . 'study_style.gp'
set output figure_file('temperature')
# Only the rows of one particle number n; the others are undefined, which breaks the lines.
of(n, value) = column('particles') == n ? value : NaN
numbers = words(ARG2)
set multiplot title 'Fitted temperature against energy per particle'
set lmargin 12
set rmargin 30
set tmargin 3
set key outside right top vertical
set size 1, 0.66
set origin 0, 0.34
set format x ''
set xrange [energy_low:energy_high]
set offsets 0, 0, graph 0.05, graph 0.05
set xlabel ''
set ylabel 'temperature T [ε/k_B]'
plot for [k = 1:numbers] points using (of(word(ARG2, k), column('energy_per_particle'))):(column('temperature_fitted_mean')):(column('temperature_fitted_error')) with yerrorbars pointtype 7 linecolor rgb colour(k) title sprintf('fitted, N = %s', word(ARG2, k)), \
     for [k = 1:numbers] points using (of(word(ARG2, k), column('energy_per_particle'))):(column('theory_temperature_exact')) with lines linewidth 2 linecolor rgb colour(k) title sprintf('exact finite-N, N = %s', word(ARG2, k)), \
     for [k = 1:numbers] points using (of(word(ARG2, k), column('energy_per_particle'))):(column('theory_temperature_large_n')) with lines linewidth 1 dashtype 2 linecolor rgb colour(k) title sprintf('large N, N = %s', word(ARG2, k))
load ARG0[1:strstrt(ARG0, 'study_temperature.gp') - 1] . 'study_residuals.gp'
plot for [k = 1:numbers] points using (of(word(ARG2, k), column('energy_per_particle'))):(column('z_temperature_fitted_exact')) with linespoints pointtype 7 linecolor rgb colour(k) title sprintf('N = %s', word(ARG2, k)), \
     2 with lines dashtype 2 linecolor rgb theory_grey notitle, -2 with lines dashtype 2 linecolor rgb theory_grey notitle
unset multiplot
