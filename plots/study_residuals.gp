# The residual panel under a study plot's main one: Δ / error, Δ = measured - exact, against the
# energy per particle over the study's range, with the band of ±2 dashed. Loaded between the two
# plots of a multiplot.
set xrange [energy_low:energy_high]
set yrange [*:*]
set size 1, 0.32
set origin 0, 0
set tmargin 0.5
set bmargin 3
set format x '% h'
set xlabel 'energy per particle E/N (ε)'
set ylabel 'Δ / error'
set offsets 0, 0, 0.5, 0.5
set key off
