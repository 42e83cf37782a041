# What the study plots share: the picture's format and reading points.csv and runs.csv.
set terminal pngcairo size 1000,700 noenhanced font ',11'
set encoding utf8
set datafile separator comma
set datafile missing NaN
set key autotitle columnheader
set grid
set offsets graph 0.05, graph 0.05, graph 0.05, graph 0.05
# The last term the canonical sums over n need at temperature T: beyond it (n² - 1)/T passes 50
# and the terms fall below e^-50 of the first. gnuplot sums slowly: a fixed 400 terms took
# seconds a plot.
last_term(T) = 2 + int(sqrt(1 + 50 * T))
