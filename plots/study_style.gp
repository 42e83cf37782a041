# What the study plots share: the picture's format (kind: png or pdf, set before loading this),
# reading points.csv and runs.csv, and one colour per particle number in every panel and plot.
if (kind eq 'pdf') {
    set terminal pdfcairo size 10in,7in noenhanced font ',10'
} else {
    set terminal pngcairo size 1000,700 noenhanced font ',11'
}
set encoding utf8
set datafile separator comma
set datafile missing NaN
set key autotitle columnheader
set grid
set offsets graph 0.05, graph 0.05, graph 0.05, graph 0.05
# The output file of the figure named by the script: STUDY_FOLDER/<figure>.<png or pdf>.
figure_file(name) = ARG1 . '/' . name . '.' . kind
# Okabe and Ito's colour-blind-safe palette without its yellow, which vanishes on white: the
# k-th particle number of the study (k = 1, 2, ...) takes the k-th colour in every panel.
array palette[7] = [0x0072B2, 0xD55E00, 0x009E73, 0xCC79A7, 0x56B4E9, 0xE69F00, 0x000000]
colour(k) = palette[(k - 1) % 7 + 1]
# The theory's curves in a grey that none of the colours above is.
theory_grey = 0x606060
# The energies per particle of the study with a margin: the x range of every panel drawn against
# them, so that a residual panel lines up with the panel above it.
if (exists('points')) {
    stats points using 'energy_per_particle' nooutput
    energy_margin = STATS_max > STATS_min ? 0.05 * (STATS_max - STATS_min) : 0.5
    energy_low = STATS_min - energy_margin
    energy_high = STATS_max + energy_margin
}
