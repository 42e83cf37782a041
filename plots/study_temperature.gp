# A study's fitted temperature (the fit to particle 0's counts per state) against the energy per
# particle with the exact finite-N and large-N temperatures, and the residuals below
# (study_temperature_panels.gp).
# Usage: gnuplot -c plots/study_temperature.gp STUDY_FOLDER "N1 N2 ..." [png|pdf] [single|double]
#        writes STUDY_FOLDER/temperature.png (or .pdf) from STUDY_FOLDER/points.csv and
#        finite_n.csv, one journal column wide (3.4 in) or two (7 in)
if (ARGC < 2) {
    print "usage: gnuplot -c study_temperature.gp STUDY_FOLDER \"PARTICLE NUMBERS\" [png|pdf] [single|double]"
    exit status 2
}
points = ARG1 . '/points.csv'
finite_n = ARG1 . '/finite_n.csv'
kind = ARGC >= 3 ? ARG3 : 'png'
figure_width = ARGC >= 4 ? ARG4 : ''
figure_panels = 2
plots_folder = ARG0[1:strstrt(ARG0, 'study_temperature.gp') - 1]
load plots_folder . 'study_style.gp'
set output figure_file('temperature')
particle_numbers = ARG2
figure_title = 'Temperature fitted to particle 0'
fitted = 'temperature_fitted'
fitted_title = "fitted"
exact = 'theory_temperature_exact'
exact_curve = 'temperature_exact'
residual = 'z_temperature_fitted_exact'
load plots_folder . 'study_temperature_panels.gp'
