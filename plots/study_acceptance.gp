# A study's share of accepted moves against the fitted temperature, the mean over the repeats
# with its error bar, with the large-N law 1 - e^{-1/T} / z(T) (large_n.csv, computed by the
# analysis) and the exact finite-N ratio at the temperature of study_temperature.gp. Below, the
# residuals (measured - exact) / error against the energy per particle over the repeats'
# standard error, so none for a single repeat (a run gives no error of its own share).
# Usage: gnuplot -c plots/study_acceptance.gp STUDY_FOLDER "N1 N2 ..." [png|pdf]
#        writes STUDY_FOLDER/acceptance.png (or .pdf) from STUDY_FOLDER/points.csv and
#        large_n.csv
if (ARGC < 2) {
    print "usage: gnuplot -c study_acceptance.gp STUDY_FOLDER \"PARTICLE NUMBERS\" [png|pdf]"
    exit status 2
}
points = ARG1 . '/points.csv'
large_n = ARG1 . '/large_n.csv'
kind = ARGC >= 3 ? ARG3 : 'png'
load ARG0[1:strstrt(ARG0, 'study_acceptance.gp') - 1] . 'study_style.gp'
load ARG0[1:strstrt(ARG0, 'study_acceptance.gp') - 1] . 'study_large_n.gp'
set output figure_file('acceptance')
of(n, value) = column('particles') == n ? value : NaN
numbers = words(ARG2)
set multiplot title 'Acceptance ratio against temperature'
set lmargin 12
set rmargin 30
set tmargin 3
set key outside right top vertical
set size 1, 0.66
set origin 0, 0.34
set xlabel 'temperature T (fitted) [ε/k_B]'
set ylabel 'accepted share of trial moves'
plot acceptance(x) with lines linewidth 2 linecolor rgb theory_grey title 'large-N law', \
     for [k = 1:numbers] points using (of(word(ARG2, k), column('temperature_fitted_mean'))):(column('acceptance_measured_mean')):(column('temperature_fitted_error')):(column('acceptance_measured_error')) with xyerrorbars pointtype 7 linecolor rgb colour(k) title sprintf('measured, N = %s', word(ARG2, k)), \
     for [k = 1:numbers] points using (of(word(ARG2, k), column('theory_temperature_exact'))):(column('theory_acceptance')) with points pointtype 6 pointsize 1.5 linecolor rgb colour(k) title sprintf('exact finite-N, N = %s', word(ARG2, k))
load ARG0[1:strstrt(ARG0, 'study_acceptance.gp') - 1] . 'study_residuals.gp'
plot for [k = 1:numbers] points using (of(word(ARG2, k), column('energy_per_particle'))):(column('z_acceptance_measured')) with linespoints pointtype 7 linecolor rgb colour(k) title sprintf('N = %s', word(ARG2, k)), \
     2 with lines dashtype 2 linecolor rgb theory_grey notitle, -2 with lines dashtype 2 linecolor rgb theory_grey notitle
unset multiplot
