# A study's fitted temperature against the energy per particle: the mean over the repeats with
# its standard error, and the theory: the exact finite-N law (the same fit made to the exact
# law's expected counts, which is what a correct run's fit estimates) and the large-N one.
# Below, on a scale that shows them, the fitted temperature's and the large-N one's differences
# from the exact finite-N temperature.
# Usage: gnuplot -c plots/study_temperature.gp STUDY_FOLDER "N1 N2 ..."
#        writes STUDY_FOLDER/temperature.png from STUDY_FOLDER/points.csv
if (ARGC != 2) {
    print "usage: gnuplot -c study_temperature.gp STUDY_FOLDER \"PARTICLE NUMBERS\""
    exit status 2
}
points = ARG1 . '/points.csv'
load ARG0[1:strstrt(ARG0, 'study_temperature.gp') - 1] . 'study_style.gp'

set output ARG1 . '/temperature.png'
# Only the rows of one particle number n; the others are undefined, which breaks the lines.
of(n, value) = column('particles') == n ? value : NaN
set multiplot layout 2,1 title 'Fitted temperature against energy per particle (mean ± standard error over repeats)'
set xlabel 'total energy per particle E/N'
set ylabel 'temperature T'
set key top left opaque box
plot for [n in ARG2] points using (of(n, column('energy_per_particle'))):(column('temperature_fitted.mean')):(column('temperature_fitted.sem')) with yerrorbars pointtype 7 title sprintf('fitted, N = %s', n), \
     for [n in ARG2] points using (of(n, column('energy_per_particle'))):(column('theory_temperature_exact')) with lines linewidth 2 title sprintf('exact finite-N, N = %s', n), \
     for [n in ARG2] points using (of(n, column('energy_per_particle'))):(column('theory_temperature_large_n')) with lines linewidth 2 dashtype 2 title sprintf('large N, N = %s', n)
set ylabel 'T - T(exact finite-N)'
set key top left opaque box
plot 0 with lines linecolor rgb '#7f7f7f' notitle, \
     for [n in ARG2] points using (of(n, column('energy_per_particle'))):(column('temperature_fitted.mean') - column('theory_temperature_exact')):(column('temperature_fitted.sem')) with yerrorbars pointtype 7 title sprintf('fitted, N = %s', n), \
     for [n in ARG2] points using (of(n, column('energy_per_particle'))):(column('theory_temperature_large_n') - column('theory_temperature_exact')) with linespoints linewidth 2 dashtype 2 title sprintf('large N, N = %s', n)
unset multiplot
