# The two panels of a temperature figure, loaded by study_temperature.gp and
# study_gas_temperature.gp once study_style.gp is: a fitted temperature against the energy per
# particle E/N, the mean over the repeats with its error bar (the repeats' standard error; a
# single run's own error), and the theory against E/N per particle number from finite_n.csv:
# the large-N temperature with the demon's share at that N (dashed) and, where exact_curve names
# its column, the exact finite-N temperature (solid; the same fit made to the exact law's
# expectation, what a correct run's fit estimates); where it names none, the exact temperature
# of each point (open circles, from the column exact). The classical E/N = 3T/2 is dotted.
# Below, the residuals (fitted - exact finite-N) / error, near the band of ±2 when all is well.
# The loading script sets particle_numbers (its ARG2: a loaded file sees no ARGn),
# figure_title, fitted (points.csv's columns <fitted>_mean and <fitted>_error), fitted_title,
# exact (points.csv's exact finite-N column), exact_curve (finite_n.csv's, or '') and residual
# (the z-score column). A study whose runs give none of the figure (an analysis older than it)
# gets the curves and a line saying so.
numbers = words(particle_numbers)
n(k) = int(word(particle_numbers, k))
# Which of the fitted temperature, the exact one and the residual some point gives: an element
# with nothing to draw would make gnuplot warn.
shown_columns = fitted . '_mean ' . exact . ' ' . residual
array shown[3]
do for [i = 1:3] {
    stats points using (strcol(word(shown_columns, i)) eq '' ? 0 : 1) nooutput
    shown[i] = STATS_sum > 0 ? 1 : 0
}
given = shown[1]
set multiplot
set title figure_title
set size 1, 0.68
set origin 0, 0.32
set bmargin 0.5
set format x ''
set xrange [energy_low:energy_high]
set yrange [0<*:*]
set offsets 0, 0, graph 0.05, graph 0.05
set ylabel 'temperature T (ε/k_B)'
set key top left Left reverse
if (!given) {
    set label 1 sprintf('no summary of this study gives %s', fitted) at graph 0.5, graph 0.5 center noenhanced
}
exact_shown = exact_curve ne '' ? 'exact finite N' : 'exact finite N at each point'
# The elements that have something to draw, as macros (an empty iteration would still read its
# file once, and warn).
curves = "for [k = 1:numbers] finite_n using (along_curve(n(k), column('energy_per_particle'), column('energy_per_particle'))):(column('temperature_large_n')) with lines dashtype 2 linewidth 1 linecolor rgb colour(k), finite_n using (along_curve(n(1), column('energy_per_particle'), column('energy_per_particle'))):(column('temperature_classical')) with lines dashtype 3 linewidth 1.5 linecolor rgb theory_grey,"
exact_curves = "for [k = 1:numbers] finite_n using (along_curve(n(k), column('energy_per_particle'), column('energy_per_particle'))):(column(exact_curve)) with lines linewidth 1.5 linecolor rgb colour(k),"
exact_points = "for [k = 1:numbers] points using (of(n(k), @energy_per_particle)):(column(exact)) with points pointtype 6 pointsize 1.2 linecolor rgb colour(k),"
exact_part = exact_curve ne '' ? exact_curves : (shown[2] ? exact_points : '')
exact_key = 'keyentry with ' . (exact_curve ne '' ? 'lines linewidth 1.5' : 'points pointtype 6 pointsize 1.2') . ' linecolor rgb theory_grey title exact_shown'
fitted_part = given ? "for [k = 1:numbers] points using (of(n(k), @energy_per_particle)):(column(fitted . '_mean')):(column(fitted . '_error')) with yerrorbars pointtype 7 linecolor rgb colour(k)," : ''
plot @curves @exact_part @fitted_part \
     for [k = 1:numbers] keyentry with linespoints pointtype 7 linewidth 1.5 linecolor rgb colour(k) title sprintf('N = %d', n(k)), \
     keyentry with points pointtype 7 linecolor rgb theory_grey title sprintf('%s (mean ± error)', fitted_title), \
     @exact_key, \
     keyentry with lines dashtype 2 linewidth 1 linecolor rgb theory_grey title 'large N', \
     keyentry with lines dashtype 3 linewidth 1.5 linecolor rgb theory_grey title 'classical, E/N = 3T/2'
unset label 1
unset title
load plots_folder . 'study_residuals.gp'
if (!shown[3]) {
    set yrange [-3:3]
}
residuals = shown[3] ? "for [k = 1:numbers] points using (of(n(k), @energy_per_particle)):(column(residual)) with points pointtype 7 linecolor rgb colour(k)," : ''
plot @residuals 2 with lines dashtype 2 linecolor rgb theory_grey, -2 with lines dashtype 2 linecolor rgb theory_grey
unset multiplot
