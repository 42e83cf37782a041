# The two panels of a temperature figure, loaded by study_temperature.gp and
# study_gas_temperature.gp once study_style.gp is: a fitted temperature against the energy per
# particle, the mean over the repeats with its error bar (the repeats' standard error; a single
# run's own error), the exact finite-N temperature (the same fit made to the exact law's
# expectation, which is what a correct run's fit estimates) as a line and the large-N one
# dashed; below, the residuals (fitted - exact finite-N) / error, near the band of ±2 when all
# is well. The loading script sets particle_numbers (its ARG2: a loaded file sees no ARGn),
# figure_title, fitted (points.csv's columns <fitted>_mean and <fitted>_error), fitted_title,
# exact (the exact finite-N column) and residual (the z-score column).
# A study whose runs give none of the figure (an analysis older than it) gets the large-N
# curves and a line saying so.
# Only the rows of one particle number n; the others are undefined, which breaks the lines.
of(n, value) = column('particles') == n ? value : NaN
numbers = words(particle_numbers)
stats points using (strcol(fitted . '_mean') eq '' ? 0 : 1) nooutput
given = STATS_sum > 0 ? 1 : 0
set multiplot title figure_title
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
# The large-N curves and the band of ±2 are drawn whether or not the runs give the figure.
large_n = "for [k = 1:numbers] points using (of(word(particle_numbers, k), column('energy_per_particle'))):(column('theory_temperature_large_n')) with lines linewidth 1 dashtype 2 linecolor rgb colour(k) title sprintf('large N, N = %s', word(particle_numbers, k))"
band = "2 with lines dashtype 2 linecolor rgb theory_grey notitle, -2 with lines dashtype 2 linecolor rgb theory_grey notitle"
if (given) {
    plot for [k = 1:numbers] points using (of(word(particle_numbers, k), column('energy_per_particle'))):(column(fitted . '_mean')):(column(fitted . '_error')) with yerrorbars pointtype 7 linecolor rgb colour(k) title sprintf('%s, N = %s', fitted_title, word(particle_numbers, k)), \
         for [k = 1:numbers] points using (of(word(particle_numbers, k), column('energy_per_particle'))):(column(exact)) with lines linewidth 2 linecolor rgb colour(k) title sprintf('exact finite-N, N = %s', word(particle_numbers, k)), \
         @large_n
    load plots_folder . 'study_residuals.gp'
    plot for [k = 1:numbers] points using (of(word(particle_numbers, k), column('energy_per_particle'))):(column(residual)) with linespoints pointtype 7 linecolor rgb colour(k) title sprintf('N = %s', word(particle_numbers, k)), \
         @band
} else {
    set label 1 sprintf('no summary of this study gives %s', fitted) at graph 0.5, graph 0.5 center
    set yrange [0:*] # not empty when the study has a single energy
    plot @large_n
    unset label 1
    load plots_folder . 'study_residuals.gp'
    set yrange [-3:3]
    plot @band
}
unset multiplot
