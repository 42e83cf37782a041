# A study's mean energy of particle 0 against the fitted temperature, each the mean ± standard
# error over the repeats, with the canonical law's curve 3 <n²>(T) and the theory's points:
# the exact finite-N mean at its temperature (see study_temperature.gp) and the large-N mean
# at the implied temperature, which both lie on the curve.
# Usage: gnuplot -c plots/study_energy.gp STUDY_FOLDER "N1 N2 ..."   writes STUDY_FOLDER/energy.png
if (ARGC != 2) {
    print "usage: gnuplot -c study_energy.gp STUDY_FOLDER \"PARTICLE NUMBERS\""
    exit status 2
}
points = ARG1 . '/points.csv'
load ARG0[1:strstrt(ARG0, 'study_energy.gp') - 1] . 'study_style.gp'

set output ARG1 . '/energy.png'
set title "Particle 0's mean energy against temperature (mean ± standard error over repeats)"
set xlabel 'temperature T (fitted)'
set ylabel "particle 0's mean energy"
set key top left opaque box
of(n, value) = column('particles') == n ? value : NaN
# 3 <n²> for weights e^{-(n² - 1)/T}, n = 1 ... last_term(T) (study_style.gp).
canonical(T) = 3 * sum [n = 1:last_term(T)] (n**2 * exp(-(n**2 - 1) / T)) / sum [n = 1:last_term(T)] exp(-(n**2 - 1) / T)
set samples 300
plot canonical(x) with lines linewidth 2 linecolor rgb '#1f3f7a' title 'canonical law 3<n²>(T)', \
     for [n in ARG2] points using (of(n, column('temperature_fitted.mean'))):(column('particle0_energy_mean.mean')):(column('temperature_fitted.sem')):(column('particle0_energy_mean.sem')) with xyerrorbars pointtype 7 title sprintf('measured, N = %s', n), \
     for [n in ARG2] points using (of(n, column('theory_temperature_exact'))):(column('theory_particle0_energy')) with points pointtype 6 pointsize 1.5 title sprintf('exact finite-N, N = %s', n)
