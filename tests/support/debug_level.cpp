// Every program that links the argument library defines the verbosity it sets.
int debug_level = 0;
