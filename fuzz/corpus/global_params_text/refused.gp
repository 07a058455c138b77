# real parameters
r R 1 0 2 1 m
