# What the study plots share: the picture's format (kind: png or pdf, set before loading this)
# and width (figure_width: single or double, see figure_style.gp), reading points.csv,
# runs.csv and the curves, one colour per particle number in every panel and plot.
load plots_folder . 'figure_style.gp'
if (kind eq 'pdf') {
    @pdf_terminal
} else {
    @png_terminal
}
set datafile separator comma
set datafile missing NaN
set datafile columnheaders
set offsets graph 0.05, graph 0.05, graph 0.05, graph 0.05
# The output file of the figure named by the script: STUDY_FOLDER/<figure>.<png or pdf>.
figure_file(name) = ARG1 . '/' . name . '.' . kind
# Only the rows of one particle number n; the others are undefined, which breaks the lines.
of(n, value) = column('particles') == n ? value : NaN
# A point's energy per particle E/N, as its runs had it: TotEnergy / N.
energy_per_particle = '(column("TotEnergy") / column("particles"))'
# The energies per particle of the study with a margin, but none below the ground state's 3: the
# x range of every panel drawn against them, so that a residual panel lines up with the panel
# above it (aggregate.py's energy_range, which finite_n.csv spans).
if (exists('points')) {
    stats points using (column('TotEnergy') / column('particles')) nooutput
    energy_margin = STATS_max > STATS_min ? 0.05 * (STATS_max - STATS_min) : 0.5
    energy_low = STATS_min - energy_margin > 3 ? STATS_min - energy_margin : 3
    energy_high = STATS_max + energy_margin
}
# The curves of finite_n (the study's finite_n.csv, from morvath-analyse --finite-n-curve) at
# particle number n: value where
# the row is n's, its line broken where the file starts the next curve of the same n (another
# cycles, equilibration or edge), where E/N goes down.
curve_start = 0
along_curve(n, e, value) = column('particles') != n ? NaN : (e < curve_start ? (curve_start = e, NaN) : (curve_start = e, value))
# Multiplot panels: a main one above a residual one, their plotting areas aligned.
set lmargin 9
set rmargin 2
