# A study's share of accepted moves (from morvath's report) against the fitted temperature,
# mean ± standard error over the repeats, with the large-N law 1 - e^{-1/T} / z(T) and the
# exact finite-N ratio at the temperature of study_temperature.gp.
# Usage: gnuplot -c plots/study_acceptance.gp STUDY_FOLDER "N1 N2 ..."
#        writes STUDY_FOLDER/acceptance.png
if (ARGC != 2) {
    print "usage: gnuplot -c study_acceptance.gp STUDY_FOLDER \"PARTICLE NUMBERS\""
    exit status 2
}
points = ARG1 . '/points.csv'
load ARG0[1:strstrt(ARG0, 'study_acceptance.gp') - 1] . 'study_style.gp'

set output ARG1 . '/acceptance.png'
set title 'Acceptance ratio against temperature (mean ± standard error over repeats)'
set xlabel 'temperature T (fitted)'
set ylabel 'accepted share of trial moves'
set key bottom right opaque box
of(n, value) = column('particles') == n ? value : NaN
# e^{-1/T} / z(T) = 1 / sum over n >= 1 of e^{-(n² - 1)/T}, a sum that cannot underflow.
acceptance(T) = 1 - 1 / sum [n = 1:last_term(T)] exp(-(n**2 - 1) / T)
set samples 300
plot acceptance(x) with lines linewidth 2 linecolor rgb '#1f3f7a' title 'large-N law', \
     for [n in ARG2] points using (of(n, column('temperature_fitted.mean'))):(column('acceptance_measured.mean')):(column('temperature_fitted.sem')):(column('acceptance_measured.sem')) with xyerrorbars pointtype 7 title sprintf('measured, N = %s', n), \
     for [n in ARG2] points using (of(n, column('theory_temperature_exact'))):(column('theory_acceptance')) with points pointtype 6 pointsize 1.5 title sprintf('exact finite-N, N = %s', n)
