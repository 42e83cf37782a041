# A study's temperature fitted to the whole gas's occupation of the single-particle levels
# against the energy per particle: all N particles observed at once give error bars much
# smaller than particle 0's (study_temperature.gp; points.csv's gas_error_gain says how much).
# With the exact finite-N and large-N temperatures, and the residuals below
# (study_temperature_panels.gp).
# Usage: gnuplot -c plots/study_gas_temperature.gp STUDY_FOLDER "N1 N2 ..." [png|pdf]
#        writes STUDY_FOLDER/gas_temperature.png (or .pdf) from STUDY_FOLDER/points.csv
if (ARGC < 2) {
    print "usage: gnuplot -c study_gas_temperature.gp STUDY_FOLDER \"PARTICLE NUMBERS\" [png|pdf]"
    exit status 2
}
points = ARG1 . '/points.csv'
kind = ARGC >= 3 ? ARG3 : 'png'
plots_folder = ARG0[1:strstrt(ARG0, 'study_gas_temperature.gp') - 1]
load plots_folder . 'study_style.gp'
set output figure_file('gas_temperature')
particle_numbers = ARG2
figure_title = "Whole gas's fitted temperature against energy per particle"
fitted = 'temperature_gas_fitted'
fitted_title = "gas's fitted"
exact = 'theory_temperature_gas_exact'
residual = 'z_temperature_gas_fitted_exact'
load plots_folder . 'study_temperature_panels.gp'
