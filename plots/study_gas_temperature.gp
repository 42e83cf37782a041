# A study's temperature fitted to the whole gas's occupation of the single-particle levels
# against the energy per particle: all N particles observed at once give error bars much
# smaller than particle 0's (study_temperature.gp; points.csv's gas_error_gain says how much).
# With the exact finite-N and large-N temperatures, and the residuals below
# (study_temperature_panels.gp).
# Usage: gnuplot -c plots/study_gas_temperature.gp STUDY_FOLDER "N1 N2 ..." [png|pdf] [single|double]
#        writes STUDY_FOLDER/gas_temperature.png (or .pdf) from STUDY_FOLDER/points.csv and
#        finite_n.csv, one journal column wide (3.4 in) or two (7 in)
if (ARGC < 2) {
    print "usage: gnuplot -c study_gas_temperature.gp STUDY_FOLDER \"PARTICLE NUMBERS\" [png|pdf] [single|double]"
    exit status 2
}
points = ARG1 . '/points.csv'
finite_n = ARG1 . '/finite_n.csv'
kind = ARGC >= 3 ? ARG3 : 'png'
figure_width = ARGC >= 4 ? ARG4 : ''
figure_panels = 2
plots_folder = ARG0[1:strstrt(ARG0, 'study_gas_temperature.gp') - 1]
load plots_folder . 'study_style.gp'
set output figure_file('gas_temperature')
particle_numbers = ARG2
figure_title = "Temperature fitted to the whole gas"
fitted = 'temperature_gas_fitted'
fitted_title = "gas's fitted"
exact = 'theory_temperature_gas_exact'
exact_curve = ''
residual = 'z_temperature_gas_fitted_exact'
load plots_folder . 'study_temperature_panels.gp'
