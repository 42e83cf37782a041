# The histogram test's p-values of all runs of a study, in ten bins: flat at runs/10 when the
# histograms follow the law and the p-values are right.
# Usage: gnuplot -c plots/study_pvalues.gp STUDY_FOLDER "N1 N2 ..." [png|pdf]
#        writes STUDY_FOLDER/pvalues.png (or .pdf)
if (ARGC < 1) {
    print "usage: gnuplot -c study_pvalues.gp STUDY_FOLDER"
    exit status 2
}
runs = ARG1 . '/runs.csv'
kind = ARGC >= 3 ? ARG3 : 'png'
load ARG0[1:strstrt(ARG0, 'study_pvalues.gp') - 1] . 'study_style.gp'

stats runs using (column('histogram_test_p_value')) nooutput
expected = STATS_records / 10.0
set output figure_file('pvalues')
set title sprintf('p-values of the histogram test (Hotelling T²) of all %d runs', STATS_records)
set xlabel 'p-value'
set ylabel 'runs'
set xrange [0:1]
set yrange [0:*]
set offsets 0, 0, graph 0.05, 0
set boxwidth 0.1
set style fill solid 0.5 border -1
set key top right opaque box
bin(p) = 0.1 * floor(p / 0.1) + 0.05
plot runs using (bin(column('histogram_test_p_value'))):(1.0) smooth frequency with boxes linecolor rgb colour(1) title 'runs per bin of 0.1', \
     expected with lines linewidth 2 dashtype 2 linecolor rgb colour(2) title sprintf('uniform: %.1f per bin', expected)
