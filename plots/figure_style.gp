# What every figure shares, a run's and a study's: its size at a journal's column width, text of
# 8 pt (the key's 7 pt) at that size, a light grey grid, Okabe and Ito's colour-blind-safe
# colours. Set before loading it:
#   figure_width   'single' (one column, 3.4 in wide) or 'double' (two columns, 7 in); the
#                  figures' last word, default single
#   figure_panels  1, or 2 for a figure with a residual panel below its main one
# It defines the macros @png_terminal and @pdf_terminal: the PDF at print size, the PNG the same
# picture at png_dpi dots per inch.
if (!exists('figure_width') || figure_width eq '') {
    figure_width = 'single'
}
if (figure_width ne 'single' && figure_width ne 'double') {
    print sprintf("figure width '%s': give single (3.4 in) or double (7 in)", figure_width)
    exit status 2
}
if (!exists('figure_panels')) {
    figure_panels = 1
}
figure_inches = figure_width eq 'double' ? 7.0 : 3.4
array figure_heights[4] = [2.6, 3.6, 3.6, 4.6] # single, double; one panel, then two
figure_tall = figure_heights[(figure_width eq 'double' ? 2 : 1) + 2 * (figure_panels - 1)]
png_dpi = 200
# pngcairo draws text, lines and points at twice the size that pdfcairo gives them at 72 pixels
# an inch: this scale makes them as large against the picture as in the PDF.
png_scale = png_dpi / 144.0
png_terminal = sprintf("set terminal pngcairo enhanced size %d,%d font 'DejaVu Sans,8' fontscale %g linewidth %g pointscale %g dashlength 1", int(figure_inches * png_dpi), int(figure_tall * png_dpi), png_scale, png_scale, png_scale)
pdf_terminal = sprintf("set terminal pdfcairo enhanced size %gin,%gin font 'DejaVu Sans,8' linewidth 1 pointscale 1 dashlength 1", figure_inches, figure_tall)
set encoding utf8
set border linewidth 0.75
set tics scale 0.6 nomirror
set grid xtics ytics back linetype 1 linewidth 0.5 linecolor rgb '#d9d9d9'
set key font ',7' samplen 2 spacing 1.0 noautotitle
set pointsize 0.5
# Okabe and Ito's palette without its yellow, which vanishes on white: the k-th series (a study's
# k-th particle number, say) takes the k-th colour in every panel.
array palette[7] = [0x0072B2, 0xD55E00, 0x009E73, 0xCC79A7, 0x56B4E9, 0xE69F00, 0x000000]
colour(k) = palette[(k - 1) % 7 + 1]
# The theory's lines that belong to no series, in a grey that none of the colours above is.
theory_grey = 0x606060
