# What the study plots share: the picture's format and reading points.csv and runs.csv.
set terminal pngcairo size 1000,700 noenhanced font ',11'
set encoding utf8
set datafile separator comma
set datafile missing NaN
set key autotitle columnheader
set grid
set offsets graph 0.05, graph 0.05, graph 0.05, graph 0.05
