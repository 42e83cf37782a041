# The large-N law's curves against the temperature, for the study plots that draw them (loaded
# once study_style.gp is, with large_n set to the study's large_n.csv): the study's aggregation
# writes them with morvath-analyse --large-n-curve, a particle's mean energy 3<n²>(T) and the
# accepted share 1 - e^{-1/T} / z(T) at evenly spaced temperatures over a range wider than any
# the points span. Read into arrays and interpolated linearly between the samples (close enough
# that the line drawn differs from the law's by less than a pixel), each curve is a function of T
# that gnuplot samples across the range the points set, like any function: it spans the points'
# range and widens the y range as the points do. Beyond the file's range it is undefined.
stats large_n skip 1 using 1 nooutput
large_n_samples = STATS_records
array large_n_temperature[large_n_samples]
array large_n_energy[large_n_samples]
array large_n_acceptance[large_n_samples]
stats large_n skip 1 using (large_n_temperature[$0 + 1] = $1, large_n_energy[$0 + 1] = $2, large_n_acceptance[$0 + 1] = $3) nooutput
large_n_first = large_n_temperature[1]
large_n_last = large_n_temperature[large_n_samples]
large_n_step = (large_n_last - large_n_first) / (large_n_samples - 1)
# The sample at or below T, the last but one at most (the file's temperatures are rounded, so the
# step is not exact), and T's share of the way to the next one.
no_further(i) = i < large_n_samples - 1 ? i : large_n_samples - 1
below(T) = no_further(1 + floor((T - large_n_first) / large_n_step))
onward(T, i) = (T - large_n_temperature[i]) / (large_n_temperature[i + 1] - large_n_temperature[i])
between(low, high, w) = low + (high - low) * w
covered(T) = T >= large_n_first && T <= large_n_last
canonical(T) = covered(T) ? between(large_n_energy[below(T)], large_n_energy[below(T) + 1], onward(T, below(T))) : NaN
acceptance(T) = covered(T) ? between(large_n_acceptance[below(T)], large_n_acceptance[below(T) + 1], onward(T, below(T))) : NaN
set samples 300
