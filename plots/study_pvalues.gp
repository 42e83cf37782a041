# The p-values of the tests of all runs of a study in ten bins, side by side: particle 0's
# histogram test and, where the runs' analysis gives them, the tests of the demon's and the
# whole gas's distributions against their exact laws. Each test's share of its runs per bin is
# flat at 0.1 when the distributions follow the laws and the p-values are right.
# Usage: gnuplot -c plots/study_pvalues.gp STUDY_FOLDER "N1 N2 ..." [png|pdf] [single|double]
#        writes STUDY_FOLDER/pvalues.png (or .pdf), one journal column wide (3.4 in) or two (7 in)
if (ARGC < 1) {
    print "usage: gnuplot -c study_pvalues.gp STUDY_FOLDER"
    exit status 2
}
runs = ARG1 . '/runs.csv'
kind = ARGC >= 3 ? ARG3 : 'png'
figure_width = ARGC >= 4 ? ARG4 : ''
plots_folder = ARG0[1:strstrt(ARG0, 'study_pvalues.gp') - 1]
load plots_folder . 'study_style.gp'

# The tests that some run gives, and how many runs give each (a summary older than a test has
# an empty cell).
all_tests = 'histogram_test demon_test gas_test'
array test_names[3] = ["particle 0's histogram", "demon's energies", "whole gas's levels"]
tests = ''
array given_runs[3]
do for [k = 1:3] {
    stats runs using (strcol(word(all_tests, k) . '_p_value') eq '' ? 0 : 1) nooutput
    given_runs[k] = int(STATS_sum)
    if (given_runs[k] > 0) {
        tests = tests . ' ' . k
    }
}
all_runs = STATS_records
shown = words(tests)
test(j) = int(word(tests, j))
set output figure_file('pvalues')
set title sprintf('p-values of the tests of all %d runs', all_runs)
set xlabel 'p-value'
set ylabel "share of the test's runs per bin of 0.1"
set xrange [0:1]
set yrange [0:*]
# Room above the bars for the key.
set offsets 0, 0, graph 0.45, 0
set boxwidth 0.1 / shown
set style fill solid 0.5 border -1
set key top right
# The bin of 0.1 that holds p, its bar moved to the j-th place of the tests shown.
bin(p) = 0.1 * floor(p / 0.1) + 0.05
place(p, j) = bin(p) - 0.05 + (j - 0.5) * 0.1 / shown
plot for [j = 1:shown] runs using (place(column(word(all_tests, test(j)) . '_p_value'), j)):(1.0 / given_runs[test(j)]) smooth frequency with boxes linecolor rgb colour(test(j)) title sprintf('%s: %d runs', test_names[test(j)], given_runs[test(j)]) noenhanced, \
     0.1 with lines linewidth 2 dashtype 2 linecolor rgb theory_grey title 'uniform: 0.1 per bin'
