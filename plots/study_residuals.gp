# The residual panel under a study plot's main one: (measured - exact) / error against the
# energy per particle over the study's range, with the band of ±2 dashed. Loaded between the two
# plots of a multiplot.
set xrange [energy_low:energy_high]
set size 1, 0.34
set origin 0, 0
set format x '% h'
set xlabel 'total energy per particle E/N [ε]'
set ylabel '(measured - exact) / error'
set offsets 0, 0, 0.5, 0.5
set key outside right top vertical
